#pragma once

#include <array>
#include <cstdint>

/** One pedal's configuration, field by field as LEG_PEDAL_CONFIG carries it. */
struct PedalSettings
{
    uint8_t mode = 0; // 0 off, 1 switch, 2 smooth, 3 raw
    uint8_t hysteresis = 0;
    uint8_t controller = 0; // controller number the pedal sends
    uint8_t field4 = 0;     // keys 4 and 5: kept and reported, not interpreted
    uint8_t field5 = 0;
    uint8_t flags = 0;   // bit 0 = inverted
    uint8_t channel = 0; // 0-based

    bool operator== (const PedalSettings& other) const;
    bool operator!= (const PedalSettings& other) const { return ! (*this == other); }
};

enum PedalNumber
{
    frontPedal = 0,
    backPedal = 1,
    aux2Pedal = 2,
    aux3Pedal = 3,
    pedalCount = 4
};

/** Pedal modes of PedalSettings::mode. */
constexpr uint8_t pedalModeOff = 0;
constexpr uint8_t pedalModeSwitch = 1;
constexpr uint8_t pedalModeSmooth = 2;
constexpr uint8_t pedalModeRaw = 3;

/** keySplitNote when the keyboard is not split. */
constexpr int keySplitOff = 0;

/** Everything the tool can query or set on the instrument.

    The front pedal's mode is the sustain pedal mode (parameter 0x4030F907),
    and the after-pressure resolution is one setting whether it is reached
    through LEG_AFTER_PRESSURE_RESOLUTION or through parameter 0x4030F90D.
    The other UMP parameters are kept as the 32-bit value words they were
    set with (MSB-justified), exactly as the tool sends them. */
struct InstrumentSettings
{
    int velocitySensitivity = 0;         // -16..16, travels as + 103
    uint8_t afterPressureGain = 0;       // 0..127
    uint8_t afterPressureResolution = 0; // 7-bit
    uint8_t velocityCurveShape = 0;      // LEG_EXPO_VEL_SHAPE, 7-bit
    int keySplitNote = keySplitOff;      // keySplitOff or 28..100
    uint8_t middleCReference = 60;       // LEG_TRANSPOSE, 60 = no transpose
    uint8_t midiChannel = 0;             // 0-based
    bool fourteenBitResolution = false;  // control change 102
    bool controllerTransmission = true;  // control change 104
    std::array<PedalSettings, pedalCount> pedals {};

    // UMP parameter value words
    uint32_t stepNumber = 0;          // 0x4020412F, reported as steps x 655.3
    uint32_t reported4140 = 0;        // 0x40204140, reported only
    uint32_t velocityMinimum = 0;     // 0x40204141
    uint32_t softLevel = 0;           // 0x40204142
    uint32_t hardLevel = 0;           // 0x40204143
    uint32_t noteOnPosition = 0;      // 0x40204145
    uint32_t noteOffPosition = 0;     // 0x40204146
    uint32_t sharpAdjust = 0;         // 0x4030F905
    uint32_t pressureSharpOffset = 0; // 0x4030F90E, 64 (in bits 31..25) = no offset
    uint32_t reportedF940 = 0;        // 0x4030F940, reported only
    uint32_t keyCalibrationMode = 0;  // 0x4030F942

    /** The values the instrument leaves the factory with, and returns to on
        LEG_FACTORY_RESTORE. */
    static InstrumentSettings factory();

    bool operator== (const InstrumentSettings& other) const;
    bool operator!= (const InstrumentSettings& other) const { return ! (*this == other); }
};

/** Key counts of the up to four key boards (0 = no board) and the instrument
    variant, as LEG_BOARD_SIZE reports them. Hardware, so a factory restore
    leaves it alone. */
struct BoardLayout
{
    std::array<uint8_t, 4> keyCounts { 73, 0, 0, 0 };
    uint8_t variant = 1;
};
