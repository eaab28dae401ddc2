#include "protocol/ParameterReports.h"

#include "protocol/MessageCatalogue.h"

namespace
{
constexpr uint32_t registeredBankMask = 0xFFFF0000;
constexpr uint32_t registeredBank = 0x40200000;

// Positions travel as 0..65530 for 0..100 %.
float position (uint32_t value)
{
    return (float) (value / 655.3);
}

/** Stores a registered-controller report; returns whether it is logged. */
bool storeRegisteredReport (uint32_t address, uint32_t value, ParameterReports& reports)
{
    switch (address)
    {
        case PARAM_STEP_NUMBER:
            reports.reportedStepNumber = position (value);
            return true;
        case PARAM_VELOCITY_MIN:
            reports.reportedVelocityMin = (float) (value / 512.0);
            return true;
        case PARAM_SOFT_LEVEL:
            reports.reportedSoftLevel = (float) (value / 4096.0);
            return true;
        case PARAM_HARD_LEVEL:
            reports.reportedHardLevel = (float) (value / 4096.0);
            return true;
        case PARAM_NOTE_ON_POSITION:
            reports.reportedNoteOnPosition = position (value);
            return true;
        case PARAM_NOTE_OFF_POSITION:
            reports.reportedNoteOffPosition = position (value);
            return true;
        default:
            return false; // PARAM_REPORTED_4140 and the rest of the bank
    }
}

/** Handles an assignable-controller (or unknown) report; returns whether it is logged. */
bool handleOtherReport (uint32_t address, uint32_t value, ParameterReports& reports, SettingControls& controls)
{
    switch (address)
    {
        case PARAM_SUSTAIN_PEDAL_MODE:
        {
            // Values above 1024 carry the mode four bits higher up.
            const uint32_t mode = value <= 1024 ? value >> 8 : value >> 12;

            if (mode != 1 && mode != 2) // 1 on/off, 2 smooth
                return false;

            controls.selectSustainMode ((int) mode, Notify::async);
            return true;
        }

        case PARAM_PRESSURE_RESOLUTION:
            reports.reportedPressureResolution = (int32_t) (value >> 9);
            return true;

        case PARAM_PRESSURE_SHARP_OFFSET:
            if ((value >> 8) == 0)
            {
                reports.reportedBlackKeyOffset = 0;
                return false;
            }

            reports.reportedBlackKeyOffset = (int32_t) (value >> 9) - 64;
            return true;

        default:
            return true; // PARAM_SHARP_ADJUST, PARAM_REPORTED_F940 and unknown addresses
    }
}
} // namespace

void handleParameterReport (const UmpPacket& packet, ParameterReports& reports, bool showControllers, ActivityLog& log,
                            SettingControls& controls)
{
    const uint32_t address = packet.words[2];
    const uint32_t value = packet.words[3] >> 16;

    const bool logged = (address & registeredBankMask) == registeredBank
                            ? storeRegisteredReport (address, value, reports)
                            : handleOtherReport (address, value, reports, controls);

    if (logged && showControllers)
        log.postInActivityLine (
            juce::String::formatted ("Controller #%4x: %04x", (unsigned) (address & 0xFFFF), (unsigned) value));
}
