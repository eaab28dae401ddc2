#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The queue between the MIDI input thread (the only producer) and the
    message thread (the only consumer): a fixed ring of MIDI messages in which
    a push into a full ring overwrites the oldest message.

    Each slot carries its own state so that the two threads never touch the
    same message at once: the producer writes a slot only while it is empty
    or after taking the oldest message away from the consumer; the consumer
    reads a slot only after claiming it. Messages of up to eight bytes live
    inside juce::MidiMessage, so pushing them allocates nothing. */
class IncomingQueue
{
public:
    static constexpr int defaultCapacity = 1024;

    explicit IncomingQueue (int capacity = defaultCapacity);

    /** Producer side (one thread only). Never blocks for long: when the
        consumer is copying out the very slot the producer needs, the producer
        yields until that copy is done, since the message is then delivered. */
    void push (const juce::MidiMessage& message);

    /** Consumer side (one thread only). Takes the oldest message; false when
        the queue is empty. */
    bool pop (juce::MidiMessage& message);

    /** As above, and says which push it was (its index in pushedCount()):
        a jump past the index expected next counts overwritten messages. */
    bool pop (juce::MidiMessage& message, uint64_t& position);

    /** Messages queued now (an estimate while the producer runs). */
    int size() const;

    int capacity() const { return slotCount; }

    /** Messages ever pushed; the position the next push takes. */
    uint64_t pushedCount() const { return head.load(); }

    /** Position of the oldest message not yet taken out: every message pushed
        before it has been popped or overwritten. */
    uint64_t consumedCount() const { return tail.load(); }

    /** Messages overwritten because the queue was full. */
    uint64_t overwrittenCount() const { return overwritten.load(); }

private:
    enum SlotState : uint32_t
    {
        empty,
        full,
        writing,
        reading
    };

    struct Slot
    {
        std::atomic<uint32_t> state { empty };
        juce::MidiMessage message;
    };

    const int slotCount;
    std::unique_ptr<Slot[]> slots;
    std::atomic<uint64_t> head { 0 }; // next index to write; only the producer stores it
    std::atomic<uint64_t> tail { 0 }; // oldest unread index; advanced by either side
    std::atomic<uint64_t> overwritten { 0 };

    Slot& slotFor (uint64_t index) { return slots[(size_t) (index % (uint64_t) slotCount)]; }
    void advanceTailPast (uint64_t index);

    JUCE_DECLARE_NON_COPYABLE (IncomingQueue)
};
