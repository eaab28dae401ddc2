/*
 * Tests the reading of recorded MIDI traces and their playback in real time. ReplayTrace turns
 * trace text into timed events plus a list of malformed lines, and ReplayMidiBackend delivers
 * those events to an input receiver at their times. Arrivals collects the deliveries on the
 * backend's thread, while the test thread polls counters against a deadline. Other tests write a
 * trace with MidiTrace and read it back, and check that files are closed or refused. Some of them
 * rely on /proc and so on Linux.
 */
#include "session/MidiTrace.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/ReplayTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// The default grouping of toHexString puts a blank between bytes, which gives the same form as the
// trace text, such as "90 3C 64".
std::string hexOf (const juce::MidiMessage& m)
{
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase().toStdString();
}

/** Keeps what arrives, with the time it arrived, for the test thread to
    read once the count says it is there. */
struct Arrivals : MidiInputReceiver
{
    // Messages past this many are dropped and not counted, so a count of 64 can mean more arrived.
    static constexpr int capacity = 64;
    std::string bytes[capacity];
    double times[capacity] {};
    std::atomic<int> count { 0 };

    void handleIncomingMidiMessage (const juce::MidiMessage& message) override
    {
        // A plain load and store is enough for one delivering thread; two at once could claim the
        // same slot.
        const int n = count.load();

        if (n < capacity)
        {
            bytes[n] = hexOf (message);
            times[n] = juce::Time::getMillisecondCounterHiRes();
            // Stored last: the atomic store publishes the slot, so a reader that sees n + 1 also
            // sees the finished text and time in slot n.
            count.store (n + 1);
        }
    }
};
} // namespace

TEST (ReplayTrace, KeepsTheInLinesAndReportsEveryMalformedLineWithItsNumber)
{
    const auto trace = ReplayTrace::parse ("IN 0.0 90 3C 64\n"
                                           "OUT 1.5 F0 09 00 1F 00 00 00 00 00 00 F7\n"
                                           "\n"
                                           "IN 12.25 F0 09 00 29 2E F7\n"
                                           "INN 13 90 3C 64\n"
                                           "IN abc 90 3C 64\n"
                                           "IN 14\n"
                                           "IN 15 90 3G 64\n"
                                           "IN 16 90 3C\n"
                                           "IN 17 3C 64\n"
                                           "IN 18 F0 09 00\n"
                                           "IN 19 F0 09 80 F7\n"
                                           "IN 20 90 3C 80\n"
                                           "IN 21 C0 05\n"
                                           "IN -3 90 3C 64\n"
                                           "IN 22 F8");

    ASSERT_EQ (trace.events.size(), 4u);
    EXPECT_EQ (hexOf (trace.events[0].message), "90 3C 64");
    EXPECT_EQ (trace.events[1].timeMs, 12.25);
    EXPECT_EQ (hexOf (trace.events[1].message), "F0 09 00 29 2E F7");
    EXPECT_EQ (hexOf (trace.events[2].message), "C0 05");
    EXPECT_EQ (trace.events[2].timeMs, 21.0);
    EXPECT_EQ (hexOf (trace.events[3].message), "F8");

    std::vector<int> badLines;

    for (const auto& problem : trace.problems)
    {
        badLines.push_back (problem.lineNumber);
        EXPECT_TRUE (problem.reason.isNotEmpty());
    }

    EXPECT_EQ (badLines, (std::vector<int> { 5, 6, 7, 8, 9, 10, 11, 12, 13, 15 }));
}

TEST (ReplayTrace, TakesOnlyTimesThatAreFiniteNumbers)
{
    struct Case
    {
        juce::String time;
        bool kept;
    };

    // The limit is what a double holds, about 1.8e308: twenty nines fit, four hundred become
    // infinity.
    const Case cases[] = {
        { juce::String::repeatedString ("9", 20), true },   // 1e20 ms: far ahead, still a time
        { juce::String::repeatedString ("9", 400), false }, // reads as infinity
        { juce::String::repeatedString ("9", 400) + ".5", false },
        { "12.5", true },
        { ".5", true },
        { "12.", true },
        { "1.2.3", false }, // more than one dot
        { "..", false },
        { ".", false },
        { "1e3", false }, // only digits and a dot
        { "+5", false },
        { "5ms", false },
        { "x", false },
    };

    for (const auto& c : cases)
    {
        // The same time stands in an IN and an OUT line. A good one gives one event, as OUT lines
        // are not replayed; a bad one gives two problems, as the time of an OUT line is checked
        // too.
        const auto trace = ReplayTrace::parse ("IN " + c.time + " 90 3C 64\nOUT " + c.time + " 80 3C 00\n");
        // The message gives the length, not the text, which can be 400 digits long.
        EXPECT_EQ (trace.events.size(), c.kept ? 1u : 0u) << c.time.length() << " digits";
        EXPECT_EQ (trace.problems.size(), c.kept ? 0u : 2u) << c.time.length() << " digits";

        for (const auto& event : trace.events)
            EXPECT_TRUE (std::isfinite (event.timeMs));
    }
}

TEST (ReplayTrace, ReadsWhatTheMidiTraceWrites)
{
    const juce::TemporaryFile file (".txt");
    {
        // The inner block ends the trace, and so closes its file, before the file is loaded below.
        MidiTrace trace;
        ASSERT_TRUE (trace.open (file.getFile()));
        trace.traceIn (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        trace.traceOut (juce::MidiMessage::controllerEvent (1, 7, 99));
        const uint8_t sysex[] = { 0xF0, 0x09, 0x00, 0x29, 0x2E, 0xF7 };
        trace.traceIn (juce::MidiMessage (sysex, 6));
    }

    const auto trace = ReplayTrace::load (file.getFile());
    ASSERT_TRUE (trace.has_value());
    EXPECT_TRUE (trace->problems.empty());
    // Three messages were traced, but the controller event went out and is not among the events.
    ASSERT_EQ (trace->events.size(), 2u);
    EXPECT_EQ (hexOf (trace->events[0].message), "90 3C 64");
    EXPECT_EQ (hexOf (trace->events[1].message), "F0 09 00 29 2E F7");
    // Equal times are allowed, since both messages may be traced within the same clock step.
    EXPECT_LE (trace->events[0].timeMs, trace->events[1].timeMs);

    EXPECT_FALSE (ReplayTrace::load (juce::File ("/tmp/quillon-no-such-trace.txt")).has_value());
}

// A trace gives its file back when it is done: a tool that traces one run
// after another keeps no file open behind it.
TEST (MidiTrace, ClosesItsFileWhenDone)
{
    // Counts this process's open descriptors through /proc. Whatever the listing itself opens is
    // counted alike in each call, so comparing two counts stays fair.
    auto openFiles = []
    { return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories); };
    const juce::TemporaryFile file (".txt");
    const auto before = openFiles();
    {
        MidiTrace trace;
        ASSERT_TRUE (trace.open (file.getFile()));
        EXPECT_EQ (openFiles(), before + 1);
    }
    EXPECT_EQ (openFiles(), before);
}

// No trace from a file that is not there or cannot be read; an empty file
// is a trace without events.
TEST (ReplayTrace, AMissingOrUnreadableFileIsNoTrace)
{
    // A TemporaryFile picks a free name without creating the file, and deletes whatever is there
    // when it goes out of scope.
    const juce::TemporaryFile missing (".txt");
    ASSERT_FALSE (missing.getFile().exists());
    EXPECT_FALSE (ReplayTrace::load (missing.getFile()).has_value());

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    EXPECT_FALSE (ReplayTrace::load (folder.getFile()).has_value());

    // A file that opens but fails on reading: the process's own memory, read
    // from address 0, which is never mapped.
    const juce::File failsOnReading ("/proc/self/mem");
    ASSERT_TRUE (failsOnReading.existsAsFile());
    EXPECT_FALSE (ReplayTrace::load (failsOnReading).has_value());

    const juce::TemporaryFile empty (".txt");
    ASSERT_TRUE (empty.getFile().create().wasOk());
    const auto trace = ReplayTrace::load (empty.getFile());
    ASSERT_TRUE (trace.has_value());
    EXPECT_TRUE (trace->events.empty());
    EXPECT_TRUE (trace->problems.empty());
}

TEST (ReplayMidiBackend, DeliversAtTheRecordedTimesOnceTheInputIsOpenAndAnswersNothing)
{
    const auto trace = ReplayTrace::parse ("IN 0 90 3C 64\nIN 150 80 3C 00\nIN 300 F0 09 00 29 2E F7\n");
    // Taken just before the backend is made, so a time measured from here can't come out shorter
    // than the backend's own.
    const auto created = juce::Time::getMillisecondCounterHiRes();
    ReplayMidiBackend ports (trace.events);

    ASSERT_EQ (ports.getAvailableInputs().size(), 1);
    EXPECT_EQ (ports.getAvailableInputs()[0].name, "Vardel Quillon (replay)");
    EXPECT_EQ (ports.getAvailableOutputs()[0].name, "Vardel Quillon (replay)");

    // Nothing is delivered before the input is enabled: the first message waits.
    Arrivals arrivals;
    const juce::String input (ReplayMidiBackend::inputIdentifier);
    ports.addMidiInputDeviceCallback (input, &arrivals);
    // The first event is due at 0 ms, so only the closed input can hold it back here. The wait
    // ends well before the 150 ms event, which therefore still comes on time.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (arrivals.count.load(), 0);

    // Sending is fine and answered by nothing.
    auto output = ports.openOutput (ReplayMidiBackend::outputIdentifier);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));

    ports.setMidiInputDeviceEnabled (input, true);
    // Bounds the polling, so a backend that never finishes fails the test instead of hanging it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000;

    while (! ports.isFinished() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // The receiver is taken off before its contents are checked. A count of exactly 3 also shows
    // that the note sent above brought no answer.
    ports.removeMidiInputDeviceCallback (input, &arrivals);
    ASSERT_EQ (arrivals.count.load(), 3);
    EXPECT_EQ (arrivals.bytes[0], "90 3C 64");
    EXPECT_EQ (arrivals.bytes[1], "80 3C 00");
    EXPECT_EQ (arrivals.bytes[2], "F0 09 00 29 2E F7");

    // Each at its time after the backend was made, give or take the scheduler.
    EXPECT_GE (arrivals.times[1] - created, 149.0);
    // The first arrival has no time check, because it waited for the input to open. The lower
    // bounds leave 1 ms for rounding, the upper ones 100 ms for a late thread.
    EXPECT_LT (arrivals.times[1] - created, 250.0);
    EXPECT_GE (arrivals.times[2] - created, 299.0);
    EXPECT_LT (arrivals.times[2] - created, 400.0);
}

TEST (ReplayMidiBackend, AMessageDaysAheadWaitsWithoutHoldingUpTheEnd)
{
    // 1e11 ms is more milliseconds than an int counts.
    const auto trace = ReplayTrace::parse ("IN 0 90 3C 64\nIN 100000000000 80 3C 00\n");
    // A time of more than three years is a valid event to the parser; the backend has to cope with
    // it.
    ASSERT_EQ (trace.events.size(), 2u);

    // Declared outside the block so that it outlives the backend that delivers into it.
    Arrivals arrivals;
    const juce::String input (ReplayMidiBackend::inputIdentifier);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        ReplayMidiBackend ports (trace.events);
        ports.addMidiInputDeviceCallback (input, &arrivals);
        ports.setMidiInputDeviceEnabled (input, true);

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000;

        while (arrivals.count.load() < 1 && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // Gives the second message a chance to come too early, as it would if its wait overflowed
        // to something short or negative.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (ports.getDeliveredCount(), 1u);
        ports.removeMidiInputDeviceCallback (input, &arrivals);
    }

    // The destructor woke the waiting thread instead of sitting out the wait.
    EXPECT_EQ (arrivals.count.load(), 1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);
}
