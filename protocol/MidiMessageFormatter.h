#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The monitor's text for one incoming MIDI message (raw bytes, size bytes),
    after leading (the monitor's time stamp, when shown), in one string.
    System Exclusive longer than 255 data bytes shows the first 255 and
    " ... (N bytes)". Never reads past size. */
juce::String describeMidiMessage (const uint8_t* data, int size, const char* leading = "");
