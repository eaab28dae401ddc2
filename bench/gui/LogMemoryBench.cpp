// Memory and time of the OUT activity log over a long session: appends OUT
// lines to a log editor set up and fed as the monitor's OUT log is (read-only,
// multi-line, word-wrapped, at its size in the monitor window; caret moved to
// the end, then the line and its line end inserted) and reports the heap the
// lines added.
//
// Usage: log_memory_bench [LINES] [--writable] [--unsized]
//   --writable: an editable log, which keeps undo records of its lines
//   --unsized:  a log without a size (no layout while appending)

#include "monitor/ActivityLogEditor.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (size_t) resident * (size_t) sysconf (_SC_PAGESIZE);
}

double megabytes (size_t bytes)
{
    return (double) bytes / (1024.0 * 1024.0);
}

// Status texts of the kind the protocol code posts to the OUT log.
const char* const outLines[] = { "New Velocity Sensitivity: -5", "New After Pressure Gain: 64",
                                 "Querying Parameters...",       "Low Zone: C0 to B2",
                                 "High Zone: C3 to C6",          "SemiTone Shift: +2",
                                 "Sustain Mode: Half Pedal",     "Get Board Size",
                                 "Refresh MIDI Ports",           "New Middle C Reference C3" };
} // namespace

int main (int argc, char** argv)
{
    int lineCount = 100000;
    bool writable = false, sized = true;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--writable") == 0)
            writable = true;
        else if (std::strcmp (argv[i], "--unsized") == 0)
            sized = false;
        else
            lineCount = std::atoi (argv[i]);
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto heapBefore = heapInUse();
    const auto residentBefore = residentBytes();
    size_t textBytes = 0;

    {
        ActivityLogEditor log ("midi-out-activity.txt");
        log.setMultiLine (true, true);
        log.setReturnKeyStartsNewLine (true);
        log.setScrollbarsShown (true);
        log.setCaretVisible (false);
        log.setPopupMenuEnabled (true);
        log.setReadOnly (! writable);

        if (sized)
            log.setBounds (690, 60, 270, 195); // the OUT log in the 1000 x 300 monitor

        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto blockStart = start;
        const int block = juce::jmax (1, lineCount / 10);

        for (int i = 0; i < lineCount; ++i)
        {
            const juce::String line (outLines[i % juce::numElementsInArray (outLines)]);
            textBytes += (size_t) line.getNumBytesAsUTF8() + 1;
            log.moveCaretToEnd();
            log.insertTextAtCaret (line + "\r\n");

            if ((i + 1) % block == 0)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                std::printf ("%7d lines: heap +%7.2f MB, last %d lines %8.1f ms (%.3f ms per line)\n", i + 1,
                             megabytes (heapInUse() - heapBefore), block, now - blockStart, (now - blockStart) / block);
                std::fflush (stdout);
                blockStart = now;
            }
        }

        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        const auto heapAdded = heapInUse() - heapBefore;

        std::printf ("\n%s%s log, %d lines (%.2f MB of UTF-8 text), %.1f s\n", writable ? "writable" : "read-only",
                     sized ? "" : ", unsized", lineCount, megabytes (textBytes), elapsed / 1000.0);
        std::printf ("heap added: %.2f MB (%.1f bytes per line)\n", megabytes (heapAdded),
                     (double) heapAdded / lineCount);
        std::printf ("resident set added: %.2f MB\n", megabytes (residentBytes() - residentBefore));
        std::printf ("log still holds %d characters\n", log.getTotalNumChars());
    }

    std::printf ("heap left after the log is deleted: %.2f MB\n", megabytes (heapInUse() - heapBefore));
    return 0;
}
