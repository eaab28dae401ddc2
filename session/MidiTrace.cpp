/*
 * Appends one timestamped hex line per MIDI message to a stdio stream that exists only after
 * open() succeeds; until then write() returns without formatting anything.
 */
#include "session/MidiTrace.h"

MidiTrace::~MidiTrace()
{
    if (stream != nullptr)
        std::fclose (stream);
}

bool MidiTrace::open (const juce::File& file)
{
    stream = std::fopen (file.getFullPathName().toRawUTF8(), "a");
    startMs = juce::Time::getMillisecondCounterHiRes();
    return stream != nullptr;
}

juce::String MidiTrace::formatLine (const char* direction, double ms, const uint8_t* data, int size)
{
    return juce::String (direction) + " " + juce::String (ms, 1) + " " +
           juce::String::toHexString (data, size).toUpperCase();
}

void MidiTrace::write (const char* direction, const juce::MidiMessage& message)
{
    if (stream == nullptr)
        return;

    // The time counts from the moment open() ran, so a message 103.4 ms later is traced as 103.4.
    const auto line = formatLine (direction, juce::Time::getMillisecondCounterHiRes() - startMs, message.getRawData(),
                                  message.getRawDataSize()) +
                      "\n";
    std::fputs (line.toRawUTF8(), stream);
    std::fflush (stream);
}
