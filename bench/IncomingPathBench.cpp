// Messages per second through the whole incoming path: the MIDI thread's
// handler (keyboard state, pressure table, time stamp, queue) and the message
// thread's drain (filters, protocol hand-over, formatter, monitor line).

#include "protocol/MidiMessageFormatter.h"
#include "session/routing/IncomingMidiRouter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Stands in for the tool's window: the formatter really runs, but a finished line is only counted,
// so no drawing enters the timing.
struct CountingHost : IncomingMidiRouter::Host
{
    int64_t lines = 0;
    size_t characters = 0;

    void repaintKeyLater (int) override {}
    void handleMidiCi (const uint8_t*, size_t) override {}
    void handleLegacyReply (const uint8_t*, size_t) override {}
    void handleUmpFrame (const uint8_t*, size_t) override {}
    juce::String describeMidiMessage (const juce::MidiMessage& m, const char* leading) override
    {
        // The leading :: is needed because the member of the same name hides the free function and
        // takes other arguments.
        return ::describeMidiMessage (m.getRawData(), m.getRawDataSize(), leading);
    }
    void postInActivityLine (const juce::String& text) override
    {
        ++lines;
        characters += (size_t) text.length();
    }
};

/** What a player produces: notes, lots of after-pressure, a pedal. */
std::vector<juce::MidiMessage> playingMix()
{
    // Each of the 64 turns adds nine messages, one note on, six pressures, one pedal and one note
    // off, so the mix holds 576.
    std::vector<juce::MidiMessage> mix;

    for (int i = 0; i < 64; ++i)
    {
        // Notes run from 40 to 79 and wrap: i = 40 gives 40 again.
        const int note = 40 + i % 40;
        mix.push_back (juce::MidiMessage (0x90, note, 90, 1.0));

        for (int p = 0; p < 6; ++p)
            mix.push_back (juce::MidiMessage (0xA0, note, 10 + p * 15, 1.0));

        mix.push_back (juce::MidiMessage (0xB0, 64, i % 2 == 0 ? 127 : 0, 1.0));
        mix.push_back (juce::MidiMessage (0x80, note, 40, 1.0));
    }

    return mix;
}

struct Path
{
    CountingHost host;
    juce::MidiKeyboardState keyboardState;
    IncomingQueue queue;
    MonitorFilters filters;
    KeyCalibrationSwitches switches;
    KeyCalibrationData calibration;
    PolyPressureTable pressure;
    SustainPedalLevel sustainLevel { 0 };
    // Stays last: members are initialised in declaration order, and the router's constructor is
    // handed the ones above.
    IncomingMidiRouter router {
        host, keyboardState, queue, filters, switches, calibration, pressure, sustainLevel, 0.0
    };
};
} // namespace

static void BM_IncomingPathOneThread (benchmark::State& state)
{
    Path path;
    const auto mix = playingMix();

    for (auto _ : state)
    {
        for (const auto& m : mix)
            path.router.handleIncomingMidiMessage (m);

        // Drains until a call reports nothing taken, so a backlog does not carry over into the
        // next iteration.
        while (path.router.drainQueue (1000.0) > 0)
        {
        }
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) mix.size());
}
BENCHMARK (BM_IncomingPathOneThread);

// The MIDI thread pushes while the message thread drains, as in the tool.
static void BM_IncomingPathTwoThreads (benchmark::State& state)
{
    const auto mix = playingMix();
    constexpr int rounds = 100;
    int64_t delivered = 0;

    for (auto _ : state)
    {
        // A new Path each time starts both counts at zero, which the comparison with this
        // iteration's total (100 * 576 = 57,600) needs.
        Path path;
        std::thread midiThread (
            [&]
            {
                for (int r = 0; r < rounds; ++r)
                    for (const auto& m : mix)
                        path.router.handleIncomingMidiMessage (m);
            });

        const auto total = (uint64_t) rounds * mix.size();

        // Relies on every pushed message raising one of the two counts; one that raised neither
        // would keep this loop running.
        while ((uint64_t) path.host.lines + path.queue.overwrittenCount() < total)
            if (path.router.drainQueue (1000.0) == 0)
                std::this_thread::yield();

        // The thread uses path by reference, so it must end before path is destroyed.
        midiThread.join();
        delivered += path.host.lines;
        // Assigned, not summed: the counter shows the last iteration's overwrites.
        state.counters["lost"] = (double) path.queue.overwrittenCount();
    }

    state.SetItemsProcessed (delivered);
}
// Wall-clock time, since the main thread's CPU time would leave out the pushing thread.
BENCHMARK (BM_IncomingPathTwoThreads)->Unit (benchmark::kMillisecond)->UseRealTime();
