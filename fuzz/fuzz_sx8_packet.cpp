#include "FuzzSinks.h"
#include "protocol/FirmwareStream.h"

#include <cstring>

namespace
{
class NullSender : public MidiSender
{
public:
    size_t bytes = 0;
    void sendRawMessage (const uint8_t*, size_t length) override { bytes += length; }
};

class NullHost : public FirmwareStream::Host
{
public:
    size_t calls = 0;
    void appendOutActivityText (const juce::String&) override { ++calls; }
    void handleStatusReply (const UmpPacket&) override { ++calls; }
};
} // namespace

// One stream is started with a small image, then the input is read as
// packets of four words, each followed by a tick, so replies such as
// set-position, abort and update done meet a running stream.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    NullSender sender;
    FuzzSink log;
    LegacyReplyState replies;
    NullHost host;
    FirmwareStream stream (sender, log, replies, host);

    replies.boardVariant = data[0] % 5;
    const uint8_t image[37] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    stream.startFirmwareStream (image, 1u + data[1] % (uint32_t) sizeof (image));
    data += 2;
    size -= 2;

    while (size >= sizeof (UmpPacket::words))
    {
        UmpPacket packet;
        std::memcpy (packet.words, data, sizeof (packet.words));
        stream.handleSx8Packet (packet);
        stream.firmwareStreamTick();
        data += sizeof (packet.words);
        size -= sizeof (packet.words);
    }

    for (int i = 0; i < 10 && stream.isActive(); ++i)
        stream.firmwareStreamTick();

    return 0;
}
