// Memory and time of the OUT activity log over a long session.
//
// Runs the whole tool (no instrument attached) with its monitor window on
// screen and posts LINES status lines (default 100,000) to the OUT log the
// way the protocol code does, through postOutActivityLine; after every
// 100 lines a run of ten progress dots goes through appendOutActivityText
// and the next line ends it. The message loop runs between blocks of lines,
// so the window repaints as it would. Reports the heap the log added, what
// the log itself keeps, the time per append (per block, to show that it
// does not grow with the log) and the time to draw the log at the end.
//
// Usage: log_memory_bench [LINES] [--editor LINES]
//   --editor LINES: also appends LINES lines to a read-only TextEditor set
//   up as the OUT log used to be, for comparison (each of its appends lays
//   out the whole text again, so keep LINES small, e.g. 5000).

#include "ResidentMemory.h"
#include "app/JuceBox.h"
#include "app/X11Atoms.h"
#include "monitor/MonitorWindow.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Status texts of the kind the protocol code posts to the OUT log.
const char* const outLines[] = { "New Velocity Sensitivity: -5", "New After Pressure Gain: 64",
                                 "Querying Parameters...",       "Low Zone: C0 to B2",
                                 "High Zone: C3 to C6",          "SemiTone Shift: +2",
                                 "Sustain Mode: Half Pedal",     "Get Board Size",
                                 "Refresh MIDI Ports",           "New Middle C Reference C3" };

juce::String lineAt (int i)
{
    return outLines[i % juce::numElementsInArray (outLines)] + juce::String (" #") + juce::String (i);
}

/** Runs the message loop until everything posted before this call is done. */
void drainPostedMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

void benchTheTool (int lineCount)
{
    JuceBox::MainWindow window ("VardelQuillonMidiCS_Projucer", nullptr, nullptr);
    auto& content = *dynamic_cast<MainContentComponent*> (window.getContentComponent());
    content.toggleMonitorWindow();
    auto& outLog = content.getMonitorWindow()->getMonitor()->outLog;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // start-up lines and first paint
    drainPostedMessages();

    const auto heapBefore = heapInUseBytes();
    const auto residentBefore = residentBytes();
    const auto logBefore = outLog.getBytesReserved();
    const int block = juce::jmax (1, lineCount / 10);
    const auto start = now();
    auto blockStart = start;
    int appends = 0, appendsAtBlockStart = 0;

    std::printf ("the tool's OUT log, appended through postOutActivityLine:\n");

    for (int i = 0; i < lineCount; ++i)
    {
        content.postOutActivityLine (lineAt (i));
        ++appends;

        if (i % 100 == 99)
            for (int dot = 0; dot < 10; ++dot, ++appends)
                content.appendOutActivityText (".");

        if ((i + 1) % 1000 == 0 || i + 1 == lineCount)
            drainPostedMessages();

        if ((i + 1) % block == 0)
        {
            const auto t = now();
            std::printf ("  %7d lines: heap +%6.2f MB, log keeps %6.2f MB, %.1f us per append in the last block\n",
                         i + 1, megabytes (heapInUseBytes() - heapBefore),
                         megabytes (outLog.getBytesReserved() - logBefore),
                         (t - blockStart) * 1000.0 / (appends - appendsAtBlockStart));
            std::fflush (stdout);
            blockStart = t;
            appendsAtBlockStart = appends;
        }
    }

    const auto total = now() - start;
    const auto heapAdded = heapInUseBytes() - heapBefore;
    std::printf ("%d lines (%d appends, %.2f MB of text): heap +%.2f MB (%.1f bytes per line), resident +%.2f MB, "
                 "%.1f us per append, %.2f s in all\n",
                 lineCount, appends, megabytes ((size_t) outLog.getText().getNumBytesAsUTF8()), megabytes (heapAdded),
                 (double) heapAdded / lineCount, megabytes (residentBytes() - residentBefore), total * 1000.0 / appends,
                 total / 1000.0);

    const auto drawStart = now();
    const auto image = outLog.createComponentSnapshot (outLog.getLocalBounds());
    std::printf ("drawing the whole OUT log (%d x %d) at the end: %.2f ms\n", image.getWidth(), image.getHeight(),
                 now() - drawStart);
}

void benchTheOldEditor (int lineCount)
{
    const auto heapBefore = heapInUseBytes();
    juce::TextEditor log;
    log.setMultiLine (true, true);
    log.setReturnKeyStartsNewLine (true);
    log.setScrollbarsShown (true);
    log.setCaretVisible (false);
    log.setReadOnly (true);
    log.setBounds (690, 60, 270, 195); // the OUT log in the 1000 x 300 monitor

    const auto start = now();

    for (int i = 0; i < lineCount; ++i)
    {
        log.moveCaretToEnd();
        log.insertTextAtCaret (lineAt (i) + "\r\n");
    }

    const auto total = now() - start;
    const auto heapAdded = heapInUseBytes() - heapBefore;
    std::printf ("for comparison, a read-only TextEditor, %d lines: heap +%.2f MB (%.1f bytes per line), "
                 "%.2f ms per append on average\n",
                 lineCount, megabytes (heapAdded), (double) heapAdded / lineCount, total / lineCount);
}
} // namespace

int main (int argc, char** argv)
{
    int lineCount = 100000;
    int editorLines = 0;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--editor") == 0 && i + 1 < argc)
            editorLines = std::atoi (argv[++i]);
        else
            lineCount = juce::jmax (1, std::atoi (argv[i]));
    }

    if (! createWindowManagerAtoms())
    {
        std::fprintf (stderr, "log_memory_bench needs an X display (e.g. xvfb-run)\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    benchTheTool (lineCount);

    if (editorLines > 0)
        benchTheOldEditor (editorLines);

    return 0;
}
