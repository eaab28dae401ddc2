#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** A MIDI trace as --midi-trace writes it ("IN 103.4 F0 09 00 ...": the
    direction, milliseconds since start, the bytes in hex), read back for
    replaying what the instrument sent. Only the IN lines are kept; the OUT
    lines are what the tool said and are checked but not kept. */
struct ReplayTrace
{
    struct Event
    {
        double timeMs;
        juce::MidiMessage message;
    };

    /** A line that was skipped, and why. */
    struct Problem
    {
        int lineNumber; // from 1
        juce::String reason;
    };

    std::vector<Event> events; // in file order
    std::vector<Problem> problems;

    /** Blank lines are skipped silently, every other line that is not a
        well-formed IN or OUT line is reported and skipped. */
    static ReplayTrace parse (const juce::String& text);

    /** Empty when the file cannot be read. */
    static std::optional<ReplayTrace> load (const juce::File& file);
};
