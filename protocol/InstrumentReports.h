#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Every setting of the instrument the tool can change or read. */
enum class Setting
{
    midiChannel,         // 1..16
    midiResolution,      // 7 or 14 (bits); control change 102
    ccTransmit,          // 0 off, 1 on; control change 104
    velocitySensitivity, // -16..16
    pressureGain,        // after-pressure gain, 0..100
    keySplit,            // 0 for no split, else the split note 28..100
    transpose,           // semitones 0..11 above the octave
    octave,              // -2..2; with transpose the middle-C reference note
    sustainMode,         // 1 on/off, 2 smooth
    pressureMode,        // 0 off (gain held at 0), 1 on
    velocityCurve,       // 0..16
    pressureResolution,  // after-pressure resolution, 2..12
    blackKeyOffset,      // after-pressure black-key offset, -15..15
    sharpAdjust,         // -46..16
    hardLevel,           // 1..16
    softLevel,           // 0.05..0.5
    velocityMin,         // 1..16
    stepNumber,          // 0..32
    noteOnPosition,      // 0..100 %
    noteOffPosition      // 0..100 %
};

constexpr int settingCount = (int) Setting::noteOffPosition + 1;

/** Where the reply handling and the parameter reports put what the
    instrument tells about itself. Values are as the instrument gave them;
    one may lie outside what the tool can show or set. Message thread. */
class InstrumentReports
{
public:
    static constexpr int boardCount = 4;

    virtual ~InstrumentReports() = default;

    virtual void settingReported (Setting setting, double value) = 0;
    /** Key counts of boards 1..4 (0 = no board) and the board variant (1, 3 or 4). */
    virtual void boardSizesReported (const uint8_t (&keyCounts)[boardCount], uint8_t variant) = 0;
    /** The short version line of a board's firmware ("v1.3.0_14Mar2024"). */
    virtual void boardVersionReported (int board, const juce::String& versionLine) = 0;
    virtual void serialNumberReported (int serialNumber) = 0;
};

/** Reports that go nowhere: replies handled by the fuzz targets. */
class IgnoredReports : public InstrumentReports
{
public:
    void settingReported (Setting, double) override {}
    void boardSizesReported (const uint8_t (&)[boardCount], uint8_t) override {}
    void boardVersionReported (int, const juce::String&) override {}
    void serialNumberReported (int) override {}
};
