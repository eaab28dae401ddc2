#pragma once

/** The instrument's keys: 73 of them, MIDI notes 28 to 100. */
struct InstrumentKeys
{
    static constexpr int lowestNote = 28;
    static constexpr int highestNote = 100;
    static constexpr int count = highestNote - lowestNote + 1;

    static constexpr bool contains (int note) { return note >= lowestNote && note <= highestNote; }
};
