// Memory and time of the OUT activity log over a long session.
//
// 1. Appends LINES OUT lines (default 5000) to a log editor set up and fed as
//    the monitor's OUT log is (read-only, multi-line, word-wrapped, at its
//    size in the monitor window; caret moved to the end, then the line and
//    its line end inserted), reporting heap growth and time per line. Each
//    append lays out the whole text again, so the time per line grows with
//    the log and 100,000 appends would take hours.
// 2. Puts the same lines into a fresh log in one insert: the same text in
//    the same storage, to show that phase 1's heap per line is what the
//    text costs.
// 3. Puts 20,000 lines in one insert and extrapolates the heap a log
//    holding 100,000 OUT lines uses (a single insert of 100,000 lines takes
//    too long as well).
//
// Usage: log_memory_bench [LINES] [--writable]
//   --writable: editable logs, which keep undo records of their lines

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

struct Measured
{
    size_t heapAdded;
    double milliseconds;
};

void setUpLikeTheOutLog (ActivityLogEditor& log, bool writable)
{
    log.setMultiLine (true, true);
    log.setReturnKeyStartsNewLine (true);
    log.setScrollbarsShown (true);
    log.setCaretVisible (false);
    log.setPopupMenuEnabled (true);
    log.setReadOnly (! writable);
    log.setBounds (690, 60, 270, 195); // the OUT log in the 1000 x 300 monitor
}

juce::String lineAt (int i)
{
    return outLines[i % juce::numElementsInArray (outLines)];
}

/** Appends lineCount lines one by one, as the tool does. */
Measured appendLineByLine (int lineCount, bool writable)
{
    const auto heapBefore = heapInUse();
    ActivityLogEditor log ("midi-out-activity.txt");
    setUpLikeTheOutLog (log, writable);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto blockStart = start;
    const int block = juce::jmax (1, lineCount / 5);

    for (int i = 0; i < lineCount; ++i)
    {
        log.moveCaretToEnd();
        log.insertTextAtCaret (lineAt (i) + "\r\n");

        if ((i + 1) % block == 0)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            std::printf ("  %6d lines: heap +%6.2f MB, %.2f ms per line for the last %d\n", i + 1,
                         megabytes (heapInUse() - heapBefore), (now - blockStart) / block, block);
            std::fflush (stdout);
            blockStart = now;
        }
    }

    return { heapInUse() - heapBefore, juce::Time::getMillisecondCounterHiRes() - start };
}

/** Puts lineCount lines into a fresh log in one insert. */
Measured insertAtOnce (int lineCount, bool writable)
{
    juce::StringArray lines;

    for (int i = 0; i < lineCount; ++i)
        lines.add (lineAt (i) + "\r\n");

    const auto text = lines.joinIntoString ({});
    lines.clear();

    const auto heapBefore = heapInUse() + (size_t) text.getNumBytesAsUTF8();
    ActivityLogEditor log ("midi-out-activity.txt");
    setUpLikeTheOutLog (log, writable);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    log.insertTextAtCaret (text);
    return { heapInUse() - juce::jmin (heapInUse(), heapBefore), juce::Time::getMillisecondCounterHiRes() - start };
}

void report (const char* what, int lineCount, Measured m)
{
    std::printf ("%-34s %6d lines: heap +%7.2f MB (%6.1f bytes per line), %.1f s\n", what, lineCount,
                 megabytes (m.heapAdded), (double) m.heapAdded / lineCount, m.milliseconds / 1000.0);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    int lineCount = 5000;
    bool writable = false;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--writable") == 0)
            writable = true;
        else
            lineCount = std::atoi (argv[i]);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%s OUT log\n", writable ? "writable" : "read-only");

    const auto residentBefore = residentBytes();
    report ("appended line by line", lineCount, appendLineByLine (lineCount, writable));
    report ("the same lines in one insert", lineCount, insertAtOnce (lineCount, writable));
    // Even one insert takes time that grows faster than the text, so the
    // 100,000-line figure is extrapolated from a large single insert.
    const int bulkLines = 20000;
    const auto bulk = insertAtOnce (bulkLines, writable);
    report ("lines in one insert", bulkLines, bulk);
    std::printf ("extrapolated to 100,000 lines: heap +%.1f MB\n",
                 megabytes ((size_t) ((double) bulk.heapAdded / bulkLines * 100000.0)));
    std::printf ("resident set now %.2f MB above the start\n", megabytes (residentBytes() - residentBefore));
    return 0;
}
