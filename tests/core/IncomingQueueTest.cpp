#include "session/routing/IncomingQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Every message carries its sequence number twice, so a message that was
// copied while being overwritten shows up as two different numbers.
juce::MidiMessage numberedMessage (uint32_t sequence)
{
    if (sequence % 3 == 0)
    {
        // A long one: System Exclusive lives on the heap inside MidiMessage.
        uint8_t bytes[12] = { 0xF0, 0x7D };

        for (int i = 0; i < 4; ++i)
        {
            bytes[2 + i] = (uint8_t) ((sequence >> (7 * i)) & 0x7F);
            bytes[6 + i] = bytes[2 + i];
        }

        bytes[10] = 0x00;
        bytes[11] = 0xF7;
        return juce::MidiMessage (bytes, 12, (double) sequence);
    }

    return juce::MidiMessage (0xB0, (int) (sequence & 0x7F), (int) ((sequence >> 7) & 0x7F), (double) sequence);
}

uint32_t sequenceOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto stamped = (uint32_t) message.getTimeStamp();

    if (data[0] == 0xF0)
    {
        uint32_t first = 0, second = 0;

        for (int i = 0; i < 4; ++i)
        {
            first |= (uint32_t) data[2 + i] << (7 * i);
            second |= (uint32_t) data[6 + i] << (7 * i);
        }

        EXPECT_EQ (first, second) << "torn System Exclusive";
        EXPECT_EQ (first, stamped) << "bytes and time stamp from different messages";
        return first;
    }

    const auto fromBytes = (uint32_t) (data[1] | (data[2] << 7));
    EXPECT_EQ (fromBytes, stamped & 0x3FFF) << "bytes and time stamp from different messages";
    return stamped;
}
} // namespace

TEST (IncomingQueue, KeepsOrderAndOverwritesOnlyTheOldest)
{
    IncomingQueue queue (4);

    for (uint32_t i = 1; i <= 6; ++i)
        queue.push (numberedMessage (i));

    EXPECT_EQ (queue.size(), 4);
    EXPECT_EQ (queue.overwrittenCount(), 2u);

    juce::MidiMessage message;
    std::vector<uint32_t> received;

    while (queue.pop (message))
    {
        received.push_back (sequenceOf (message));
        EXPECT_EQ (queue.size(), 4 - (int) received.size()) << "what is left after each pop";
    }

    EXPECT_EQ (received, (std::vector<uint32_t> { 3, 4, 5, 6 }));
    EXPECT_FALSE (queue.pop (message));
    EXPECT_EQ (queue.size(), 0);

    // After draining, the ring is usable again from where it stopped.
    queue.push (numberedMessage (7));
    ASSERT_TRUE (queue.pop (message));
    EXPECT_EQ (sequenceOf (message), 7u);
}

TEST (IncomingQueue, DefaultCapacityKeepsTheNewest1024OfABurst)
{
    IncomingQueue queue;

    for (uint32_t i = 0; i < 3000; ++i)
        queue.push (numberedMessage (i));

    juce::MidiMessage message;
    std::vector<uint32_t> received;

    while (queue.pop (message))
        received.push_back (sequenceOf (message));

    ASSERT_EQ (received.size(), 1024u);
    EXPECT_EQ (received.front(), 3000u - 1024u);
    EXPECT_EQ (received.back(), 2999u);
}

// A flood from a second thread while this thread drains: run under
// ThreadSanitizer by the test command. Whatever is lost must be older than
// everything delivered after it, nothing may be torn, and every message is
// either delivered or counted as overwritten.
TEST (IncomingQueue, FloodFromAnotherThreadKeepsOrderAndLosesOnlyTheOldest)
{
    constexpr uint32_t total = 100000;
    IncomingQueue queue (1024);

    std::thread producer (
        [&queue]
        {
            for (uint32_t i = 0; i < total; ++i)
            {
                queue.push (numberedMessage (i));

                if (i % 4096 == 0)
                    std::this_thread::yield();
            }
        });

    std::vector<uint32_t> received;
    received.reserve (total);
    juce::MidiMessage message;

    // Every message ends up either delivered or overwritten.
    while (received.size() + queue.overwrittenCount() < total)
    {
        if (queue.pop (message))
            received.push_back (sequenceOf (message));
        else
            std::this_thread::yield();
    }

    producer.join();
    EXPECT_FALSE (queue.pop (message));

    ASSERT_FALSE (received.empty());

    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT (received[i - 1], received[i]) << "order broken at " << i;

    EXPECT_EQ (received.back(), total - 1) << "the newest message must never be lost";
    EXPECT_EQ (received.size() + queue.overwrittenCount(), (size_t) total);
}
