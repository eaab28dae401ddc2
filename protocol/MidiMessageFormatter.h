#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The monitor's text for one incoming MIDI message (raw bytes, size bytes).
    Sustain pedal positions (controllers 64 and 21) are kept in sustainValue
    for the sustain pedal calibration. System Exclusive longer than 255 data
    bytes shows the first 255 and " ... (N bytes)". Never reads past size. */
juce::String describeMidiMessage (const uint8_t* data, int size, uint8_t& sustainValue);
