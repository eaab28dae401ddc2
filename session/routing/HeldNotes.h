#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/** Which notes are held on which MIDI channels, and how hard each note was
    last struck, as a juce::MidiKeyboardState would hold them after the same
    messages: a note-on with a velocity holds the note on its channel, a
    note-off (or a note-on with velocity 0) releases it, all-notes-off
    (controller 123) releases every note of its channel.

    Every entry is atomic, so the MIDI input thread can keep a table while
    the message thread reads it, without a lock (relaxed order: nothing
    else is published through it). */
class HeldNotes
{
public:
    /** Applies a note or all-notes-off message; ignores anything else. */
    void apply (const juce::MidiMessage& message);

    /** Bit c - 1 set for each channel c that holds the note. */
    uint16_t channelsHolding (int note) const { return channels[note & 0x7F].load (std::memory_order_relaxed); }

    /** The velocity byte of the note's last note-on. */
    uint8_t velocityOf (int note) const { return velocities[note & 0x7F].load (std::memory_order_relaxed); }

    void set (int note, uint16_t channelMask, uint8_t velocity);

private:
    std::atomic<uint16_t> channels[128] {};
    std::atomic<uint8_t> velocities[128] {};
};
