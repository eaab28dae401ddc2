/*
 * Measures how fast describeMidiMessage() turns a fixed mix of messages into text. The mix is
 * built once, outside the timed loop, and every iteration formats all of it.
 */
#include "protocol/MidiMessageFormatter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** What the monitor sees while someone plays: mostly notes and poly
        pressure, some controllers and pedal, now and then a legacy reply. */
std::vector<std::vector<uint8_t>> playingMix()
{
    std::vector<std::vector<uint8_t>> mix;

    for (int i = 0; i < 16; ++i)
    {
        // Steps of 7 wrapped at 60 spread the notes from 36 to 92: i = 8 gives 92, and i = 9 wraps
        // to 39.
        const auto note = (uint8_t) (36 + (i * 7) % 60);
        mix.push_back ({ 0x90, note, (uint8_t) (40 + i) });
        mix.push_back ({ 0xA0, note, (uint8_t) (i * 5) });
        mix.push_back ({ 0xA0, note, (uint8_t) (i * 6) });
        mix.push_back ({ 0x80, note, 0x40 });
    }

    mix.push_back ({ 0xB0, 0x40, 0x7F });
    mix.push_back ({ 0xB0, 0x01, 0x22 });
    mix.push_back ({ 0xB0, 0x15, 0x10 });
    mix.push_back ({ 0xB0, 0x07, 0x64 });
    mix.push_back ({ 0xE0, 0x00, 0x40 });
    mix.push_back ({ 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x16, 0x16, 0x16, 0x04, 0xF7 });
    return mix;
}
} // namespace

static void describeMidiMessageMix (benchmark::State& state)
{
    const auto mix = playingMix();

    for (auto _ : state)
        for (const auto& message : mix)
            benchmark::DoNotOptimize (describeMidiMessage (message.data(), (int) message.size()));

    // Counts messages, not passes: 16 rounds of 4 plus 6 single ones make 70 per iteration.
    state.SetItemsProcessed (state.iterations() * (int64_t) mix.size());
}

BENCHMARK (describeMidiMessageMix);
