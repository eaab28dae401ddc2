/*
 * Keeps a 16-bit channel mask and a last velocity for each note; the mask changes by a separate
 * load and store, so a table needs a single writing thread, while others may read.
 */
#include "session/routing/HeldNotes.h"

void HeldNotes::apply (const juce::MidiMessage& message)
{
    // The same tests, in the same order, as MidiKeyboardState::processNextMidiEvent.
    if (message.isNoteOn())
    {
        const int note = message.getNoteNumber() & 0x7F;
        // Channel 10 gives 1 << 9, or 0x0200.
        const auto bit = (uint16_t) (1u << (message.getChannel() - 1));
        velocities[note].store (message.getVelocity(), std::memory_order_relaxed);
        channels[note].store ((uint16_t) (channelsHolding (note) | bit), std::memory_order_relaxed);
    }
    else if (message.isNoteOff())
    {
        const int note = message.getNoteNumber() & 0x7F;
        const auto bit = (uint16_t) (1u << (message.getChannel() - 1));
        // The velocity stays after release, so catchUpHeldNotes can still compare the two tables'
        // last strikes.
        channels[note].store ((uint16_t) (channelsHolding (note) & ~bit), std::memory_order_relaxed);
    }
    else if (message.isAllNotesOff())
    {
        const auto bit = (uint16_t) (1u << (message.getChannel() - 1));

        for (int note = 0; note < 128; ++note)
            channels[note].store ((uint16_t) (channelsHolding (note) & ~bit), std::memory_order_relaxed);
    }
}

// Replaces the note's whole mask at once; catchUpHeldNotes calls it after sending the keyboard
// state the differences.
void HeldNotes::set (int note, uint16_t channelMask, uint8_t velocity)
{
    channels[note & 0x7F].store (channelMask, std::memory_order_relaxed);
    velocities[note & 0x7F].store (velocity, std::memory_order_relaxed);
}
