#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdio>

/** An optional trace of every MIDI message the tool sends and receives, one
    line each, flushed at once, for service reports and tests:
    "OUT 103.4 F0 09 00 1F 00 00 00 00 00 00 F7" (milliseconds since start).

    Lines are written from the message thread (OUT) and the MIDI input thread
    (IN); each line leaves in one stdio write, which the C library keeps whole. */
class MidiTrace
{
public:
    MidiTrace() = default;
    ~MidiTrace();

    /** Opens the file for appending; false (and nothing traced) when it
        cannot be written. */
    bool open (const juce::File& file);

    bool isOpen() const { return stream != nullptr; }

    void traceOut (const juce::MidiMessage& message) { write ("OUT", message); }
    void traceIn (const juce::MidiMessage& message) { write ("IN", message); }

    /** The line as written, without its line end. */
    static juce::String formatLine (const char* direction, double millisecondsSinceStart, const uint8_t* data,
                                    int size);

private:
    std::FILE* stream = nullptr;
    double startMs = juce::Time::getMillisecondCounterHiRes();

    void write (const char* direction, const juce::MidiMessage& message);

    JUCE_DECLARE_NON_COPYABLE (MidiTrace)
};
