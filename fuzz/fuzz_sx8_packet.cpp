#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/FirmwareStream.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/ParameterReports.h"

#include <cstring>
#include <vector>

namespace
{
/** Takes back the SysEx8 packet of a frame the stream sent. */
class PacketCatcher : public UmpFrameHandler
{
public:
    int packets = 0;
    UmpPacket packet;

    void handleKeyReport (int, uint32_t) override { FUZZ_CHECK (false); }
    void handleParameterReport (const UmpPacket&) override { FUZZ_CHECK (false); }
    void handleSx8Packet (const UmpPacket& p) override
    {
        ++packets;
        packet = p;
    }
};

/** Checks every message the stream sends: the deep-chill command once, then
    whole SysEx8 frames of kind 0x21 that decode back to what was packed. */
class CheckingSender : public MidiSender
{
public:
    int messages = 0;
    int packetsSent = 0;
    bool endPacketSent = false;
    UmpPacket lastPacket;

    void sendRawMessage (const uint8_t* bytes, size_t length) override
    {
        if (messages++ == 0)
        {
            FUZZ_CHECK (length == 5 && std::memcmp (bytes, "\xF0\x09\x00\x0C\xF7", 5) == 0);
            return;
        }

        FUZZ_CHECK (length == 24 && bytes[0] == 0xF0 && bytes[1] == 0x09 && bytes[2] == umpKindPlain &&
                    bytes[length - 1] == 0xF7);

        for (size_t i = 1; i + 1 < length; ++i)
            FUZZ_CHECK (bytes[i] < 0x80);

        PacketCatcher catcher;
        FUZZ_CHECK (decodeUmpFrame (bytes + 1, length - 1, catcher) == 4 && catcher.packets == 1);

        uint8_t again[maxUmpFrameSize];
        FUZZ_CHECK (packUmpFrame (catcher.packet, umpKindPlain, again) == length &&
                    std::memcmp (again, bytes, length) == 0);

        lastPacket = catcher.packet;
        endPacketSent = endPacketSent || readSx8Fields (lastPacket).status == sx8StatusEnd;
        ++packetsSent;
    }
};

/** Status replies go to the parameter handler, as in the tool. */
class ForwardingHost : public FirmwareStream::Host
{
public:
    FuzzSink& log;
    uint8_t variant = 0;

    explicit ForwardingHost (FuzzSink& l) : log (l) {}

    void appendOutActivityText (const juce::String& text) override { FUZZ_CHECK (text == "."); }
    void handleStatusReply (const UmpPacket& packet) override { handleParameterReport (packet, true, log, log); }
    uint8_t boardVariant() const override { return variant; }
};

uint8_t imageByte (uint32_t position)
{
    return (uint8_t) (position * 31u + 7u);
}

/** Image bytes from position on, four to a word, little-endian; zeros past
    the end. */
uint32_t expectedWord (uint32_t position, uint32_t length)
{
    uint32_t word = 0;

    for (uint32_t i = 0; i < 4; ++i)
        if ((uint64_t) position + i < length)
            word |= (uint32_t) imageByte (position + i) << (8 * i);

    return word;
}

void checkSlots (const FirmwareStream& stream, const LegacyReplyState& replies)
{
    for (int i = 0; i < FirmwareStream::slotCount; ++i)
    {
        const auto& slot = stream.getSlot (i);
        FUZZ_CHECK (slot.state == FirmwareStream::idle || slot.state == FirmwareStream::sending ||
                    slot.state == FirmwareStream::waitingForConfirmation || slot.state == FirmwareStream::done ||
                    slot.state == FirmwareStream::waitingForStreams);
        FUZZ_CHECK (slot.sendOpen <= 1 && slot.replyOpen <= 1);
    }

    // One board fills at most its quarter of the bar.
    FUZZ_CHECK (replies.firmwareProgress >= 0.0f && replies.firmwareProgress <= FirmwareStream::boardShare);
}

/** One tick; a data packet it sends carries the image from the position the
    slot stood at, and its count says how many of its bytes are image. */
void tick (FirmwareStream& stream, CheckingSender& sender, const LegacyReplyState& replies)
{
    const int target = stream.getStreamTarget();
    const auto before = stream.getSlot (target);
    const int sentBefore = sender.packetsSent;

    stream.firmwareStreamTick();
    checkSlots (stream, replies);

    if (sender.packetsSent == sentBefore)
        return;

    FUZZ_CHECK (sender.packetsSent == sentBefore + 1);
    FUZZ_CHECK (before.state == FirmwareStream::sending && before.sendOpen == 1 && before.replyOpen == 1);

    const auto fields = readSx8Fields (sender.lastPacket);
    FUZZ_CHECK (fields.stream == target && fields.dataByte1 == SX8_OTA_WRITE);

    for (uint32_t w = 0; w < 3; ++w)
        FUZZ_CHECK (sender.lastPacket.words[w + 1] == expectedWord (before.position + 4 * w, before.length));

    const uint32_t count = (sender.lastPacket.words[0] >> 16) & 0x0F;

    if (fields.status == sx8StatusContinue)
        FUZZ_CHECK (count == 13 && before.position + 12 < before.length);
    else
        FUZZ_CHECK (fields.status == sx8StatusEnd && count >= 1 && count <= 13 &&
                    count == 1 + (before.position < before.length ? before.length - before.position : 0));
}
} // namespace

// The first three bytes choose the board variant and the image length. The
// rest is read as packets of four words, each followed by a tick, so that
// replies such as set-position, abort and update done meet a running stream;
// a few more ticks let what they started go on.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;

    CheckingSender sender;
    FuzzSink log;
    LegacyReplyState replies;
    ForwardingHost host (log);
    FirmwareStream stream (sender, log, replies, host);

    host.variant = data[0] % 5;
    const uint32_t length = 1u + (uint32_t) (data[1] | data[2] << 8) % 1024u;
    std::vector<uint8_t> image (length);

    for (uint32_t i = 0; i < length; ++i)
        image[i] = imageByte (i);

    stream.startFirmwareStream (image.data(), length);
    FUZZ_CHECK (sender.packetsSent == 2);
    data += 3;
    size -= 3;

    while (size >= sizeof (UmpPacket::words))
    {
        UmpPacket packet;
        std::memcpy (packet.words, data, sizeof (packet.words));
        stream.handleSx8Packet (packet);
        checkSlots (stream, replies);
        tick (stream, sender, replies);
        data += sizeof (packet.words);
        size -= sizeof (packet.words);
    }

    for (int i = 0; i < 100 && stream.isActive(); ++i)
        tick (stream, sender, replies);

    // Done only after the whole image went, whatever the target said.
    FUZZ_CHECK (stream.getOutcome() != FirmwareStream::Outcome::completed || sender.endPacketSent);
    return 0;
}
