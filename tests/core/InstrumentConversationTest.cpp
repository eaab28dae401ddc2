// The tool's MIDI-CI responder and firmware stream talking to the virtual
// instrument, without threads: messages wait in two queues, as they do in
// the tool's incoming queue, and the test runs the ticks.

#include "core/ProtocolCollectors.h"
#include "protocol/FirmwareStream.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/MidiCiResponder.h"
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Fault = VirtualFirmwareTarget::Fault;

// Plays the tool's side of the cable: as sender, stream host and report handler it joins the
// responder, the stream and the virtual instrument. Neither side calls the other directly. What
// the tool sends is queued in toInstrument, what the instrument sends is queued in toTool, and
// settle() carries both, so a reply is not handled inside the call that caused it.
class Conversation : public MidiSender, public FirmwareStream::Host, private UmpFrameHandler, private IgnoredReports
{
public:
    ProtocolCollector log;
    LegacyReplyState replies;
    // Stays 0 until a board size reply arrives. The stream reads it back through boardVariant(),
    // so tests that stream an image send boardSizeQuery() first.
    uint8_t reportedVariant = 0;
    std::array<juce::String, boardCount> boardVersions;
    std::string appendedText;
    // The responder and the stream are handed log and replies here, so those two must stay
    // declared above them.
    MidiCiResponder responder { *this, log };
    FirmwareStream stream { *this, log, replies, *this };
    // The callback copies the bytes into toTool. That queue is declared last in the class and is
    // constructed after the instrument, so the callback may run only once the whole Conversation
    // exists.
    VirtualInstrument instrument { [this] (const uint8_t* data, size_t size)
                                   { toTool.emplace_back (data, data + size); },
                                   BoardLayout { { 22, 22, 22, 22 }, 4 } };
    // Unlike toInstrument, this is not emptied by settle(), so a test can look at the first
    // message ever sent or count what one tick added. Messages from tellInstrument() are in it
    // too.
    std::vector<Bytes> sentByTool;

    void sendRawMessage (const uint8_t* bytes, size_t length) override
    {
        toInstrument.emplace_back (bytes, bytes + length);
        sentByTool.push_back (toInstrument.back());
    }

    void appendOutActivityText (const juce::String& text) override { appendedText += text.toStdString(); }
    void handleStatusReply (const UmpPacket&) override {}
    uint8_t boardVariant() const override { return reportedVariant; }

    void boardSizesReported (const uint8_t (&)[boardCount], uint8_t variant) override { reportedVariant = variant; }
    // The index is not range checked, so board must lie between 0 and boardCount - 1.
    void boardVersionReported (int board, const juce::String& line) override { boardVersions[(size_t) board] = line; }

    /** Delivers every waiting message, both ways, until both sides are quiet. */
    void settle()
    {
        // Handling a message on one side may queue an answer for the other, so both queues are
        // looked at again each round. One message per direction and round keeps the order within
        // each queue. The loop ends only when both sides stop answering.
        while (! toInstrument.empty() || ! toTool.empty())
        {
            if (! toInstrument.empty())
            {
                // A copy, because pop_front() destroys the element a reference would point to, and
                // the message is still needed afterwards.
                const auto message = toInstrument.front();
                toInstrument.pop_front();
                instrument.receive (message.data(), message.size());
            }

            if (! toTool.empty())
            {
                const auto message = toTool.front();
                toTool.pop_front();
                route (message);
            }
        }
    }

    /** The tool's 1 ms timer, run only while something needs it, or while
        the instrument has something of its own due; each tick is a
        millisecond of the instrument's clock. Returns the number of ticks. */
    int runTimer()
    {
        int ticks = 0;

        // A negative time from the instrument means that nothing is due. There is no upper limit
        // on ticks, so a stream that stayed active for good would hang the test instead of failing
        // it.
        while (stream.isActive() || responder.isDiscoveryArmed() || instrument.millisecondsUntilNextEvent() >= 0.0)
        {
            // The tool ticks first, then the instrument's clock moves, and only then are messages
            // delivered. Both sides have therefore dealt with everything from this tick before the
            // next begins, which is what makes exact tick counts possible in the tests.
            stream.firmwareStreamTick();
            responder.tick();
            instrument.advanceClock (1.0);
            ++ticks;
            settle();
        }

        return ticks;
    }

    // Sends as the tool would, and returns only after the instrument's answers have been routed,
    // so results can be checked on the next line.
    void tellInstrument (const LegacyMessage& message)
    {
        sendRawMessage (message.data(), message.size);
        settle();
    }

private:
    /** What the incoming routing does with System Exclusive. */
    void route (const Bytes& message)
    {
        // Skips the leading 0xF0, so the checks and the parsers below start at the manufacturer or
        // universal ID.
        ExactBuffer body (message, 1);

        // Each size check comes before the bytes it covers are read. 7E 7F 0D is MIDI-CI addressed
        // to the whole port, 09 00 goes to the legacy parser and 09 21 to the UMP decoder, which
        // calls back into the handlers below. A message that fits none of them is dropped.
        if (body.size() >= 3 && body.data()[0] == 0x7E && body.data()[1] == 0x7F && body.data()[2] == 0x0D)
            responder.handleMidiCi (body.data(), body.size());
        else if (body.size() >= 2 && body.data()[0] == 0x09 && body.data()[1] == 0x00)
            parseLegacyReply (body.data(), body.size(), replies, log, *this);
        else if (body.size() >= 2 && body.data()[0] == 0x09 && body.data()[1] == 0x21)
            decodeUmpFrame (body.data(), body.size(), *this);
    }

    void handleKeyReport (int, uint32_t) override {}
    void handleParameterReport (const UmpPacket&) override {}
    // The way back for the firmware target's answers: route() decodes the frame, and the packet
    // found in it reaches the stream here.
    void handleSx8Packet (const UmpPacket& packet) override { stream.handleSx8Packet (packet); }

    std::deque<Bytes> toInstrument, toTool;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated, and a shorter
// image is the beginning of a longer one. Irregular content lets a lost, repeated or misplaced
// packet show up in the comparison.
Bytes randomImage (size_t size)
{
    std::mt19937 random (4711);
    Bytes image (size);

    for (auto& byte : image)
        byte = (uint8_t) random();

    return image;
}

const VirtualMidiCi::ProfileId knownEnabled { 0x7E, 0x21, 0x00, 0x01, 0x01 };
const VirtualMidiCi::ProfileId knownDisabled { 0x7E, 0x40, 0x01, 0x01, 0x01 };
const VirtualMidiCi::ProfileId unknownToTheTool { 0x7E, 0x31, 0x00, 0x01, 0x01 };

// An ID the instrument does not have is recorded as a failure as well as returning false.
// Otherwise a caller expecting a disabled profile would pass when the profile is missing.
bool instrumentProfileEnabled (const Conversation& c, const VirtualMidiCi::ProfileId& id)
{
    for (const auto& profile : c.instrument.getMidiCi().getProfiles())
        if (profile.id == id)
            return profile.enabled;

    ADD_FAILURE() << "no such profile";
    return false;
}

// Holds whichever side began the Discovery, so both tests share it. Call it once all messages are
// settled. The list of profile messages is compared as a whole, so an extra, missing or reordered
// one fails.
void expectNegotiatedAndProfilesAgreed (Conversation& c)
{
    const auto& conversation = c.instrument.getMidiCi().getConversation();
    EXPECT_EQ (conversation.toolMuid, (VirtualMidiCi::Muid { 0x04, 0x05, 0x06, 0x07 }));
    EXPECT_EQ (conversation.selectedProtocol, 1); // the tool's preference: MIDI 1.0
    EXPECT_TRUE (conversation.protocolEstablished);
    EXPECT_EQ (conversation.naksReceived, 0);

    // The tool reported its known enabled profile, turned off the one it
    // does not know and turned on its own disabled one, which the
    // instrument's report then enabled in the tool's table.
    EXPECT_EQ (conversation.profileMessagesFromTool,
               (std::vector<std::pair<uint8_t, VirtualMidiCi::ProfileId>> {
                   { 0x24, knownEnabled }, { 0x23, unknownToTheTool }, { 0x22, knownDisabled } }));
    EXPECT_FALSE (instrumentProfileEnabled (c, unknownToTheTool));
    EXPECT_TRUE (instrumentProfileEnabled (c, knownDisabled));
    EXPECT_EQ (c.responder.getProfiles()[1].state, CiProfileEntry::enabled);
    EXPECT_EQ (c.responder.getProfiles()[0].state, CiProfileEntry::enabled);
}
} // namespace

TEST (InstrumentConversation, TheToolsDiscoveryIsAnsweredAndTheNegotiationPlayedThrough)
{
    Conversation c;
    c.responder.armDiscovery();
    const int ticks = c.runTimer();

    // The whole negotiation is settled within the tick that sends the Discovery, so no ticks come
    // on top of the delay.
    EXPECT_EQ (ticks, MidiCiResponder::discoveryDelayTicks);
    ASSERT_FALSE (c.sentByTool.empty());
    // Byte 4 follows F0 7E 7F 0D and is the MIDI-CI message type; 0x70 is Discovery.
    EXPECT_EQ (c.sentByTool.front()[4], 0x70);
    EXPECT_EQ (c.log.outLines, std::vector<std::string> { "version  1.3.0-0" });
    expectNegotiatedAndProfilesAgreed (c);
}

TEST (InstrumentConversation, TheInstrumentsOwnDiscoveryAndProfileInquiryAreAnswered)
{
    Conversation c;
    c.instrument.getMidiCi().startDiscovery();
    c.settle();

    EXPECT_TRUE (c.log.outLines.empty()); // only the tool's own Discovery leads to the version line
    EXPECT_EQ (c.instrument.getMidiCi().getConversation().toolManufacturer,
               (std::array<uint8_t, 3> { 0x09, 0x00, 0x00 }));
    expectNegotiatedAndProfilesAgreed (c);

    // Asked after the negotiation, which has turned knownDisabled on. That is why it is expected
    // among the enabled profiles and the disabled list is empty.
    c.instrument.getMidiCi().startProfileInquiry();
    c.settle();
    const auto& conversation = c.instrument.getMidiCi().getConversation();
    EXPECT_EQ (conversation.toolEnabledProfiles,
               (std::vector<VirtualMidiCi::ProfileId> { knownEnabled, knownDisabled }));
    EXPECT_TRUE (conversation.toolDisabledProfiles.empty());
}

TEST (InstrumentConversation, AFullSizeImageArrivesByteForByte)
{
    Conversation c;
    c.tellInstrument (boardSizeQuery()); // the tool learns the variant, so the target
    ASSERT_EQ (c.stream.getStreamTarget(), c.instrument.getFirmwareTarget().getDevice());

    const auto image = randomImage (FirmwareStream::maxImageSize);
    c.stream.startFirmwareStream (image.data(), (uint32_t) image.size());
    // Delivers the opening exchange before the timer starts, so the ticks counted below are spent
    // on data packets and the final report alone.
    c.settle();
    const int ticks = c.runTimer();

    const auto& target = c.instrument.getFirmwareTarget();
    EXPECT_EQ (target.getUpdatesDone(), 1);
    EXPECT_EQ (target.getAnnouncedLength(), image.size());
    EXPECT_TRUE (target.getInstalledImage() == image) << "the installed image differs";
    EXPECT_EQ (c.stream.getOutcome(), FirmwareStream::Outcome::completed);
    EXPECT_EQ (c.log.outLines.back(), "Single board Done");

    // 33334 data packets, then one tick to report the update done.
    EXPECT_EQ (ticks, 33334 + 1);
    EXPECT_EQ (c.appendedText, std::string (80, '.'));
    // Sending the image to the first board fills just under a quarter of the progress range; step
    // 2 covers the rest.
    EXPECT_GE (c.replies.firmwareProgress, 0.245f); // what the update dialog waits for
    EXPECT_LT (c.replies.firmwareProgress, 0.25f);

    // Step 2: the instrument updates the other boards and reports dots.
    c.tellInstrument (legacyCommand (LEG_FIRMWARE_STEP_2));
    // No timer is run for step 2: the progress reports have all arrived by the time
    // tellInstrument() returns.
    EXPECT_GE (c.replies.firmwareProgress, 0.995f);
}

TEST (InstrumentConversation, EveryBoardReportsItsFirmwareVersion)
{
    Conversation c;
    c.tellInstrument (legacyCommand (LEG_FIRMWARE_STATUS));

    // A board that did not report still has an empty string here and fails the comparison.
    for (const auto& line : c.boardVersions)
        EXPECT_EQ (line, "v1.3.0_14Mar2024");

    EXPECT_EQ (c.log.inLines, std::vector<std::string> (4, "P:0 v:1.3.0 size 0 k Mar 14 2024"));

    // After an update each board says how many kilobytes it holds, a part
    // of one counting as one.
    for (const auto& [imageSize, line] :
         { std::pair<size_t, std::string> { 1024, "P:0 v:1.3.0 size 1 k Mar 14 2024" },
           std::pair<size_t, std::string> { 1025, "P:0 v:1.3.0 size 2 k Mar 14 2024" } })
    {
        SCOPED_TRACE (imageSize);
        // A new pair for each size, so no variant, progress or installed image carries over from
        // the previous one.
        Conversation updated;
        updated.tellInstrument (boardSizeQuery());
        const auto image = randomImage (imageSize);
        updated.stream.startFirmwareStream (image.data(), (uint32_t) image.size());
        updated.settle();
        updated.runTimer();
        ASSERT_EQ (updated.stream.getOutcome(), FirmwareStream::Outcome::completed);

        // Removes the lines logged before and during the update, so that front() is the first line
        // of the status reply.
        updated.log.inLines.clear();
        updated.tellInstrument (legacyCommand (LEG_FIRMWARE_STATUS));
        ASSERT_FALSE (updated.log.inLines.empty());
        EXPECT_EQ (updated.log.inLines.front(), line);
    }
}

TEST (InstrumentConversation, TheStreamEndsAsTheTargetMakesIt)
{
    // One row per fault: what the target does wrong, and how the stream, its slot, the target and
    // the log must look afterwards. The slot must be idle again in every row, also after an abort
    // or a timeout.
    struct Case
    {
        const char* name;
        VirtualFirmwareTarget::FaultPlan fault;
        FirmwareStream::Outcome outcome;
        uint8_t finalState;
        int updatesDone;
        const char* lastLine;
    };

    // In the fault plans the second value is the byte position at which the fault strikes, the
    // third the position to go back to and the fourth the pause in milliseconds.
    const std::vector<Case> table {
        { "no fault", {}, FirmwareStream::Outcome::completed, FirmwareStream::idle, 1, "Single board Done" },
        { "silent",
          { Fault::silent },
          FirmwareStream::Outcome::noResponse,
          FirmwareStream::idle,
          0,
          "UPDATE Canceled. No response" },
        { "abort",
          { Fault::abort, 6000 },
          FirmwareStream::Outcome::abortedByTarget,
          FirmwareStream::idle,
          0,
          "OTA update aborted by target" },
        { "set-position back to 3072",
          { Fault::setPosition, 6000, 3072 },
          FirmwareStream::Outcome::completed,
          FirmwareStream::idle,
          1,
          "Single board Done" },
        { "vanish",
          { Fault::vanish, 6000 },
          FirmwareStream::Outcome::noResponse,
          FirmwareStream::idle,
          0,
          "UPDATE Canceled. No response" },
        { "abort after the last packet",
          { Fault::abortAfterLastPacket },
          FirmwareStream::Outcome::abortedByTarget,
          FirmwareStream::idle,
          0,
          "OTA update aborted by target" },
        { "pause for 600 ms at byte 6000",
          { Fault::pauseStream, 6000, 0, 600.0 },
          FirmwareStream::Outcome::completed,
          FirmwareStream::idle,
          1,
          "Single board Done" },
    };

    // At 12 bytes a packet this takes 1667 packets, the last holding only 8 bytes, so a partly
    // filled packet is covered too. Byte 6000 is reached after 500 packets, well inside the
    // stream.
    const auto image = randomImage (20000);

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        Conversation t;
        t.tellInstrument (boardSizeQuery());
        // Must be set before the stream starts, since the silent target has to ignore the opening
        // message already.
        t.instrument.getFirmwareTarget().setFault (c.fault);
        t.stream.startFirmwareStream (image.data(), (uint32_t) image.size());
        t.settle();
        // For the silent and vanishing targets these ticks are what lets the stream run into its
        // timeout. The 600 ms pause must not trigger it.
        t.runTimer();

        EXPECT_EQ (t.stream.getOutcome(), c.outcome);
        EXPECT_EQ (t.stream.getSlot (t.stream.getStreamTarget()).state, c.finalState);
        EXPECT_EQ (t.instrument.getFirmwareTarget().getUpdatesDone(), c.updatesDone);
        EXPECT_EQ (t.log.outLines.back(), c.lastLine);

        if (c.updatesDone == 1)
            EXPECT_TRUE (t.instrument.getFirmwareTarget().getInstalledImage() == image);
    }
}

// Paused, the stream sends nothing until the instrument opens it again, and
// then goes on one packet a tick from where it stopped.
TEST (InstrumentConversation, APausedStreamWaitsThenGoesOnWhereItStopped)
{
    Conversation t;
    t.tellInstrument (boardSizeQuery());
    // 1200 bytes are 100 packets of 12, half of the image, and 600 ms are 600 ticks.
    t.instrument.getFirmwareTarget().setFault ({ Fault::pauseStream, 1200, 0, 600.0 });
    const auto image = randomImage (2400);
    t.stream.startFirmwareStream (image.data(), (uint32_t) image.size());
    t.settle();

    std::vector<size_t> packetsPerTick;

    // Written out instead of calling runTimer() because the messages of each tick are counted. No
    // Discovery is armed here, so the responder needs no ticks.
    while (t.stream.isActive() || t.instrument.millisecondsUntilNextEvent() >= 0.0)
    {
        const auto before = t.sentByTool.size();
        t.stream.firmwareStreamTick();
        t.instrument.advanceClock (1.0);
        t.settle();
        packetsPerTick.push_back (t.sentByTool.size() - before);
    }

    // 100 packets on 100 ticks before and after a pause of 600 ticks.
    ASSERT_EQ (packetsPerTick.size(), 100u + 600u + 100u + 1u);
    // The size was asserted first because these offsets would run past the end of a shorter
    // vector. Counting the value 1 means exactly one message in a tick; a tick with two would not
    // count.
    EXPECT_EQ (std::count (packetsPerTick.begin(), packetsPerTick.begin() + 100, 1u), 100);
    EXPECT_EQ (std::count (packetsPerTick.begin() + 100, packetsPerTick.begin() + 699, 0u), 599);
    // From 699 to the end are 801 - 699 = 102 ticks, of which exactly 100 must send one packet.
    // The other two leave room for the tick in which the pause ends and the one that reports
    // completion.
    EXPECT_EQ (std::count (packetsPerTick.begin() + 699, packetsPerTick.end(), 1u), 100);
    EXPECT_EQ (t.stream.getOutcome(), FirmwareStream::Outcome::completed);
    EXPECT_TRUE (t.instrument.getFirmwareTarget().getInstalledImage() == image);
}
