/*
 * Plays a pedal's travel as a timed run of control changes: start() arms it, advanceClock() counts
 * down and sends each value that has fallen due, and the last value ends the run.
 */
#include "sim/instrument/VirtualPedalSweep.h"

#include <algorithm>

namespace
{
constexpr int topValue = 127;
constexpr uint8_t controlChangeStatus = 0xB0;
/** 0, 8, ... 120, then 127. */
constexpr int risingSteps = topValue / VirtualPedalSweep::valueStep + 2;
} // namespace

int VirtualPedalSweep::stepCount()
{
    return 2 * risingSteps - 1; // the top is sent once
}

int VirtualPedalSweep::valueAt (int index)
{
    // Past the top the index is mirrored: with 17 rising steps and 33 in all, index 17 gives 32 -
    // 17 = 15, so 120 again.
    const int fromEnd = index < risingSteps ? index : stepCount() - 1 - index;
    return std::min (topValue, fromEnd * valueStep);
}

void VirtualPedalSweep::start (uint8_t pedalChannel)
{
    running = true;
    channel = pedalChannel & 0x0F;
    step = 0;
    untilNextValue = stepIntervalMs;
}

double VirtualPedalSweep::millisecondsUntilNextValue() const
{
    return running ? std::max (0.0, untilNextValue) : -1.0;
}

void VirtualPedalSweep::advanceClock (double elapsedMs, const Output& output)
{
    if (! running)
        return;

    untilNextValue -= elapsedMs;

    // Overshoot carries over: 120 ms in one go from the start sends two values and leaves 30 ms.
    while (running && untilNextValue <= 0.0)
        sendNext (output);
}

void VirtualPedalSweep::sendNext (const Output& output)
{
    const uint8_t message[] = { (uint8_t) (controlChangeStatus | channel), sustainController,
                                (uint8_t) valueAt (step) };

    if (output)
        output (message, sizeof (message));

    ++step;

    if (step >= stepCount())
    {
        running = false;
        return;
    }

    // The pedal is held at the top for a while before it comes up again.
    untilNextValue += step == risingSteps ? holdMs : stepIntervalMs;
}
