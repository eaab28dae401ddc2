/*
 * Supplies the values a factory restore puts back and compares two sets of settings field by
 * field. Both comparisons turn their operands into tuples of references and let the tuples
 * compare, with the pedal array going through the pedal comparison in turn. A field added to
 * either struct must also go into its asTuple overload, or two sets that differ just there count
 * as equal.
 */
#include "sim/instrument/InstrumentSettings.h"

#include <tuple>

namespace
{
/** A 7-bit value as a MSB-justified value word. */
constexpr uint32_t sevenBitWord (uint32_t value)
{
    // The value fills bits 31..25, so 1 becomes 0x02000000; a value above 127 would lose its upper
    // bits.
    return value << 25;
}

// field4, flags and channel keep their zero defaults, so a pedal made here is not inverted and
// sends on channel 0.
PedalSettings pedal (uint8_t mode, uint8_t controller)
{
    PedalSettings settings;
    settings.mode = mode;
    settings.hysteresis = 4;
    settings.controller = controller;
    settings.field5 = 127;
    return settings;
}

// The tuple holds references into p, so it must not outlive the object it was made from.
auto asTuple (const PedalSettings& p)
{
    return std::tie (p.mode, p.hysteresis, p.controller, p.field4, p.field5, p.flags, p.channel);
}

auto asTuple (const InstrumentSettings& s)
{
    return std::tie (s.velocitySensitivity, s.afterPressureGain, s.afterPressureResolution, s.velocityCurveShape,
                     s.keySplitNote, s.middleCReference, s.midiChannel, s.fourteenBitResolution,
                     s.controllerTransmission, s.pedals, s.stepNumber, s.reported4140, s.velocityMinimum, s.softLevel,
                     s.hardLevel, s.noteOnPosition, s.noteOffPosition, s.sharpAdjust, s.pressureSharpOffset,
                     s.reportedF940, s.keyCalibrationMode);
}
} // namespace

bool PedalSettings::operator== (const PedalSettings& other) const
{
    return asTuple (*this) == asTuple (other);
}

bool InstrumentSettings::operator== (const InstrumentSettings& other) const
{
    return asTuple (*this) == asTuple (other);
}

InstrumentSettings InstrumentSettings::factory()
{
    InstrumentSettings s;
    s.velocitySensitivity = 0;
    s.afterPressureGain = 64;
    s.afterPressureResolution = 2;
    s.velocityCurveShape = 12;
    s.keySplitNote = keySplitOff;
    s.middleCReference = 60;
    s.midiChannel = 0;
    s.fourteenBitResolution = false;
    s.controllerTransmission = true;

    s.pedals[frontPedal] = pedal (pedalModeSmooth, 64); // sustain
    s.pedals[backPedal] = pedal (pedalModeSwitch, 67);  // soft
    s.pedals[aux2Pedal] = pedal (pedalModeOff, 11);     // expression
    s.pedals[aux3Pedal] = pedal (pedalModeOff, 7);      // volume

    // Value words in the scales the tool sets them with.
    s.stepNumber = sevenBitWord (16);
    s.reported4140 = 0;
    s.velocityMinimum = sevenBitWord (1); // 1.0
    s.softLevel = 0x04000000;             // 0.25 in units of 2^-28
    s.hardLevel = 0x80000000;             // 8.0 in units of 2^-28
    s.noteOnPosition = 0x66660000;        // 40 % of full scale
    s.noteOffPosition = 0x4CCC0000;       // 30 %
    s.sharpAdjust = sevenBitWord (47);    // adjustment 0 travels as 47
    // 61 << 25 is 0x7A000000, three below the word for no offset.
    s.pressureSharpOffset = sevenBitWord (64 - 3);
    s.reportedF940 = 0;
    s.keyCalibrationMode = 0;
    return s;
}
