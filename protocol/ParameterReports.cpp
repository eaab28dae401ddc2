/*
 * Turns one parameter report packet into a setting value for the InstrumentReports object and,
 * optionally, a line in the activity log. The upper half of the address picks one of two handlers,
 * and each matches the full address and scales the raw 16-bit value. A handler's return value
 * decides only about logging, so a setting can be reported without a log line and an address can
 * be logged without reporting a setting.
 */
#include "protocol/ParameterReports.h"

#include "protocol/MessageCatalogue.h"

namespace
{
constexpr uint32_t registeredBankMask = 0xFFFF0000;
constexpr uint32_t registeredBank = 0x40200000;

// Positions travel as 0..65530 for 0..100 %. The values are kept in single
// precision, as the instrument computes them.
double position (uint32_t value)
{
    // There is no clamp: 32765 gives 50, and raw values above 65530 come out slightly over 100.
    return (float) (value / 655.3);
}

double scaled (uint32_t value, double divisor)
{
    return (float) (value / divisor);
}

/** Reports a registered-controller value; returns whether it is logged. */
bool handleRegisteredReport (uint32_t address, uint32_t value, InstrumentReports& reports)
{
    switch (address)
    {
        case PARAM_STEP_NUMBER:
            reports.settingReported (Setting::stepNumber, position (value));
            return true;
        case PARAM_VELOCITY_MIN:
            reports.settingReported (Setting::velocityMin, scaled (value, 512.0));
            return true;
        case PARAM_SOFT_LEVEL:
            reports.settingReported (Setting::softLevel, scaled (value, 4096.0));
            return true;
        case PARAM_HARD_LEVEL:
            reports.settingReported (Setting::hardLevel, scaled (value, 4096.0));
            return true;
        case PARAM_NOTE_ON_POSITION:
            reports.settingReported (Setting::noteOnPosition, position (value));
            return true;
        case PARAM_NOTE_OFF_POSITION:
            reports.settingReported (Setting::noteOffPosition, position (value));
            return true;
        default:
            return false; // PARAM_REPORTED_4140 and the rest of the bank
    }
}

/** Handles an assignable-controller (or unknown) report; returns whether it is logged. */
bool handleOtherReport (uint32_t address, uint32_t value, InstrumentReports& reports)
{
    switch (address)
    {
        case PARAM_SUSTAIN_PEDAL_MODE:
        {
            // Values above 1024 carry the mode four bits higher up.
            const uint32_t mode = value <= 1024 ? value >> 8 : value >> 12;

            if (mode != 1 && mode != 2) // 1 on/off, 2 smooth
                return false;

            reports.settingReported (Setting::sustainMode, mode);
            return true;
        }

        case PARAM_PRESSURE_RESOLUTION:
            reports.settingReported (Setting::pressureResolution, (int) (value >> 9));
            return true;

        case PARAM_PRESSURE_SHARP_OFFSET:
            // Values below 256 mean offset 0; without this branch the formula below would turn
            // them into -64.
            if ((value >> 8) == 0)
            {
                reports.settingReported (Setting::blackKeyOffset, 0);
                return false;
            }

            // The top seven bits are centred on 64: 0x8000 gives 0, 0x0100 gives -64 and 0xFFFF
            // gives 63.
            reports.settingReported (Setting::blackKeyOffset, (int) (value >> 9) - 64);
            return true;

        default:
            return true; // PARAM_SHARP_ADJUST, PARAM_REPORTED_F940 and unknown addresses
    }
}
} // namespace

void handleParameterReport (const UmpPacket& packet, bool showControllers, ActivityLog& log, InstrumentReports& reports)
{
    const uint32_t address = packet.words[2];
    const uint32_t value = packet.words[3] >> 16;

    const bool logged = (address & registeredBankMask) == registeredBank
                            ? handleRegisteredReport (address, value, reports)
                            : handleOtherReport (address, value, reports);

    // The setting has already been reported here, so hiding controllers silences only the log.
    if (logged && showControllers)
        log.postInActivityLine (
            juce::String::formatted ("Controller #%4x: %04x", (unsigned) (address & 0xFFFF), (unsigned) value));
}
