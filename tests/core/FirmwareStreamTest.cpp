/*
 * Drives a FirmwareStream by hand, with built replies in place of a board and direct calls in
 * place of a timer. An update runs in a fixed order: start sends three messages, two confirmations
 * open the streams, then a tick sends up to twelve image bytes until the end packet, and an update
 * done is reported on the tick after it. StreamUnderTest wires the stream to recorders, and the
 * tests compare the frames, log lines, slot state, outcome and progress. The progress lives in a
 * LegacyReplyState, which the parser of legacy replies also writes to.
 */
#include "protocol/FirmwareStream.h"
#include "core/ProtocolCollectors.h"
#include "protocol/MessageCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

// Copies each message into its own entry, so that tests can count messages and decode them after
// the call has returned.
struct SentMessages : MidiSender
{
    std::vector<Bytes> sent;
    void sendRawMessage (const uint8_t* bytes, size_t length) override { sent.emplace_back (bytes, bytes + length); }
};

// Plays the owner of the stream: it collects the progress dots and the status replies handed on,
// and answers the question for the board variant from a field the test sets.
struct HostRecorder : FirmwareStream::Host
{
    std::string appended;
    std::vector<UmpPacket> statusReplies;
    uint8_t variant = 0;

    void appendOutActivityText (const juce::String& text) override { appended += text.toStdString(); }
    void handleStatusReply (const UmpPacket& packet) override { statusReplies.push_back (packet); }
    uint8_t boardVariant() const override { return variant; }
};

/** The four words of a sent F0 09 21 frame; an empty list for anything else. */
Words wordsOf (const Bytes& frame)
{
    // The size is tested first, so the two bytes after it can be read even if the frame is empty.
    // A full frame has 24 bytes: three in front, four words of five bytes and the closing F7.
    if (frame.size() != maxUmpFrameSize || frame[1] != 0x09 || frame[2] != umpKindPlain)
        return {};

    Words words;

    // A word takes five bytes on the wire, one with the top bits and four with seven bits each, so
    // the words start at bytes 3, 8, 13 and 18.
    for (size_t i = 0; i < 4; ++i)
        words.push_back (unpackUmpWord (frame.data() + 3 + 5 * i));

    return words;
}

// Byte i holds i + 1, wrapping after 255 to 0. Position 12 therefore reads 0D 0E 0F 10, and
// positions a multiple of 256 apart hold the same bytes.
Bytes imageOfSize (size_t size)
{
    Bytes image (size);
    std::iota (image.begin(), image.end(), (uint8_t) 1);
    return image;
}

/** A stream whose messages, lines and dots are recorded; the target device
    follows the board variant set here. */
struct StreamUnderTest
{
    // The stream is declared last, so the four objects it is given are constructed before it and
    // destroyed after it.
    SentMessages sender;
    ProtocolCollector log;
    LegacyReplyState replies;
    HostRecorder host;
    FirmwareStream stream { sender, log, replies, host };

    // The variant is set after the stream has been constructed, so the tests need the stream to
    // ask the host for it later than that.
    explicit StreamUnderTest (uint8_t variant = 4) { host.variant = variant; }

    int target() const { return stream.getStreamTarget(); }
    const FirmwareStream::Slot& slot() const { return stream.getSlot (target()); }

    // Many tests pass a temporary image that is gone before the first tick, so they rely on the
    // stream keeping the bytes itself.
    void start (const Bytes& image) { stream.startFirmwareStream (image.data(), (uint32_t) image.size()); }

    /** A reply from the target in the maker's layout, between the target
        and itself as the slot expects. */
    void reply (uint8_t command, uint32_t word2 = 0, uint8_t status = sx8StatusComplete)
    {
        // After stream and command come destination and source. Both are the target here, because
        // a target that names another destination makes its slot start afresh, which would end the
        // update under test.
        auto packet = sx8CommandPacket ((uint8_t) target(), command, (uint8_t) target(), (uint8_t) target(), word2, 0);
        // Replaces the status in bits 20 to 23 and leaves the rest: 0x500D0A00 with status 2
        // becomes 0x502D0A00.
        packet.words[0] = (packet.words[0] & 0xFF0FFFFF) | (uint32_t) status << 20;
        stream.handleSx8Packet (packet);
    }

    // Takes the stream to the point where the next tick sends the first data packet. The recorded
    // messages and lines are cleared, so a test sees just what comes afterwards; the host's dots
    // are kept.
    void startAndConfirm (const Bytes& image)
    {
        start (image);
        reply (SX8_OTA_SEND_STREAM_OPENED);
        reply (SX8_OTA_REPLY_STREAM_OPENED);
        sender.sent.clear();
        log.outLines.clear();
    }

    /** One tick; the words of the packet it sent, if any. */
    Words tick()
    {
        // A tick may send nothing, so the message count decides whether the last entry is new. An
        // empty result means that nothing was sent, or something other than an F0 09 21 frame.
        const auto before = sender.sent.size();
        stream.firmwareStreamTick();
        return sender.sent.size() > before ? wordsOf (sender.sent.back()) : Words {};
    }
};

// Builds the word a data packet should carry. The first image byte goes lowest, so 01 02 03 04
// gives 0x04030201, and positions past the end count as zero, like the padding of the last packet.
uint32_t littleEndianAt (const Bytes& image, size_t position)
{
    uint32_t word = 0;

    for (size_t i = 0; i < 4; ++i)
        if (position + i < image.size())
            word |= (uint32_t) image[position + i] << (8 * i);

    return word;
}
} // namespace

TEST (FirmwareStream, StartPutsTheTargetIntoReceiveModeAndOpensBothStreams)
{
    struct Case
    {
        uint8_t variant;
        uint32_t target;
    };

    // Variants 1, 3 and 4 lead to targets 7, 9 and 10; variant 0 gets target 10 as well.
    for (const auto& c : { Case { 1, 7 }, Case { 3, 9 }, Case { 4, 10 }, Case { 0, 10 } })
    {
        SCOPED_TRACE (::testing::Message() << "variant " << (int) c.variant);
        StreamUnderTest t (c.variant);
        t.start (imageOfSize (1000));

        ASSERT_EQ (t.sender.sent.size(), 3u);
        EXPECT_EQ (t.sender.sent[0], (Bytes { 0xF0, 0x09, 0x00, 0x0C, 0xF7 }));
        // For target 7 the first word is 0x500D0700: a complete message with a count of 13 on
        // stream 7. The second carries command 0x11, then 0x12 in the next message, with the
        // target as destination and 1 as source. The last word is the image size.
        EXPECT_EQ (wordsOf (t.sender.sent[1]),
                   (Words { 0x500D0000 | c.target << 8, 0x09110001 | c.target << 8, 0x02000000, 1000 }));
        EXPECT_EQ (wordsOf (t.sender.sent[2]),
                   (Words { 0x500D0000 | c.target << 8, 0x09120001 | c.target << 8, 0x02000000, 1000 }));
        EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "" }));
        EXPECT_EQ (t.slot().state, FirmwareStream::waitingForStreams);
        EXPECT_TRUE (t.stream.isActive());
    }

    // Target 10's first open packet, byte by byte.
    StreamUnderTest t;
    t.start (imageOfSize (0x1234));
    // The size 0x1234 closes the frame as 00 00 00 12 34. Its bytes are below 0x80, so the byte
    // for the top bits in front of them stays 0.
    EXPECT_EQ (t.sender.sent[1], (Bytes { 0xF0, 0x09, 0x21, 0x00, 0x50, 0x0D, 0x0A, 0x00, 0x00, 0x09, 0x11, 0x0A,
                                          0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0xF7 }));
}

TEST (FirmwareStream, RejectsEmptyAndOversizedImagesWithAnEmptyLineOnly)
{
    // These sizes lie just outside the accepted range of 1 to 400000. A refused image must not
    // send even the message for receive mode.
    for (const size_t size : { size_t { 0 }, size_t { 400001 } })
    {
        StreamUnderTest t;
        t.start (Bytes (size, 0x55));
        EXPECT_TRUE (t.sender.sent.empty());
        EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "" }));
        EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::rejected);
        EXPECT_FALSE (t.stream.isActive());
    }

    StreamUnderTest t;
    // The largest accepted size gets the usual three start messages.
    t.start (Bytes (400000, 0x55));
    EXPECT_EQ (t.sender.sent.size(), 3u);
}

TEST (FirmwareStream, SendsOnlyOnceBothStreamsAreConfirmed)
{
    StreamUnderTest t;
    t.start (imageOfSize (100));
    t.sender.sent.clear();

    EXPECT_TRUE (t.tick().empty());
    // The confirmations come in the opposite order to startAndConfirm, which shows that either may
    // be first.
    t.reply (SX8_OTA_REPLY_STREAM_OPENED);
    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForStreams);
    EXPECT_TRUE (t.tick().empty());
    t.reply (SX8_OTA_SEND_STREAM_OPENED);
    EXPECT_EQ (t.slot().state, FirmwareStream::sending);
    EXPECT_FALSE (t.tick().empty());

    // A closed send stream pauses the data until it opens again.
    t.reply (SX8_OTA_SEND_STREAM_CLOSED);
    // A pause makes the stream inactive although its slot stays in the sending state, so isActive
    // alone does not tell that an update has ended.
    EXPECT_FALSE (t.stream.isActive());
    EXPECT_TRUE (t.tick().empty());
    t.reply (0x1A);
    EXPECT_TRUE (t.stream.isActive());
    EXPECT_FALSE (t.tick().empty());

    // The empty line comes from the start. Pausing and resuming add no line.
    EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "", "OTA SX8_OTA_REPLY_STREAM_OPENED by target",
                                                           "OTA SX8_OTA_SEND_STREAM_OPENED by target" }));
}

TEST (FirmwareStream, PacketsCarryTwelveBytesEachGroupOfFourReversed)
{
    struct Case
    {
        size_t imageSize;
        std::vector<Words> packets; // words 0 of every data packet (target 10)
    };

    // 24 bytes: one continue packet, one end packet counting 1 + 12; 13 bytes:
    // one continue packet, one end packet counting 1 + 1.
    for (const auto& c :
         { Case { 24, { { 0x502D0A10 }, { 0x503D0A10 } } }, Case { 13, { { 0x502D0A10 }, { 0x50320A10 } } } })
    {
        SCOPED_TRACE (::testing::Message() << c.imageSize << " bytes");
        StreamUnderTest t;
        const auto image = imageOfSize (c.imageSize);
        t.startAndConfirm (image);

        for (size_t i = 0; i < c.packets.size(); ++i)
        {
            // A tick takes the next twelve bytes, so packet i starts at image byte 12 * i. In the
            // first word, 2 marks a continue packet and 3 an end packet, and the digit after it is
            // the count: D for 1 + 12 and 2 for 1 + 1.
            const auto words = t.tick();
            const size_t p = 12 * i;
            EXPECT_EQ (words, (Words { c.packets[i][0], littleEndianAt (image, p), littleEndianAt (image, p + 4),
                                       littleEndianAt (image, p + 8) }));
        }

        // The empty line belongs to the end of the data; the one from the start was cleared by
        // startAndConfirm.
        EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "", "waiting for confirmation" }));
        EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);
        EXPECT_TRUE (t.stream.isActive()) << "the wait for the update done counts ticks";
        EXPECT_TRUE (t.tick().empty());
    }

    // The 13-byte image's last packet: image byte 12, then zeros.
    StreamUnderTest t;
    t.startAndConfirm (Bytes { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xAB });
    EXPECT_EQ (t.tick()[1], 0x04030201u);
    EXPECT_EQ (t.tick(), (Words { 0x50320A10, 0x000000AB, 0, 0 }));

    // On the wire, image bytes 01 02 03 04 travel as 04 03 02 01.
    const Bytes& frame = t.sender.sent.front();
    // The first recorded frame is the first data packet, since the start messages were cleared.
    // Bytes 8 to 12 hold its second word: the byte for the top bits, then four image bytes.
    EXPECT_EQ (Bytes (frame.begin() + 8, frame.begin() + 13), (Bytes { 0x00, 0x04, 0x03, 0x02, 0x01 }));
}

TEST (FirmwareStream, SetPositionMovesTheNextPacket)
{
    StreamUnderTest t;
    const auto image = imageOfSize (5000);
    t.startAndConfirm (image);
    t.tick();
    t.tick();

    // Two ticks have moved the position to 24. The new position 0xC00 is 3072, and it replaces the
    // old one rather than being added to it.
    t.reply (SX8_OTA_SET_POSITION, 0x00000C00);
    EXPECT_EQ (t.slot().position, 3072u);
    EXPECT_EQ (t.tick(), (Words { 0x502D0A10, littleEndianAt (image, 3072), littleEndianAt (image, 3076),
                                  littleEndianAt (image, 3080) }));

    // Only 24 bits count.
    t.reply (SX8_OTA_SET_POSITION, 0x7F000018);
    // The 0x7F on top is dropped, which leaves 0x18, byte 24. The target may thus also move the
    // stream backwards.
    EXPECT_EQ (t.tick()[1], littleEndianAt (image, 24));
}

TEST (FirmwareStream, ASetPositionPastTheEndEndsWithAnEmptyWellFormedPacket)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (100));
    t.reply (SX8_OTA_SET_POSITION, 0x00FFFFF0);

    // Nothing of the image is left: the count is 1 and the packet stays a
    // SysEx8 end packet on the target's stream.
    EXPECT_EQ (t.tick(), (Words { 0x50310A10, 0, 0, 0 }));
    // The empty packet still counts as the last one, so the stream goes on to wait for the update
    // done instead of sending for ever.
    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);
}

TEST (FirmwareStream, ASetPositionPastTheEndStopsTheProgressAtTheBoardsQuarter)
{
    struct Case
    {
        size_t imageSize;
        uint32_t setPosition;
        float progress;
    };

    // The expected progress includes the packet just sent: position 600 plus 12 bytes gives 612 of
    // 1001, times a quarter. Beyond the image the share is held at 0.25, because the other three
    // quarters belong to the remaining boards.
    const Case cases[] = {
        { 1001, 600, 612.0f / 1001.0f * 0.25f }, // inside the image: the position's share of the first quarter
        { 1001, 0x1400, 0.25f },                 // five times the image length
        { 100, 0xFFFFF0, 0.25f },
        { 400000, 0xFFFFFF, 0.25f },
    };

    for (const auto& c : cases)
    {
        StreamUnderTest t;
        t.startAndConfirm (imageOfSize (c.imageSize));
        t.reply (SX8_OTA_SET_POSITION, c.setPosition);
        t.tick();
        EXPECT_FLOAT_EQ (t.replies.firmwareProgress, c.progress) << c.imageSize << " bytes, position " << c.setPosition;
        // One tick adds one dot, however many progress thresholds the new position has jumped
        // over.
        EXPECT_EQ (t.host.appended, ".");
    }
}

TEST (FirmwareStream, IgnoresRepliesThatAreNotWholeMessagesInTheMakersLayout)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (12));
    t.tick(); // the only packet: now waiting for confirmation

    // A packet marked as the middle or the end of a longer message is not a whole command, so it
    // must not finish the update.
    t.reply (SX8_OTA_UPDATE_DONE, 0, sx8StatusContinue);
    t.reply (SX8_OTA_UPDATE_DONE, 0, sx8StatusEnd);
    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);

    auto foreign = sx8CommandPacket (10, SX8_OTA_UPDATE_DONE, 10, 10, 0, 0);
    // Just the top byte of the second word changes. The rest is a valid update done, so it is this
    // byte that gets the packet ignored.
    foreign.words[1] = (foreign.words[1] & 0x00FFFFFF) | 0x7D000000;
    t.stream.handleSx8Packet (foreign);
    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);

    // Stream numbers beyond the slots are dropped.
    for (const uint8_t stream : { 12, 0x7F, 0xFF })
        t.stream.handleSx8Packet (sx8CommandPacket (stream, SX8_OTA_UPDATE_DONE, 10, 10, 0, 0));
    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);

    // A start packet counts like a complete one.
    t.reply (SX8_OTA_UPDATE_DONE, 0, sx8StatusStart);
    EXPECT_EQ (t.slot().state, FirmwareStream::done);
}

TEST (FirmwareStream, UpdateDoneIsReportedOnTheNextTick)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (12));
    t.tick();

    // The reply by itself only marks the slot as done. The stream stays active with outcome
    // running until the next tick writes the line, resets the slot and sets the outcome.
    t.reply (SX8_OTA_UPDATE_DONE);
    EXPECT_TRUE (t.stream.isActive());
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::running);
    EXPECT_TRUE (t.tick().empty());
    EXPECT_EQ (t.log.outLines.back(), "Single board Done");
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_EQ (t.slot().position, 0u);
    EXPECT_FALSE (t.stream.isActive());
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::completed);
}

TEST (FirmwareStream, GivesUpOnTheTickAfter5001UnconfirmedTicks)
{
    StreamUnderTest t;
    t.start (imageOfSize (100));
    t.reply (SX8_OTA_SEND_STREAM_OPENED); // one of two is not enough
    t.log.outLines.clear();

    // The wait may last 5001 ticks; tick 5002 gives up. The single confirmation before the loop
    // does not end the wait.
    for (int i = 0; i < 5001; ++i)
        t.tick();

    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForStreams);
    EXPECT_TRUE (t.log.outLines.empty());

    t.tick();
    EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "UPDATE Canceled. No response" }));
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_EQ (t.slot().waitTicks, 0u);
    EXPECT_FALSE (t.stream.isActive());
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::noResponse);

    // A confirmation after the time-out comes too late: nothing starts.
    t.reply (SX8_OTA_REPLY_STREAM_OPENED);
    // The send stream was confirmed before the time-out, so this reply would complete the pair if
    // the slot had kept the earlier one.
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_FALSE (t.stream.isActive());
    EXPECT_TRUE (t.tick().empty());
}

TEST (FirmwareStream, NoUpdateDoneWithin10001TicksOfTheLastPacketIsNoResponse)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (24));
    t.tick();
    t.tick(); // the end packet
    ASSERT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);
    EXPECT_TRUE (t.stream.isActive()) << "the wait counts ticks";
    t.log.outLines.clear();

    // The wait after the end packet has its own limit: 10001 ticks pass without a line, and tick
    // 10002 cancels.
    for (int i = 0; i < 10001; ++i)
        EXPECT_TRUE (t.tick().empty());

    EXPECT_EQ (t.slot().state, FirmwareStream::waitingForConfirmation);
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::running);

    t.tick();
    EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "UPDATE Canceled. No response" }));
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::noResponse);
    EXPECT_FALSE (t.stream.isActive());

    // An update done after that does not make the board updated.
    t.reply (SX8_OTA_UPDATE_DONE);
    // An update done takes effect on a tick, so without this call the check below could not show
    // that it was ignored.
    t.tick();
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::noResponse);
}

TEST (FirmwareStream, AnAbortStopsTheStreamAtOnce)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (1000));
    t.tick();
    t.reply (SX8_OTA_REPLY_WRITE_ABORT);

    // Both lines appear within the reply itself. Unlike an update done, an abort does not wait for
    // a tick.
    EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "OTA SX8_OTA_REPLY_WRITE_ABORT by target",
                                                           "OTA update aborted by target" }));
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_FALSE (t.stream.isActive());
    EXPECT_TRUE (t.tick().empty());
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::abortedByTarget);
}

// The instrument going away stops a running stream, which then ends as
// stopped for that reason; a stream that had already ended keeps how it
// ended (an update completed before the unplug is still completed).
TEST (FirmwareStream, StoppingEndsOnlyARunningStream)
{
    using Outcome = FirmwareStream::Outcome;
    // Pairs the outcome expected after the stop with the steps that lead up to it. In the first
    // four cases no stream is running when the stop comes, so their outcome has to survive it.
    const std::pair<Outcome, std::function<void (StreamUnderTest&)>> cases[] = {
        { Outcome::none, [] (StreamUnderTest&) {} },
        { Outcome::rejected, [] (StreamUnderTest& t) { t.start ({}); } },
        { Outcome::completed,
          [] (StreamUnderTest& t)
          {
              // Twelve bytes fit into one packet: the first tick sends it, and the second reports
              // the update done, so the update has completed before the stop.
              t.startAndConfirm (imageOfSize (12));
              t.tick();
              t.reply (SX8_OTA_UPDATE_DONE);
              t.tick();
          } },
        { Outcome::abortedByTarget,
          [] (StreamUnderTest& t)
          {
              t.startAndConfirm (imageOfSize (100));
              t.tick();
              t.reply (SX8_OTA_REPLY_WRITE_ABORT);
          } },
        { Outcome::instrumentGone,
          [] (StreamUnderTest& t)
          {
              // Still sending when the stop comes, so this is the case where the stop itself sets
              // the outcome.
              t.startAndConfirm (imageOfSize (100));
              t.tick();
          } },
    };

    for (const auto& [outcome, reach] : cases)
    {
        SCOPED_TRACE ((int) outcome);
        StreamUnderTest t;
        reach (t);
        t.stream.stopFirmwareStream();
        EXPECT_EQ (t.stream.getOutcome(), outcome);
        EXPECT_EQ (t.slot().state, FirmwareStream::idle);
        EXPECT_FALSE (t.stream.isActive());
        EXPECT_TRUE (t.tick().empty());
    }
}

TEST (FirmwareStream, LogsWhatTheTargetMustNotAskAndHandsStatusRepliesOn)
{
    struct Case
    {
        uint8_t command;
        std::vector<std::string> lines;
    };

    // The lines are compared exactly, odd spelling included. Commands with an empty list must pass
    // without a line.
    const std::vector<Case> table {
        { 0x10, { "OTA target trying to write here: BOGUS" } },
        { 0x11,
          { "OTA target trying to open a stream to send data here: BOGUS... maybe some dey for something but not "
            "now" } },
        { 0x12,
          { "OTA target trying to open a stream to open replt stream here: BOGUS... maybe some dey for something but "
            "not now" } },
        { 0x19, { "OTA target trying to erase data here: BOGUS... maybe some dey for something but not now" } },
        { 0x1D, { "OTA target trying to read here: BOGUS" } },
        { 0x40, { "SX8_RC_STATUS_REQ" } },
        { 0x41, { "SX8_RC_STATUS_RPLY" } },
        { 0x1C, {} },
        { 0x7F, {} },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (::testing::Message() << "command " << std::hex << (int) c.command);
        StreamUnderTest t;
        t.startAndConfirm (imageOfSize (100));
        // The value in the third word shows further down that a status reply reaches the host with
        // its content unchanged.
        t.reply (c.command, 0x4030F90D);

        EXPECT_EQ (t.log.outLines, c.lines);
        // None of these commands may disturb an update that is under way.
        EXPECT_EQ (t.slot().state, FirmwareStream::sending);
        ASSERT_EQ (t.host.statusReplies.size(), c.command == 0x41 ? 1u : 0u);

        if (c.command == 0x41)
            EXPECT_EQ (t.host.statusReplies[0].words[2], 0x4030F90Du);
    }
}

TEST (FirmwareStream, RepliesFromOtherDevicesTouchOnlyTheirOwnSlotExceptOnStream11)
{
    StreamUnderTest t;
    t.start (imageOfSize (100));

    // Device 5 on stream 3: slot 3 remembers it, the stream does not move.
    t.stream.handleSx8Packet (sx8CommandPacket (3, SX8_OTA_SEND_STREAM_OPENED, 1, 5, 0, 0));
    t.stream.handleSx8Packet (sx8CommandPacket (3, SX8_OTA_REPLY_STREAM_OPENED, 1, 5, 0, 0));
    EXPECT_EQ (t.stream.getSlot (3).lastSource, 5);
    EXPECT_EQ (t.stream.getSlot (3).lastDestination, 1);
    // The sum is 0 only if neither of the target's two streams has been marked open.
    EXPECT_EQ (t.slot().sendOpen + t.slot().replyOpen, 0);

    // On stream 11 anyone may confirm the target's streams.
    t.stream.handleSx8Packet (sx8CommandPacket (11, SX8_OTA_SEND_STREAM_OPENED, 1, 5, 0, 0));
    t.stream.handleSx8Packet (sx8CommandPacket (11, SX8_OTA_REPLY_STREAM_OPENED, 1, 5, 0, 0));
    EXPECT_EQ (t.slot().state, FirmwareStream::sending);

    // The target speaking to another destination starts its slot afresh
    // before acting on what it says.
    t.log.outLines.clear();
    t.stream.handleSx8Packet (sx8CommandPacket (10, SX8_RC_STATUS_REQ, 1, 10, 0, 0));
    EXPECT_EQ (t.slot().lastDestination, 1);
    // The slot was sending a moment ago. The new destination resets its state and both open marks,
    // yet the status request is still logged.
    EXPECT_EQ (t.slot().state, FirmwareStream::idle);
    EXPECT_EQ (t.slot().sendOpen, 0);
    EXPECT_EQ (t.slot().replyOpen, 0);
    EXPECT_EQ (t.log.outLines, (std::vector<std::string> { "SX8_RC_STATUS_REQ" }));
}

TEST (FirmwareStream, AdvancesTheProgressEvery5000BytesFromThreshold300)
{
    StreamUnderTest t;
    const auto image = imageOfSize (40000);
    t.startAndConfirm (image);
    std::vector<float> progressAtDots;

    // The loop ends by itself, because the end packet takes the slot out of the sending state.
    while (t.slot().state == FirmwareStream::sending)
    {
        const auto dots = t.host.appended.size();
        t.tick();

        if (t.host.appended.size() > dots)
            progressAtDots.push_back (t.replies.firmwareProgress);
    }

    // Dots once the position passes 300, 5300, ..., 35300.
    ASSERT_EQ (progressAtDots.size(), 8u);
    EXPECT_EQ (t.host.appended, "........");
    // The position moves in steps of 12 and has to exceed the threshold: 300 is itself a multiple
    // of 12, so the first dot comes at 312. The second comes at 5304, the first multiple above
    // 5300.
    EXPECT_FLOAT_EQ (progressAtDots[0], 312.0f / 40000.0f * 0.25f);
    EXPECT_FLOAT_EQ (progressAtDots[1], 5304.0f / 40000.0f * 0.25f);
    EXPECT_FLOAT_EQ (progressAtDots[7], 35304.0f / 40000.0f * 0.25f);

    // The last packet counts too: a 310-byte image passes 300 only with its
    // end packet, which fills the board's quarter.
    StreamUnderTest small;
    small.startAndConfirm (imageOfSize (310));

    while (small.slot().state == FirmwareStream::sending)
        small.tick();

    EXPECT_EQ (small.host.appended, ".");
    // Twenty-five packets reach exactly 300, which is not past the threshold. The 26th carries the
    // last 10 bytes and brings the share to the full quarter.
    EXPECT_FLOAT_EQ (small.replies.firmwareProgress, 0.25f);
}

// A second update in the same run, after one that completed and whose
// remaining boards were cancelled half-way, counts from zero: its own
// progress steps, then the remaining boards' dots from the second quarter.
TEST (FirmwareStream, ARetryStartsFromZero)
{
    StreamUnderTest t;
    t.startAndConfirm (imageOfSize (40000));

    while (t.slot().state == FirmwareStream::sending)
        t.tick();

    t.reply (SX8_OTA_UPDATE_DONE);
    t.tick();
    ASSERT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::completed);

    auto progressDots = [&t] (int count)
    {
        // A legacy reply with a dot as its text, without the leading F0. It goes through the
        // parser into the same LegacyReplyState that the stream uses.
        const uint8_t dot[] = { 0x09, 0x00, 0x29, '.', 0xF7 };
        for (int i = 0; i < count; ++i)
            parseLegacyReply (dot, sizeof (dot), t.replies, t.log, t.log);
    };

    progressDots (50); // the remaining boards, then CANCEL
    // Makes sure that there is old progress to clear: 50 dots give 0.5 + 18/29 of a quarter, about
    // 0.66.
    ASSERT_GT (t.replies.firmwareProgress, 0.5f);

    // START again, with a smaller image.
    t.host.appended.clear();
    t.startAndConfirm (imageOfSize (1000));
    // Starting has to clear the shared progress, the dot count and the three phase counters, or
    // the new update would go on from the cancelled one.
    EXPECT_EQ (t.replies.firmwareProgress, 0.0f);
    EXPECT_EQ (t.replies.progressDotCount, 0);
    EXPECT_EQ (t.replies.progressPhaseCounters[0] + t.replies.progressPhaseCounters[1] +
                   t.replies.progressPhaseCounters[2],
               0.0f);

    std::vector<std::pair<uint32_t, float>> steps; // position, progress at each dot

    while (t.slot().state == FirmwareStream::sending)
    {
        const auto dots = t.host.appended.size();
        t.tick();

        if (t.host.appended.size() > dots)
            steps.emplace_back (t.slot().position, t.replies.firmwareProgress);
    }

    // A 1000-byte image passes one threshold, 300. Had the next threshold stayed where the first
    // update left it, beyond 35300, no dot would appear here.
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].first, 312u);
    EXPECT_FLOAT_EQ (steps[0].second, 312.0f / 1000.0f * 0.25f);

    t.reply (SX8_OTA_UPDATE_DONE);
    t.tick();
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::completed);

    // The dots fill the last three quarters in 29 steps each. Dot 1 stands at 0.25 and dot 30
    // reaches 0.5; the next quarter counts from dot 32, so dot 33 adds 1/29 of it and dot 61
    // completes it. The last counts from dot 62 and is full at dot 91, after which more dots
    // change nothing.
    const std::pair<int, float> progressAfterDots[] = { { 1, 0.25f },
                                                        { 30, 0.5f },
                                                        { 31, 0.5f },
                                                        { 32, 0.5f },
                                                        { 33, 0.25f / 29.0f + 0.5f },
                                                        { 61, 0.75f },
                                                        { 62, 0.75f },
                                                        { 90, 28.0f / 29.0f * 0.25f + 0.75f },
                                                        { 91, 1.0f },
                                                        { 93, 1.0f } };
    int dotsSoFar = 0;

    for (const auto& [dots, progress] : progressAfterDots)
    {
        // The table gives running totals, so only the difference from the previous row is sent:
        // from 1 to 30 that is 29 dots.
        progressDots (dots - dotsSoFar);
        dotsSoFar = dots;
        EXPECT_FLOAT_EQ (t.replies.firmwareProgress, progress) << "after " << dots << " dots";
    }
}

// What each reply does in each state of the stream: the stream-open
// confirmations count only while the streams are awaited, the update done
// only after the last packet, a pause, a resumption and a new position only
// while data goes; an abort ends a stream under way. The next tick shows what
// was made of it.
TEST (FirmwareStream, RepliesCountOnlyWhileTheStreamWaitsForThem)
{
    using Outcome = FirmwareStream::Outcome;
    using Setup = void (*) (StreamUnderTest&);
    // Holds the same bytes as the 100-byte images built inside the setups. Those are plain
    // function pointers, so their lambdas cannot capture this one.
    const auto image = imageOfSize (100);

    struct Reply
    {
        const char* name;
        // A list, because the confirmations only work as a pair; the other replies have one
        // packet.
        std::vector<std::pair<uint8_t, uint32_t>> packets; // command, word 2
    };

    const Reply confirmations { "both stream confirmations",
                                { { SX8_OTA_SEND_STREAM_OPENED, 0 }, { SX8_OTA_REPLY_STREAM_OPENED, 0 } } };
    const Reply updateDone { "update done", { { SX8_OTA_UPDATE_DONE, 0 } } };
    const Reply abortReply { "abort", { { SX8_OTA_REPLY_WRITE_ABORT, 0 } } };
    const Reply pause { "pause", { { SX8_OTA_SEND_STREAM_CLOSED, 0 } } };
    const Reply resume { "resume", { { SX8_OTA_SEND_STREAM_REOPENED, 0 } } };
    const Reply setPosition { "set position 48", { { SX8_OTA_SET_POSITION, 48 } } };

    // The setups stream imageOfSize (100), or 24 bytes where the last packet must be sent.
    const Setup neverStarted = [] (StreamUnderTest&) {};
    const Setup waitingForStreams = [] (StreamUnderTest& t) { t.start (imageOfSize (100)); };
    const Setup sending = [] (StreamUnderTest& t)
    {
        t.startAndConfirm (imageOfSize (100));
        t.tick(); // bytes 0..11
    };
    const Setup paused = [] (StreamUnderTest& t)
    {
        t.startAndConfirm (imageOfSize (100));
        t.tick();
        t.reply (SX8_OTA_SEND_STREAM_CLOSED);
    };
    const Setup waitingForConfirmation = [] (StreamUnderTest& t)
    {
        t.startAndConfirm (imageOfSize (24));
        t.tick();
        t.tick(); // the end packet
    };
    const Setup completed = [] (StreamUnderTest& t)
    {
        t.startAndConfirm (imageOfSize (24));
        t.tick();
        t.tick();
        t.reply (SX8_OTA_UPDATE_DONE);
        t.tick();
    };
    const Setup aborted = [] (StreamUnderTest& t)
    {
        t.startAndConfirm (imageOfSize (100));
        t.tick();
        t.reply (SX8_OTA_REPLY_WRITE_ABORT);
    };
    const Setup timedOut = [] (StreamUnderTest& t)
    {
        t.start (imageOfSize (100));

        // One tick more than the 5001 that the wait for the streams allows.
        for (int i = 0; i < 5002; ++i)
            t.tick();
    };

    // Expects a continue packet from target 10, so it fits only positions with more than twelve
    // bytes left. The table uses 0, 12 and 48 of 100.
    auto dataAt = [&image] (uint32_t p)
    {
        return Words { 0x502D0A10, littleEndianAt (image, p), littleEndianAt (image, p + 4),
                       littleEndianAt (image, p + 8) };
    };
    const Words none;

    struct Case
    {
        const char* state;
        Setup setup;
        // Refers to one of the replies above, which therefore have to outlive the table.
        const Reply& reply;
        uint8_t stateAfter; // after the next tick
        Outcome outcome;
        Words packet; // sent by the next tick
    };

    const auto waiting = FirmwareStream::waitingForStreams;
    const auto streaming = FirmwareStream::sending;
    const auto confirming = FirmwareStream::waitingForConfirmation;
    const auto idle = FirmwareStream::idle;

    // A confirmation while sending does not restart the data: the next packet is still the one at
    // byte 12. While paused, neither confirmations nor a new position let a packet out; that takes
    // a resume. Once an update has ended, no reply listed here changes its outcome.
    const Case cases[] = {
        { "never started", neverStarted, confirmations, idle, Outcome::none, none },
        { "never started", neverStarted, updateDone, idle, Outcome::none, none },
        { "never started", neverStarted, abortReply, idle, Outcome::none, none },
        { "never started", neverStarted, resume, idle, Outcome::none, none },
        { "never started", neverStarted, setPosition, idle, Outcome::none, none },

        { "waiting for the streams", waitingForStreams, confirmations, streaming, Outcome::running, dataAt (0) },
        { "waiting for the streams", waitingForStreams, updateDone, waiting, Outcome::running, none },
        { "waiting for the streams", waitingForStreams, abortReply, idle, Outcome::abortedByTarget, none },
        { "waiting for the streams", waitingForStreams, pause, waiting, Outcome::running, none },
        { "waiting for the streams", waitingForStreams, resume, waiting, Outcome::running, none },

        { "sending", sending, confirmations, streaming, Outcome::running, dataAt (12) },
        { "sending", sending, updateDone, streaming, Outcome::running, dataAt (12) },
        { "sending", sending, abortReply, idle, Outcome::abortedByTarget, none },
        { "sending", sending, pause, streaming, Outcome::running, none },
        { "sending", sending, resume, streaming, Outcome::running, dataAt (12) },
        { "sending", sending, setPosition, streaming, Outcome::running, dataAt (48) },

        { "paused", paused, confirmations, streaming, Outcome::running, none },
        { "paused", paused, updateDone, streaming, Outcome::running, none },
        { "paused", paused, abortReply, idle, Outcome::abortedByTarget, none },
        { "paused", paused, resume, streaming, Outcome::running, dataAt (12) },
        { "paused", paused, setPosition, streaming, Outcome::running, none },

        { "waiting for the update done", waitingForConfirmation, confirmations, confirming, Outcome::running, none },
        { "waiting for the update done", waitingForConfirmation, updateDone, idle, Outcome::completed, none },
        { "waiting for the update done", waitingForConfirmation, abortReply, idle, Outcome::abortedByTarget, none },
        { "waiting for the update done", waitingForConfirmation, resume, confirming, Outcome::running, none },
        { "waiting for the update done", waitingForConfirmation, setPosition, confirming, Outcome::running, none },

        { "completed", completed, confirmations, idle, Outcome::completed, none },
        { "completed", completed, updateDone, idle, Outcome::completed, none },
        { "completed", completed, abortReply, idle, Outcome::completed, none },
        { "completed", completed, resume, idle, Outcome::completed, none },

        { "aborted", aborted, confirmations, idle, Outcome::abortedByTarget, none },
        { "aborted", aborted, updateDone, idle, Outcome::abortedByTarget, none },
        { "aborted", aborted, resume, idle, Outcome::abortedByTarget, none },

        { "timed out", timedOut, confirmations, idle, Outcome::noResponse, none },
        { "timed out", timedOut, updateDone, idle, Outcome::noResponse, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.state) + ", then " + c.reply.name);
        StreamUnderTest t;
        c.setup (t);
        // Taken after the setup, so that the checks below count just the lines and messages caused
        // by the reply and the one tick.
        const auto lineCount = t.log.outLines.size();
        const auto sentBefore = t.sender.sent.size();

        for (const auto& [command, word2] : c.reply.packets)
            t.reply (command, word2);

        EXPECT_EQ (t.tick(), c.packet);
        EXPECT_EQ (t.sender.sent.size(), sentBefore + (c.packet.empty() ? 0u : 1u)) << "nothing else is sent";
        EXPECT_EQ ((int) t.slot().state, (int) c.stateAfter);
        EXPECT_EQ (t.stream.getOutcome(), c.outcome);
        // No case gets past byte 300, where the first progress step comes; the furthest is 48 + 12
        // = 60.
        EXPECT_EQ (t.replies.firmwareProgress, 0.0f);

        const bool saysDone = std::count (t.log.outLines.begin() + (long) lineCount, t.log.outLines.end(),
                                          std::string ("Single board Done")) == 1;
        // The completed setup has already logged its line before lineCount was taken, so a further
        // update done must not log it again.
        EXPECT_EQ (saysDone, c.outcome == Outcome::completed && std::string (c.state) != "completed");
    }
}
