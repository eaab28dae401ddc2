#include "protocol/KeyCalibrationData.h"
#include "protocol/UmpTransport.h"

namespace
{
/** Feeds key reports on to the calibration data, as the tool does. */
class FuzzFrameHandler : public UmpFrameHandler
{
public:
    KeyCalibrationData calibration;
    uint32_t checksum = 0;

    void handleKeyReport (int note, uint32_t value) override
    {
        calibration.singleNoteMode = (uint8_t) (value & 1);
        calibration.singleNoteWaiting = (uint8_t) ((value >> 1) & 1);
        checksum += applyKeyReport (calibration, note, value) ? 1u : 0u;
    }

    void handleSx8Packet (const UmpPacket& packet) override { checksum += packet.words[3]; }
    void handleParameterReport (const UmpPacket& packet) override { checksum += packet.words[3]; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzFrameHandler handler;
    decodeUmpFrame (data, size, handler);
    return 0;
}
