#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** System Exclusive from the input (the instrument's replies, MIDI-CI, UMP
    frames) waits here instead of in the incoming ring, which overwrites its
    oldest message when a flood of notes fills it: a reply must reach its
    handler however busy the keys are.

    One producer (the MIDI input thread), one consumer (the message thread),
    a fixed number of slots and nothing overwritten: a push into a full queue
    fails, and the caller decides where the message goes instead. Each
    message carries the incoming ring's push count at its arrival, so the
    consumer can take it in its place among the ring's messages. */
class SysExQueue
{
public:
    static constexpr int defaultCapacity = 1024;

    explicit SysExQueue (int capacity = defaultCapacity);

    /** Producer side: keeps a copy of message with the time stamp
        timeStamp. False when the queue is full (the message is not kept). */
    bool push (const juce::MidiMessage& message, double timeStamp, uint64_t ringPosition);

    /** Consumer side: the ring position of the oldest message, or false when
        the queue is empty. */
    bool peekRingPosition (uint64_t& ringPosition) const;

    /** Consumer side: takes the oldest message; false when the queue is empty. */
    bool pop (juce::MidiMessage& message);

    int size() const { return fifo.getNumReady(); }

private:
    struct Slot
    {
        juce::MidiMessage message;
        uint64_t ringPosition = 0;
    };

    juce::AbstractFifo fifo;
    std::unique_ptr<Slot[]> slots;

    JUCE_DECLARE_NON_COPYABLE (SysExQueue)
};
