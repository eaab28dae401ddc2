#include "session/routing/SysExQueue.h"

SysExQueue::SysExQueue (int capacity)
    : fifo (juce::jmax (1, capacity) + 1), // an AbstractFifo holds one message less than its size
      slots (std::make_unique<Slot[]> ((size_t) fifo.getTotalSize()))
{
}

bool SysExQueue::push (const juce::MidiMessage& message, double timeStamp, uint64_t ringPosition)
{
    auto scope = fifo.write (1);

    if (scope.blockSize1 < 1)
        return false;

    // Copied: a long message's bytes get a heap buffer of the slot's own.
    auto& slot = slots[(size_t) scope.startIndex1];
    slot.message = message;
    slot.message.setTimeStamp (timeStamp);
    slot.ringPosition = ringPosition;
    return true;
}

bool SysExQueue::peekRingPosition (uint64_t& ringPosition) const
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);

    if (size1 < 1)
        return false;

    ringPosition = slots[(size_t) start1].ringPosition;
    return true;
}

bool SysExQueue::pop (juce::MidiMessage& message)
{
    auto scope = fifo.read (1);

    if (scope.blockSize1 < 1)
        return false;

    auto& slot = slots[(size_t) scope.startIndex1];
    message = slot.message;

    // The slot gives its heap buffer back here, on the consumer's thread.
    // Copy-assigned: this JUCE's move assignment would leak it.
    static const juce::MidiMessage emptyMessage;
    slot.message = emptyMessage;
    return true;
}
