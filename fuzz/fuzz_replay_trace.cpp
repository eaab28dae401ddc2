#include "FuzzCheck.h"

#include "session/MidiTrace.h"
#include "sim/ReplayTrace.h"

#include <cmath>
#include <cstring>

namespace
{
/** A kept event is one whole MIDI message, as the replay hands it on. */
void checkMessage (const juce::MidiMessage& message)
{
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();

    FUZZ_CHECK (size >= 1 && bytes[0] >= 0x80);

    if (bytes[0] == 0xF0)
    {
        FUZZ_CHECK (size >= 2 && bytes[size - 1] == 0xF7);

        for (int i = 1; i + 1 < size; ++i)
            FUZZ_CHECK (bytes[i] < 0x80);

        return;
    }

    FUZZ_CHECK (size == juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));

    for (int i = 1; i < size; ++i)
        FUZZ_CHECK (bytes[i] < 0x80);
}

bool sameBytes (const juce::MidiMessage& a, const juce::MidiMessage& b)
{
    return a.getRawDataSize() == b.getRawDataSize() &&
           std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
}
} // namespace

// The input is the trace file's content. It is read into text by the same
// stream call the file loader uses, then parsed as --replay parses it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto text = stream.readEntireStreamAsString();
    const auto trace = ReplayTrace::parse (text);

    const int lineCount = juce::StringArray::fromLines (text).size();
    FUZZ_CHECK ((int) (trace.events.size() + trace.problems.size()) <= lineCount);

    int previousLine = 0;

    for (const auto& problem : trace.problems)
    {
        FUZZ_CHECK (problem.lineNumber > previousLine && problem.lineNumber <= lineCount);
        FUZZ_CHECK (problem.reason.isNotEmpty());
        previousLine = problem.lineNumber;
    }

    for (const auto& event : trace.events)
    {
        checkMessage (event.message);
        FUZZ_CHECK (std::isfinite (event.timeMs) && event.timeMs >= 0.0);

        // What the trace writer makes of the event reads back as the event.
        if (event.timeMs < 1.0e12)
        {
            const auto again = ReplayTrace::parse (
                MidiTrace::formatLine ("IN", event.timeMs, event.message.getRawData(), event.message.getRawDataSize()));
            FUZZ_CHECK (again.problems.empty() && again.events.size() == 1);
            FUZZ_CHECK (sameBytes (again.events[0].message, event.message));
            FUZZ_CHECK (std::abs (again.events[0].timeMs - event.timeMs) <= 0.05 + event.timeMs * 1.0e-12);
        }
    }

    return 0;
}
