#pragma once

#include "protocol/ActivityLog.h"

#include <cstdint>
#include <optional>

/** The keyboard setup dialog's sliders: the four after-pressure limits,
    which are only logged, and the performance parameters sent to the
    instrument. */
enum class KeyboardSetupSlider
{
    polyphonicMin,
    polyphonicMax,
    channelPressureMin,
    channelPressureMax,
    sensitivity,    // -16..16, LEG_VELOCITY
    sharpAdjust,    // -46..16, parameter 0x4030F905
    hardLevel,      // below 16, parameter 0x40204143
    softLevel,      // at most 0.5, parameter 0x40204142
    velocityMin,    // 1..16, parameter 0x40204141
    stepNumber,     // 0..32, parameter 0x4020412F
    noteOnPosition, // 10..75 %, parameter 0x40204145
    noteOffPosition // 10..75 %, parameter 0x40204146
};

/** Sends one slider's new value (clamped where the instrument needs it) and
    logs the value as the slider had it. Returns the clamped value when it
    differs from value: the slider is to move there, and its handler then
    runs once more with it. */
std::optional<double> sendKeyboardSetupValue (KeyboardSetupSlider slider, double value, MidiSender& sender,
                                              ActivityLog& log);

/** The value word of a note position (0..100 %): a fraction of 0xFFFF0000. */
uint32_t notePositionWord (double percent);
