/*
 * Checks how the simulated instrument handles firmware traffic: the short legacy requests, the
 * MIDI-CI discovery and the opening of update streams. Each test builds its own
 * InstrumentUnderTest, which feeds a request in and returns what the send callback recorded before
 * receive() came back. Stream packets are packed into plain UMP frames on the way in, and
 * sx8CommandOf() unpacks the command on the way out. Order matters in the stream test, where an
 * opening is confirmed only once deepChill has been sent.
 */
#include "protocol/MessageCatalogue.h"
#include "sim/instrument/VirtualInstrument.h"

#include "core/ProtocolCollectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

struct InstrumentUnderTest
{
    // Declared before the instrument so that it is constructed first and destroyed last, as the
    // callback writes to it.
    std::vector<Bytes> sent;
    VirtualInstrument instrument;

    // The callback holds this object's address, so a copied or moved InstrumentUnderTest would go
    // on recording into the original.
    explicit InstrumentUnderTest (BoardLayout layout = {})
        : instrument ([this] (const uint8_t* data, size_t size) { sent.emplace_back (data, data + size); }, layout)
    {
    }

    std::vector<Bytes> exchange (const Bytes& request)
    {
        sent.clear();
        instrument.receive (request.data(), request.size());
        // Holds the whole answer only because the instrument calls back from within receive();
        // nothing here waits for a later reply.
        return sent;
    }

    std::vector<Bytes> exchange (const UmpPacket& packet)
    {
        uint8_t frame[maxUmpFrameSize];
        const auto size = packUmpFrame (packet, umpKindPlain, frame);
        return exchange (Bytes (frame, frame + size));
    }
};

/** The SX8 command the instrument sent in a frame, or -1. */
int sx8CommandOf (const Bytes& frame)
{
    if (frame.size() != maxUmpFrameSize || frame[2] != umpKindPlain)
        return -1;

    // Each word takes five bytes, one for the top bits and four of seven bits, so the second word
    // starts at 3 + 5 = 8.
    return readSx8Fields (UmpPacket { { unpackUmpWord (&frame[3]), unpackUmpWord (&frame[8]) } }).command;
}

const Bytes deepChill { 0xF0, 0x09, 0x00, 0x0C, 0xF7 };
const Bytes firmwareStatus { 0xF0, 0x09, 0x00, 0x26, 0xF7 };
const Bytes firmwareStep2 { 0xF0, 0x09, 0x00, 0x27, 0xF7 };
} // namespace

TEST (VirtualInstrumentFirmware, AnswersTheFirmwareRequestsWithTheseBytes)
{
    InstrumentUnderTest oneBoard;
    EXPECT_EQ (oneBoard.exchange (deepChill), std::vector<Bytes> { deepChill });
    EXPECT_EQ (oneBoard.exchange (firmwareStatus),
               std::vector<Bytes> { versionTextReply ("P:0 v:1.3.0 size 0 k Mar 14 2024") });
    EXPECT_EQ (oneBoard.exchange (firmwareStep2), std::vector<Bytes> (93, versionTextReply (".")));

    // One text per board fitted.
    InstrumentUnderTest twoBoards (BoardLayout { { 36, 0, 37, 0 }, 3 });
    twoBoards.instrument.getFirmwareTarget().setFirmwareVersion ("2.0.1", "Jan 05 2025");
    // Two of the four key counts, 36 and 37, are not zero, hence two texts.
    EXPECT_EQ (twoBoards.exchange (firmwareStatus),
               std::vector<Bytes> (2, versionTextReply ("P:0 v:2.0.1 size 0 k Jan 05 2025")));
    EXPECT_EQ (twoBoards.instrument.getFirmwareTarget().getDevice(), 9);

    // With a payload these are not the firmware requests.
    EXPECT_TRUE (oneBoard.exchange ({ 0xF0, 0x09, 0x00, 0x26, 0x00, 0xF7 }).empty());
}

TEST (VirtualInstrumentFirmware, AnswersTheToolsDiscoveryAsTheMakersDevice)
{
    InstrumentUnderTest t;
    const Bytes discovery { 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x04, 0x05, 0x06, 0x07, 0x7F,
                            0x7F, 0x7F, 0x7F, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0x00, 0x0E, 0x00, 0x10, 0x00, 0x00, 0xF7 };
    const Bytes reply { 0xF0, 0x7E, 0x7F, 0x0D, 0x71, 0x01, 0x11, 0x22, 0x33, 0x44, 0x04, 0x05, 0x06, 0x07, 0x09, 0x00,
                        0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x06, 0x00, 0x02, 0x00, 0x00, 0xF7 };
    EXPECT_EQ (t.exchange (discovery), std::vector<Bytes> { reply });

    // Its own Discovery, to every device, names it the same way, software
    // revision included.
    Bytes ownDiscovery = reply;
    ownDiscovery[4] = 0x70;
    // Bytes 10 to 13 are the destination, here everyone; the source in bytes 6 to 9 stays the
    // instrument's own.
    std::fill (ownDiscovery.begin() + 10, ownDiscovery.begin() + 14, (uint8_t) 0x7F);
    t.sent.clear();
    t.instrument.getMidiCi().startDiscovery();
    EXPECT_EQ (t.sent, std::vector<Bytes> { ownDiscovery });

    // Not for it: nothing.
    Bytes elsewhere = discovery;
    elsewhere[10] = 0x01;
    EXPECT_TRUE (t.exchange (elsewhere).empty());
}

TEST (VirtualInstrumentFirmware, OpensStreamsOnlyInReceiveModeAndForItsOwnDevice)
{
    InstrumentUnderTest t; // variant 1: device 7
    const auto openSend = sx8CommandPacket (7, SX8_OTA_OPEN_SEND_STREAM, 7, 1, 0x02000000, 24);
    const auto openReply = sx8CommandPacket (7, SX8_OTA_OPEN_REPLY_STREAM, 7, 1, 0x02000000, 24);

    EXPECT_TRUE (t.exchange (openSend).empty());
    t.exchange (deepChill);
    EXPECT_TRUE (t.exchange (sx8CommandPacket (9, SX8_OTA_OPEN_SEND_STREAM, 9, 1, 0x02000000, 24)).empty());

    auto confirmations = t.exchange (openSend);
    ASSERT_EQ (confirmations.size(), 1u);
    EXPECT_EQ (sx8CommandOf (confirmations[0]), SX8_OTA_SEND_STREAM_OPENED);
    confirmations = t.exchange (openReply);
    ASSERT_EQ (confirmations.size(), 1u);
    EXPECT_EQ (sx8CommandOf (confirmations[0]), SX8_OTA_REPLY_STREAM_OPENED);

    // 24 bytes announced, 12 sent in the end packet: the length is wrong.
    UmpPacket end;
    // 5 is the 128-bit data type, 3 marks the end, and D counts 13 bytes including the stream id
    // 07, which leaves 12 of data.
    end.words[0] = 0x503D0710;
    const auto answer = t.exchange (end);
    ASSERT_EQ (answer.size(), 1u);
    EXPECT_EQ (sx8CommandOf (answer[0]), SX8_OTA_REPLY_WRITE_ABORT);
    EXPECT_EQ (t.instrument.getFirmwareTarget().getUpdatesDone(), 0);
    // The abort also ends receive mode, so another stream would need a new deepChill.
    EXPECT_FALSE (t.instrument.getFirmwareTarget().isReceiving());
}
