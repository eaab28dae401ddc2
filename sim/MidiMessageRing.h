#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** A fixed ring of MIDI messages for exactly one producer thread and one
    consumer thread, lock-free through juce::AbstractFifo. A slot is written
    only while the consumer does not own it, so no message is shared. */
class MidiMessageRing
{
public:
    static constexpr int capacity = 1024;

    /** Producer side. False, and the message dropped, when the ring is full. */
    bool push (const juce::MidiMessage& message)
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        scope.forEach ([&] (int index) { slots[(size_t) index] = message; });
        return true;
    }

    /** Consumer side: hands every waiting message to consume, oldest first. */
    template<typename Consumer>
    void drain (Consumer&& consume)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([&] (int index) { consume (slots[(size_t) index]); });
    }

private:
    // AbstractFifo keeps one slot free, so it gets one more than it may hold.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<juce::MidiMessage, capacity + 1> slots;
};
