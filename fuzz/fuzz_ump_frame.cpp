#include "FuzzCheck.h"

#include "protocol/UmpTransport.h"
#include "session/KeyCalibrationData.h"

#include <cstring>

namespace
{
/** Feeds key reports on to the calibration data, as the tool does, and
    keeps the one packet a frame carries. */
class FuzzFrameHandler : public UmpFrameHandler
{
public:
    KeyCalibrationData calibration;
    int calls = 0;
    int type = -1;
    UmpPacket packet;

    void handleKeyReport (int note, uint32_t value) override
    {
        // Only the 7-bit fields of the frame carry data.
        FUZZ_CHECK (note >= 0 && note <= 0x7F);
        FUZZ_CHECK ((value & ~0x007F7F7Fu) == 0);

        calibration.singleNoteMode = (uint8_t) (value & 1);
        calibration.singleNoteWaiting = (uint8_t) ((value >> 1) & 1);
        applyKeyReport (calibration, note, value);
        record (4, {});
    }

    void handleSx8Packet (const UmpPacket& p) override { record (5, p); }
    void handleParameterReport (const UmpPacket& p) override { record (0xD, p); }

private:
    void record (int packetType, const UmpPacket& p)
    {
        ++calls;
        type = packetType;
        packet = p;
    }
};

bool samePacket (const UmpPacket& a, const UmpPacket& b)
{
    return std::memcmp (a.words, b.words, sizeof (a.words)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzFrameHandler handler;
    const int words = decodeUmpFrame (data, size, handler);

    FUZZ_CHECK (handler.calls <= 1);

    if (words == 0)
    {
        FUZZ_CHECK (handler.calls == 0);
        return 0;
    }

    FUZZ_CHECK (words >= 1 && words <= 4);
    FUZZ_CHECK (size >= 2 + 5 * (size_t) words);

    if (handler.calls == 0 || handler.type == 4)
        return 0;

    // The packet handed on has the size of its type, and packing it again
    // gives the frame's bytes with the unused bits cleared.
    FUZZ_CHECK ((int) (handler.packet.words[0] >> 28) == handler.type);
    FUZZ_CHECK (umpWordCount (handler.packet) == words);

    uint8_t frame[maxUmpFrameSize];
    const size_t length = packUmpFrame (handler.packet, umpKindPlain, frame);
    FUZZ_CHECK (length == 5 * (size_t) words + 4);
    FUZZ_CHECK (frame[0] == 0xF0 && frame[length - 1] == 0xF7);

    for (size_t i = 0; i < 5 * (size_t) words; ++i)
    {
        const uint8_t mask = i % 5 == 0 ? 0x0F : 0x7F;
        FUZZ_CHECK (frame[3 + i] == (data[2 + i] & mask));
    }

    FuzzFrameHandler again;
    FUZZ_CHECK (decodeUmpFrame (frame + 1, length - 1, again) == words);
    FUZZ_CHECK (again.calls == 1 && samePacket (again.packet, handler.packet));
    return 0;
}
