/*
 * Translates between the fields of InstrumentSettings and their two forms on the wire, the 7-bit
 * legacy value and the 32-bit parameter word. Each form has a reading function that gives nothing
 * for a code or address it does not handle, and a storing function that checks first and returns
 * false with the settings untouched. Parameter words are mostly kept as they came, through one
 * table from address to field; the sustain pedal mode, the pressure resolution and the reported
 * step number are converted separately. The after-pressure resolution is a single field reachable
 * through both forms.
 */
#include "sim/instrument/SettingEncoding.h"

#include "protocol/MessageCatalogue.h"

#include <cmath>

namespace
{
// With the offset of 103, these limits are the value bytes 87 and 119.
constexpr int lowestSensitivity = -16;
constexpr int highestSensitivity = 16;
// The middle-C references the tool can choose: C1 (36) to B5 (95).
constexpr int lowestMiddleCReference = 36;
constexpr int highestMiddleCReference = 95;
constexpr int channelCount = 16;

/** 7-bit values travel MSB-justified in a value word. */
constexpr int sevenBitShift = 25;

/** The sustain pedal mode is reported in bits 15..8 of the tool's
        16-bit value, that is bits 31..24 of the word. */
constexpr int sustainModeShift = 24;

/** The step number is set as a 7-bit value (steps << 25) but reported as
    steps x 655.3 in the upper 16 bits, the scale the tool reads it in. */
constexpr double stepNumberReportScale = 655.3;

// 16 steps are set as 0x20000000; 16 x 655.3 rounds to 10485, or 0x28F5, so the report is
// 0x28F50000.
uint32_t stepNumberReportWord (uint32_t setWord)
{
    const auto steps = setWord >> sevenBitShift;
    return (uint32_t) std::lround (steps * stepNumberReportScale) << 16;
}

/** Value words kept as they were set, by address. */
uint32_t InstrumentSettings::*storedWordField (uint32_t address)
{
    // A pointer to member lets reading and storing share this one table. Null covers unknown
    // addresses as well as the sustain pedal mode and the pressure resolution, which the callers
    // handle themselves.
    switch (address)
    {
        case PARAM_STEP_NUMBER:
            return &InstrumentSettings::stepNumber;
        case PARAM_REPORTED_4140:
            return &InstrumentSettings::reported4140;
        case PARAM_VELOCITY_MIN:
            return &InstrumentSettings::velocityMinimum;
        case PARAM_SOFT_LEVEL:
            return &InstrumentSettings::softLevel;
        case PARAM_HARD_LEVEL:
            return &InstrumentSettings::hardLevel;
        case PARAM_NOTE_ON_POSITION:
            return &InstrumentSettings::noteOnPosition;
        case PARAM_NOTE_OFF_POSITION:
            return &InstrumentSettings::noteOffPosition;
        case PARAM_SHARP_ADJUST:
            return &InstrumentSettings::sharpAdjust;
        case PARAM_PRESSURE_SHARP_OFFSET:
            return &InstrumentSettings::pressureSharpOffset;
        case PARAM_REPORTED_F940:
            return &InstrumentSettings::reportedF940;
        case PARAM_KEY_CALIBRATION_MODE:
            return &InstrumentSettings::keyCalibrationMode;
        default:
            return nullptr;
    }
}

// The sustain pedal mode counts as reported only because it is set through the front pedal's
// LEG_PEDAL_CONFIG record instead.
bool isReportedOnly (uint32_t address)
{
    return address == PARAM_REPORTED_4140 || address == PARAM_REPORTED_F940 || address == PARAM_SUSTAIN_PEDAL_MODE;
}
} // namespace

std::optional<uint8_t> legacyValueOf (const InstrumentSettings& settings, uint8_t code)
{
    switch (code)
    {
        case LEG_VELOCITY:
            return (uint8_t) (settings.velocitySensitivity + velocitySensitivityOffset);
        case LEG_AFTERTOUCH_GAIN:
            return settings.afterPressureGain;
        case LEG_AFTER_PRESSURE_RESOLUTION:
            return settings.afterPressureResolution;
        case LEG_EXPO_VEL_SHAPE:
            return settings.velocityCurveShape;
        case LEG_TRANSPOSE:
            return settings.middleCReference;
        case LEG_MIDI_CHANNEL:
            return settings.midiChannel;
        default:
            return std::nullopt;
    }
}

bool storeLegacyValue (InstrumentSettings& settings, uint8_t code, uint8_t value)
{
    // Keeps the 7-bit fields within 0..127, so they can go back out as SysEx data bytes unchanged.
    if (value > 0x7F)
        return false;

    switch (code)
    {
        case LEG_VELOCITY:
        {
            // Worked out as int, so a byte below the offset turns negative and fails the range
            // check instead of wrapping: 0 gives -103.
            const int sensitivity = value - velocitySensitivityOffset;

            if (sensitivity < lowestSensitivity || sensitivity > highestSensitivity)
                return false;

            settings.velocitySensitivity = sensitivity;
            return true;
        }

        case LEG_AFTERTOUCH_GAIN:
            settings.afterPressureGain = value;
            return true;
        case LEG_AFTER_PRESSURE_RESOLUTION:
            settings.afterPressureResolution = value;
            return true;
        case LEG_EXPO_VEL_SHAPE:
            settings.velocityCurveShape = value;
            return true;

        case LEG_TRANSPOSE:
            if (value < lowestMiddleCReference || value > highestMiddleCReference)
                return false;

            settings.middleCReference = value;
            return true;

        case LEG_MIDI_CHANNEL:
            // Channels are 0..15 here, which lets the sender OR the value into the low four bits
            // of a status byte.
            if (value >= channelCount)
                return false;

            settings.midiChannel = value;
            return true;

        default:
            return false;
    }
}

std::optional<uint32_t> parameterWordOf (const InstrumentSettings& settings, uint32_t address)
{
    // Smooth mode, 2, gives 0x02000000; the tool's upper half is then 0x0200, with the mode in its
    // high byte.
    if (address == PARAM_SUSTAIN_PEDAL_MODE)
        return (uint32_t) settings.pedals[frontPedal].mode << sustainModeShift;

    if (address == PARAM_PRESSURE_RESOLUTION)
        return (uint32_t) settings.afterPressureResolution << sevenBitShift;

    // Must come before the table lookup, which also knows this address and would return the word
    // in the scale it was set with.
    if (address == PARAM_STEP_NUMBER)
        return stepNumberReportWord (settings.stepNumber);

    if (auto field = storedWordField (address))
        return settings.*field;

    return std::nullopt;
}

bool storeParameterWord (InstrumentSettings& settings, uint32_t address, uint32_t word)
{
    // Must come before the table lookup, since the table holds fields for two of these addresses
    // and they would be overwritten.
    if (isReportedOnly (address))
        return false;

    if (address == PARAM_PRESSURE_RESOLUTION)
    {
        // Drops the lower 25 bits: 0x04000000 stores 2.
        settings.afterPressureResolution = (uint8_t) (word >> sevenBitShift);
        return true;
    }

    if (auto field = storedWordField (address))
    {
        settings.*field = word;
        return true;
    }

    return false;
}
