#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

/** The instrument's key calibration routines, as LEG_KEY_ADJUST starts them.

    - Finding all rests: every key reports its rest position as a
      UMP_KEY_REPORT, note after note from 28 to 100, over about a second.
      A key set to fail reports nothing.
    - Finding down positions: a key pressed all the way down reports its
      down position as a UMP_KEY_REPORT. With automatic presses on (the demo
      instrument) nobody needs to press: after a short pause the keys go
      down by themselves, all 73 one after the other in the full-keyboard
      diagnostic mode (parameter 0x4030F942 = 6), a single key in the
      single-note mode (= 4), the next key each time.
    - Fixed mode ends either routine.

    The routines take time, but the class has no clock and no thread: its
    owner advances the time with advanceClock() and learns from
    millisecondsUntilNextReport() when to do so next. Reports leave through
    the output given to each call, synchronously. */
class VirtualKeyCalibration
{
public:
    using Output = std::function<void (const uint8_t* data, size_t size)>;

    enum class Routine
    {
        none,
        findingRests,
        findingDownPositions
    };

    /** One rest report every this many milliseconds: 73 keys in about a second. */
    static constexpr double restReportIntervalMs = 1000.0 / 73.0;
    /** Automatic presses: the pause before the first, and between two. */
    static constexpr double firstAutomaticPressDelayMs = 1500.0;
    static constexpr double automaticPressIntervalMs = 150.0;
    /** The first key pressed automatically in single-note mode. */
    static constexpr int firstSingleNote = 60;

    /** Positions the keys report: three 7-bit fields, as the tool reads them. */
    static uint32_t restPositionOf (int note);
    static uint32_t downPositionOf (int note);

    // Commands from the tool.
    void findAllRests();
    /** diagnosticMode: the value of parameter 0x4030F942 (fullKeyboardMode
        or singleNoteMode); it decides how many keys go down by themselves. */
    void findDownPositions (uint32_t diagnosticMode);
    void enterFixedMode();

    /** A key pressed all the way down. True when the routine reported it, in
        which case the instrument plays no note for it. */
    bool pressKey (int note, const Output& output);

    void setRestFails (int note, bool fails);
    void setAutomaticPresses (bool shouldPressKeys) { automaticPresses = shouldPressKeys; }

    void advanceClock (double elapsedMs, const Output& output);
    /** Milliseconds until the next scheduled report (0 when it is due), or
        a negative value when nothing is scheduled. */
    double millisecondsUntilNextReport() const;

    Routine getRoutine() const { return routine; }

    static constexpr uint32_t fullKeyboardMode = 6;
    static constexpr uint32_t singleNoteMode = 4;

private:
    void schedule (double delayMs);
    void reportNext (const Output& output);
    static void sendKeyReport (int note, uint32_t position, const Output& output);

    Routine routine = Routine::none;
    bool singleAutomaticPress = false;
    bool automaticPresses = false;
    bool restFails[128] {};
    int nextNote = 0;
    int nextSingleNote = firstSingleNote;
    bool scheduled = false;
    double untilNextReport = 0.0;
};
