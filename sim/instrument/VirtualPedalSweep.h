#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

/** What the sustain pedal sends while the instrument calibrates its travel
    (sustain pedal mode 10): a player pressing it all the way down, holding
    it and letting it up. Controller 64 rises from 0 to 127 in steps of 8
    (127 last), one value every 50 ms; after a second's hold it falls back
    to 0 the same way.

    No clock of its own: the owner advances the time (see
    VirtualKeyCalibration). */
class VirtualPedalSweep
{
public:
    using Output = std::function<void (const uint8_t* data, size_t size)>;

    static constexpr uint8_t calibrationMode = 10;
    static constexpr uint8_t sustainController = 64;
    static constexpr int valueStep = 8;
    static constexpr double stepIntervalMs = 50.0;
    static constexpr double holdMs = 1000.0;

    /** channel: 0-based, the pedal's own. */
    void start (uint8_t channel);
    void stop() { running = false; }
    bool isRunning() const { return running; }

    void advanceClock (double elapsedMs, const Output& output);
    /** Milliseconds until the next value (0 when due), negative when idle. */
    double millisecondsUntilNextValue() const;

    /** The sweep's values in order. */
    static int valueAt (int step);
    static int stepCount();

private:
    void sendNext (const Output& output);

    bool running = false;
    uint8_t channel = 0;
    int step = 0;
    double untilNextValue = 0.0;
};
