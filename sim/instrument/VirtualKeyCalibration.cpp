/*
 * Turns elapsed time and key presses into the key reports that the calibration routines send. A
 * command picks the routine, the first note and the initial delay; advanceClock() then counts that
 * delay down and lets reportNext() handle each key that falls due. A press by hand goes through
 * pressKey() instead and leaves the schedule as it is.
 */
#include "sim/instrument/VirtualKeyCalibration.h"

#include "session/KeyCalibrationData.h"
#include "protocol/UmpTransport.h"

#include <algorithm>

namespace
{
/** Word 0 of a key report: a MIDI 2.0 note-on on group 0, channel 1; the
    tool reads only the type and the note. */
constexpr uint32_t keyReportWord0 = 0x40900000;

constexpr int firstKey = KeyCalibrationData::lowestNote;
constexpr int lastKey = KeyCalibrationData::highestNote;
} // namespace

uint32_t VirtualKeyCalibration::restPositionOf (int note)
{
    // The mask keeps the note within the lowest 7-bit field: note 60 gives 0x00043C.
    return 0x000400u + (uint32_t) (note & 0x7F);
}

uint32_t VirtualKeyCalibration::downPositionOf (int note)
{
    return 0x003000u + (uint32_t) (note & 0x7F);
}

void VirtualKeyCalibration::findAllRests()
{
    routine = Routine::findingRests;
    nextNote = firstKey;
    schedule (restReportIntervalMs);
}

void VirtualKeyCalibration::findDownPositions (uint32_t diagnosticMode)
{
    routine = Routine::findingDownPositions;
    singleAutomaticPress = diagnosticMode == singleNoteMode;
    nextNote = singleAutomaticPress ? nextSingleNote : firstKey;
    // Drops a rest report still pending from findAllRests(); without automatic presses it would
    // otherwise fall due and go out as a down position.
    scheduled = false;

    if (automaticPresses)
        schedule (firstAutomaticPressDelayMs);
}

void VirtualKeyCalibration::enterFixedMode()
{
    routine = Routine::none;
    scheduled = false;
}

bool VirtualKeyCalibration::pressKey (int note, const Output& output)
{
    if (routine != Routine::findingDownPositions || note < 0 || note > 127)
        return false;

    sendKeyReport (note, downPositionOf (note), output);
    return true;
}

void VirtualKeyCalibration::setRestFails (int note, bool fails)
{
    if (note >= 0 && note < 128)
        restFails[note] = fails;
}

void VirtualKeyCalibration::advanceClock (double elapsedMs, const Output& output)
{
    if (! scheduled)
        return;

    untilNextReport -= elapsedMs;

    // A late clock catches up: whatever fell due meanwhile goes out now, in order.
    while (scheduled && untilNextReport <= 0.0)
        reportNext (output);
}

double VirtualKeyCalibration::millisecondsUntilNextReport() const
{
    return scheduled ? std::max (0.0, untilNextReport) : -1.0;
}

void VirtualKeyCalibration::schedule (double delayMs)
{
    scheduled = true;
    untilNextReport = delayMs;
}

void VirtualKeyCalibration::reportNext (const Output& output)
{
    const int note = nextNote;

    if (routine == Routine::findingRests)
    {
        // A failing key stays silent but still uses up its time slot.
        if (! restFails[note])
            sendKeyReport (note, restPositionOf (note), output);

        ++nextNote;
    }
    else
    {
        sendKeyReport (note, downPositionOf (note), output);

        if (singleAutomaticPress)
        {
            // One key per request; the next request gets the next key.
            nextSingleNote = note < lastKey ? note + 1 : firstKey;
            // Only the schedule ends. The routine stays active, so pressKey() goes on reporting
            // keys pressed by hand.
            scheduled = false;
            return;
        }

        ++nextNote;
    }

    if (nextNote > lastKey)
    {
        scheduled = false;
        return;
    }

    // Added to the remainder rather than assigned, so lateness does not build up. In full-keyboard
    // mode with 1500 ms pending, advancing by 1700 leaves -200: two keys go out and the next is
    // due in 100 ms.
    untilNextReport += routine == Routine::findingRests ? restReportIntervalMs : automaticPressIntervalMs;
}

void VirtualKeyCalibration::sendKeyReport (int note, uint32_t position, const Output& output)
{
    UmpPacket report;
    report.words[0] = keyReportWord0 | ((uint32_t) (note & 0x7F) << 8);
    report.words[1] = position;

    uint8_t frame[maxUmpFrameSize];
    const auto size = packUmpFrame (report, umpKindPlain, frame);

    if (output)
        output (frame, size);
}
