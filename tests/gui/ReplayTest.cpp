/*
 * Records a session of the tool on a simulated instrument, feeds the recorded events to a second
 * tool and expects the same IN log from both. The trace file joins the two halves, so the first
 * tool and its trace must be gone before the file is loaded. A separate test feeds in broken trace
 * lines and checks what is reported and what is kept.
 */
#include "ToolFixture.h"

#include "sim/ReplayMidiBackend.h"

#include <sstream>

namespace
{
/** Pumps until the IN log has not changed for a while. */
juce::String settledInLog (RunningTool& tool, int quietMs = 400)
{
    auto last = tool.inLog();
    auto lastChange = juce::Time::getMillisecondCounterHiRes();

    // Each change restarts the quiet period: with the default, a log that last changes 300 ms into
    // the wait is returned at about 700 ms.
    while (juce::Time::getMillisecondCounterHiRes() - lastChange < quietMs)
    {
        pumpMessages (20);

        if (tool.inLog() != last)
        {
            last = tool.inLog();
            lastChange = juce::Time::getMillisecondCounterHiRes();
        }
    }

    return last;
}
} // namespace

TEST (Replay, ATracePlayedBackShowsTheSameInLogAsTheSessionItRecorded)
{
    const juce::TemporaryFile traceFile (".txt");
    juce::String recordedLog;

    {
        // The block ends the recording before the file is read. Destruction runs in reverse, so
        // the tool goes first, while the trace and the backend it uses still exist.
        VirtualMidiBackend instrument;
        MidiTrace trace;
        ASSERT_TRUE (trace.open (traceFile.getFile()));
        RunningTool tool (instrument, &trace);
        ASSERT_TRUE (pumpUntil (
            [&] { return tool.session().isInstrumentPresent() && ! tool.session().isRefreshPending(); }, 4000));

        // Something played on the keys besides the replies.
        instrument.instrumentPlays (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
        instrument.instrumentPlays (juce::MidiMessage::noteOff (1, 60));
        recordedLog = settledInLog (tool);
    }

    const auto trace = ReplayTrace::load (traceFile.getFile());
    ASSERT_TRUE (trace.has_value());
    EXPECT_TRUE (trace->problems.empty());
    ASSERT_GT (trace->events.size(), 10u);

    // The tool's own lines are in the trace too, and what it sends now goes
    // into the new trace.
    const juce::TemporaryFile replayTraceFile (".txt");
    ReplayMidiBackend replay (trace->events);
    MidiTrace replayTrace;
    ASSERT_TRUE (replayTrace.open (replayTraceFile.getFile()));
    RunningTool tool (replay, &replayTrace);
    ASSERT_TRUE (pumpUntil ([&] { return replay.isFinished(); }, 10000));
    const auto replayedLog = settledInLog (tool);

    EXPECT_TRUE (recordedLog.contains ("BoardSize report 73 0 0 0"));
    EXPECT_EQ (replayedLog, recordedLog);

    const auto replayLines = juce::StringArray::fromLines (replayTraceFile.getFile().loadFileAsString());
    EXPECT_TRUE (replayLines.joinIntoString ("\n").contains ("OUT ")) << "what the tool sent is traced";
    EXPECT_EQ (ReplayTrace::parse (replayLines.joinIntoString ("\n")).events.size(), trace->events.size());
}

TEST (Replay, MalformedLinesAreReportedWithTheirNumbersAndSkipped)
{
    const juce::TemporaryFile traceFile (".txt");
    ASSERT_TRUE (traceFile.getFile().replaceWithText ("IN 0 90 3C 64\nhello\nIN 5 90 3C\nIN 7 80 3C 00\n"));

    std::ostringstream errors;
    // The old buffer goes back before the first assertion: a failing ASSERT leaves the test at
    // once, and std::cerr would keep pointing into the destroyed stream.
    auto* old = std::cerr.rdbuf (errors.rdbuf());
    const auto ports = JuceBox::openReplay (traceFile.getFile().getFullPathName());
    std::cerr.rdbuf (old);

    ASSERT_NE (ports, nullptr);
    EXPECT_EQ (ports->getEventCount(), 2u);
    const auto path = traceFile.getFile().getFullPathName().toStdString();
    const auto text = errors.str();
    EXPECT_NE (text.find (path + ":2: malformed line skipped: "), std::string::npos) << text;
    EXPECT_NE (text.find (path + ":3: malformed line skipped: "), std::string::npos) << text;
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 2);
}
