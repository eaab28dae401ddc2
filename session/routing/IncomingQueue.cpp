#include "session/routing/IncomingQueue.h"

#include <thread>

IncomingQueue::IncomingQueue (int capacity)
    : slotCount (juce::jmax (1, capacity)), slots (std::make_unique<Slot[]> ((size_t) slotCount))
{
}

void IncomingQueue::advanceTailPast (uint64_t index)
{
    auto current = tail.load();

    while (current <= index && ! tail.compare_exchange_weak (current, index + 1))
    {
    }
}

void IncomingQueue::push (const juce::MidiMessage& message)
{
    const auto index = head.load (std::memory_order_relaxed);
    auto& slot = slotFor (index);

    for (;;)
    {
        auto state = slot.state.load();

        if (state == empty && slot.state.compare_exchange_strong (state, writing))
            break;

        // The ring is full and this slot holds the oldest message: take it
        // away from the consumer and drop it.
        if (state == full && slot.state.compare_exchange_strong (state, writing))
        {
            advanceTailPast (index - (uint64_t) slotCount);
            overwritten.fetch_add (1);
            break;
        }

        // The consumer is copying the oldest message out right now; it is
        // delivered, and the slot is free a moment later.
        std::this_thread::yield();
    }

    slot.message = message;
    slot.state.store (full);
    head.store (index + 1);
}

bool IncomingQueue::pop (juce::MidiMessage& message)
{
    uint64_t position = 0;
    return pop (message, position);
}

bool IncomingQueue::pop (juce::MidiMessage& message, uint64_t& position)
{
    for (;;)
    {
        const auto index = tail.load();

        if (index >= head.load())
            return false;

        auto& slot = slotFor (index);
        auto state = slot.state.load();

        if (state != full || ! slot.state.compare_exchange_strong (state, reading))
            return false; // the producer is overwriting the oldest message; it moves the tail on

        // The slot may already hold a newer message that replaced the one
        // at this index: then the tail has moved and we start again.
        if (tail.load() != index)
        {
            slot.state.store (full);
            continue;
        }

        message = slot.message;
        position = index;
        tail.store (index + 1);
        slot.state.store (empty);
        return true;
    }
}

int IncomingQueue::size() const
{
    const auto h = head.load();
    const auto t = tail.load();
    return h > t ? (int) juce::jmin<uint64_t> (h - t, (uint64_t) slotCount) : 0;
}
