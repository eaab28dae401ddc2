/*
 * Drives the virtual instrument's key and pedal calibration with a clock the test advances itself,
 * so timed output is checked to the millisecond without waiting. Commands go in through receive,
 * and the instrument's callback collects its output in one list. exchange shows what a command
 * causes at once, runFor what follows as time passes; both empty the list first, so a test sees
 * one phase at a time. A negative time until the next event means that nothing is scheduled, which
 * is how the tests confirm that a run has ended.
 */
#include "protocol/UmpTransport.h"
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// What the tool sends during key and sustain calibration.
const Bytes findAllRests { 0xF0, 0x09, 0x00, 0x0A, 0xF7 };
const Bytes findDownPositions { 0xF0, 0x09, 0x00, 0x0A, 0x0C, 0xF7 };
// Ends a rest run, the finding of down positions and automatic presses alike; pressed keys then
// play ordinary notes again.
const Bytes fixedMode { 0xF0, 0x09, 0x00, 0x0A, 0x0A, 0xF7 };
// A typed frame of two words, 0x4030F942 and 0x0C000000. singleNoteMode differs only in the second
// word, 0x08000000.
const Bytes fullKeyboardMode { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xF7 };
const Bytes singleNoteMode { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x08, 0x00, 0x00, 0x00, 0xF7 };
const Bytes sustainCalibrationStart { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x0A, 0xF7 };
const Bytes sustainSmooth { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x02, 0xF7 };

/** UMP_KEY_REPORT as the instrument frames it: word 0 = 0x4090nn00 (group 0,
    note-on status, note nn), word 1 = the position's three 7-bit fields. */
Bytes keyReport (int note, int positionHigh, int positionLow)
{
    // The 0x04 carries the high bit of status 0x90, which itself goes out as 0x10. Note and
    // position bytes must stay below 0x80, since word 1's high bits are sent as 0.
    return { 0xF0,
             0x09,
             0x21,
             0x04,
             0x40,
             0x10,
             (uint8_t) note,
             0x00,
             0x00,
             0x00,
             0x00,
             (uint8_t) positionHigh,
             (uint8_t) positionLow,
             0xF7 };
}

Bytes restReport (int note)
{
    // The note doubles as the low position field, so each key has a position of its own: note 60
    // gives 04 3C, read back as 0x43C.
    return keyReport (note, 0x04, note);
}

Bytes downReport (int note)
{
    return keyReport (note, 0x30, note);
}

/** An instrument whose output is recorded, with a clock the test advances. */
struct CalibratingInstrument
{
    // Declared before the instrument, whose callback appends here, so that it is built first and
    // destroyed last. The callback holds this object's address, so a copy's instrument would still
    // write to the original.
    std::vector<Bytes> sent;
    VirtualInstrument instrument { [this] (const uint8_t* data, size_t size)
                                   { sent.emplace_back (data, data + size); } };

    void receive (const Bytes& message) { instrument.receive (message.data(), message.size()); }

    /** Advances the clock in steps of stepMs; returns what was sent meanwhile. */
    std::vector<Bytes> runFor (double ms, double stepMs = 1.0)
    {
        // Drops earlier replies as well: check those before running the clock. Time moves in whole
        // steps, so an ms that is no multiple of stepMs overshoots; 15 ms in steps of 10 advances
        // 20.
        sent.clear();

        for (double t = 0.0; t < ms; t += stepMs)
            instrument.advanceClock (stepMs);

        return sent;
    }

    // Returns only what the request causes at once, since the clock does not move here.
    std::vector<Bytes> exchange (const Bytes& request)
    {
        sent.clear();
        receive (request);
        return sent;
    }
};

/** What the tool's decoder reads from a key report. */
struct DecodedKeyReports : UmpFrameHandler
{
    std::vector<std::pair<int, uint32_t>> reports;

    void handleKeyReport (int note, uint32_t value) override { reports.emplace_back (note, value); }
    void handleSx8Packet (const UmpPacket&) override {}
    void handleParameterReport (const UmpPacket&) override {}
};
} // namespace

TEST (VirtualKeyCalibration, FindingAllRestsReportsEveryKeyInOrderOverAboutASecond)
{
    CalibratingInstrument i;

    EXPECT_TRUE (i.exchange (findAllRests).empty()) << "rests are reported over time, not at once";

    // One report every 1000/73 ms: 36 fall within the first half second.
    std::vector<Bytes> expected;

    for (int note = 28; note <= 100; ++note)
        expected.push_back (restReport (note));

    const auto firstHalf = i.runFor (500.0);
    ASSERT_EQ (firstHalf.size(), 36u);
    EXPECT_EQ (firstHalf, std::vector<Bytes> (expected.begin(), expected.begin() + 36));

    // The last of the 73 reports falls due at 1000 ms; running to 1001 leaves a margin for
    // rounding in the summed steps.
    const auto rest = i.runFor (501.0);
    EXPECT_EQ (rest, std::vector<Bytes> (expected.begin() + 36, expected.end()));

    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0) << "nothing more scheduled";
    EXPECT_TRUE (i.runFor (5000.0, 100.0).empty());

    // The tool reads the note and the position back exactly.
    DecodedKeyReports decoded;
    // The decoder takes the frame from the byte after F0. Index 32 is note 60, as the list starts
    // at 28.
    decodeUmpFrame (expected[32].data() + 1, expected[32].size() - 1, decoded);
    ASSERT_EQ (decoded.reports.size(), 1u);
    EXPECT_EQ (decoded.reports[0].first, 60);
    EXPECT_EQ (decoded.reports[0].second, VirtualKeyCalibration::restPositionOf (60));
}

TEST (VirtualKeyCalibration, FailingKeysReportNoRestAndALateClockCatchesUp)
{
    CalibratingInstrument i;
    i.instrument.getKeyCalibration().setRestFails (28, true);
    i.instrument.getKeyCalibration().setRestFails (61, true);
    i.instrument.getKeyCalibration().setRestFails (100, true);
    // Notes outside MIDI's range are no keys: ignored, nothing written.
    i.instrument.getKeyCalibration().setRestFails (-1, true);
    i.instrument.getKeyCalibration().setRestFails (128, true);

    // Keys that fail are passed over without a report or an error, so 70 of the 73 arrive.
    i.receive (findAllRests);
    // One late tick delivers everything that fell due, in order.
    const auto sent = i.runFor (2000.0, 2000.0);

    std::vector<Bytes> expected;

    for (int note = 28; note <= 100; ++note)
        if (note != 28 && note != 61 && note != 100)
            expected.push_back (restReport (note));

    EXPECT_EQ (sent, expected);
}

TEST (VirtualKeyCalibration, FixedModeEndsTheRestRunAndANewCommandRestartsIt)
{
    CalibratingInstrument i;
    i.receive (findAllRests);
    // Seven intervals of 1000/73 ms end at 95.9 ms, the eighth only at 109.6 ms.
    EXPECT_EQ (i.runFor (100.0).size(), 7u);

    EXPECT_TRUE (i.exchange (fixedMode).empty());
    EXPECT_TRUE (i.runFor (2000.0).empty());
    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0);

    i.receive (findAllRests);
    // The new run starts at the lowest key with a full interval, not where the old one stopped:
    // the first report comes after 13.7 ms, the second would need 27.4 ms.
    const auto again = i.runFor (15.0);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0], restReport (28));
}

TEST (VirtualKeyCalibration, PressedKeysReportTheirDownPositionOnlyWhileDownPositionsAreFound)
{
    CalibratingInstrument i;

    // Before: an ordinary note.
    i.instrument.pressKey (60, 100);
    EXPECT_EQ (i.sent, (std::vector<Bytes> { { 0x90, 60, 100 } }));

    i.receive (fullKeyboardMode);
    i.receive (findDownPositions);
    EXPECT_TRUE (i.runFor (5000.0, 50.0).empty()) << "without automatic presses nothing goes down by itself";

    i.sent.clear();
    i.instrument.pressKey (60, 100);
    i.instrument.pressKey (28, 1);
    i.instrument.pressKey (60, 127);
    // The reports come at once, without the clock. Velocity has no influence, and a key pressed
    // again reports again.
    EXPECT_EQ (i.sent, (std::vector<Bytes> { downReport (60), downReport (28), downReport (60) }));

    DecodedKeyReports decoded;
    decodeUmpFrame (i.sent[1].data() + 1, i.sent[1].size() - 1, decoded);
    ASSERT_EQ (decoded.reports.size(), 1u);
    EXPECT_EQ (decoded.reports[0], std::make_pair (28, VirtualKeyCalibration::downPositionOf (28)));

    i.receive (fixedMode);
    i.sent.clear();
    i.instrument.pressKey (60, 100);
    EXPECT_EQ (i.sent, (std::vector<Bytes> { { 0x90, 60, 100 } }));
}

TEST (VirtualKeyCalibration, AutomaticPressesGoDownOverAllKeysInFullKeyboardMode)
{
    CalibratingInstrument i;
    i.instrument.getKeyCalibration().setAutomaticPresses (true);
    i.receive (fullKeyboardMode);
    i.receive (findDownPositions);

    // A pause first, so that a person sees the keyboard waiting.
    EXPECT_TRUE (i.runFor (VirtualKeyCalibration::firstAutomaticPressDelayMs - 1.0).empty());

    const auto first = i.runFor (1.0);
    EXPECT_EQ (first, (std::vector<Bytes> { downReport (28) }));

    // Then one key every 150 ms up to the top.
    const auto interval = VirtualKeyCalibration::automaticPressIntervalMs;
    // 73 keys less the one already down leave 72 intervals, the last ending exactly on the top
    // key.
    const auto remaining = i.runFor (72 * interval);

    std::vector<Bytes> expected;

    for (int note = 29; note <= 100; ++note)
        expected.push_back (downReport (note));

    EXPECT_EQ (remaining, expected);
    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0);
}

// Which key comes next is remembered across requests: fixed mode ends a request but does not
// return the choice to 60.
TEST (VirtualKeyCalibration, AutomaticPressesInSingleNoteModePressOneKeyPerRequestTheNextEachTime)
{
    CalibratingInstrument i;
    i.instrument.getKeyCalibration().setAutomaticPresses (true);

    for (int expectedNote : { 60, 61, 62 })
    {
        i.receive (singleNoteMode);
        i.receive (findDownPositions);
        // The full pause applies to every request, also after earlier presses.
        EXPECT_NEAR (i.instrument.millisecondsUntilNextEvent(), VirtualKeyCalibration::firstAutomaticPressDelayMs,
                     1e-9);

        EXPECT_EQ (i.runFor (10000.0, 10.0), (std::vector<Bytes> { downReport (expectedNote) }));
        i.receive (fixedMode);
    }
}

TEST (VirtualKeyCalibration, FixedModeStopsAutomaticPresses)
{
    CalibratingInstrument i;
    i.instrument.getKeyCalibration().setAutomaticPresses (true);
    i.receive (fullKeyboardMode);
    i.receive (findDownPositions);

    // Presses fall due at 1500 ms and 1650 ms, so the run is stopped with 71 keys still to go.
    EXPECT_EQ (i.runFor (1500.0 + 150.0).size(), 2u);
    i.receive (fixedMode);
    // Long enough for the remaining keys, which would need 71 * 150 = 10650 ms.
    EXPECT_TRUE (i.runFor (20000.0, 50.0).empty());
}

TEST (VirtualPedalSweep, SustainCalibrationModeSweepsControllerSixtyFourUpHoldsAndDown)
{
    CalibratingInstrument i;

    // The pedal reply comes at once, as for any pedal set; the mode stays
    // what it was: calibration is not a stored mode.
    const auto reply = i.exchange (sustainCalibrationStart);
    ASSERT_EQ (reply.size(), 1u);
    EXPECT_EQ (reply[0][3], 0x23);
    EXPECT_EQ (i.instrument.getSettings().pedals[frontPedal].mode, pedalModeSmooth);

    std::vector<Bytes> rising;

    for (int v = 0; v <= 120; v += 8)
        rising.push_back ({ 0xB0, 64, (uint8_t) v });

    // Steps of 8 from 120 would give 128, beyond a controller's 7-bit range, so the top value is
    // 127. That makes 17 values on the way up.
    rising.push_back ({ 0xB0, 64, 127 });

    // One value every 50 ms on the way up.
    EXPECT_EQ (i.runFor (17 * 50.0), rising);

    // Held for a second.
    EXPECT_TRUE (i.runFor (999.0).empty());

    std::vector<Bytes> falling;

    for (int v = 120; v >= 0; v -= 8)
        falling.push_back ({ 0xB0, 64, (uint8_t) v });

    // The first millisecond completes the hold and brings 120; the other 15 values down to 0
    // follow at 50 ms each.
    EXPECT_EQ (i.runFor (1.0 + 15 * 50.0), falling);
    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0);
}

TEST (VirtualPedalSweep, SweepUsesThePedalChannelAndStopsWhenAnotherModeIsSetOrThePowerGoes)
{
    CalibratingInstrument i;
    i.receive ({ 0xF0, 0x09, 0x00, 0x23, 0x49, 0x03, 0xF7 }); // front pedal on channel 4
    i.receive (sustainCalibrationStart);

    // Channel 4 is status 0xB3, as channels count from 0 in the status byte. The first value comes
    // after one step, so 100 ms yields two.
    EXPECT_EQ (i.runFor (100.0), (std::vector<Bytes> { { 0xB3, 64, 0 }, { 0xB3, 64, 8 } }));

    const auto reply = i.exchange (sustainSmooth);
    EXPECT_EQ (reply.size(), 1u) << "only the pedal reply";
    EXPECT_TRUE (i.runFor (5000.0, 50.0).empty());

    // A power cycle ends the sweep as well: it is no stored mode.
    i.receive (sustainCalibrationStart);
    // One value shows that the sweep is under way before the power goes.
    EXPECT_EQ (i.runFor (50.0).size(), 1u);
    i.instrument.powerCycle();
    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0);
    EXPECT_TRUE (i.runFor (5000.0, 50.0).empty());
}

TEST (VirtualCalibration, NextEventIsTheSoonerOfKeysAndPedal)
{
    CalibratingInstrument i;
    EXPECT_LT (i.instrument.millisecondsUntilNextEvent(), 0.0) << "idle: nothing scheduled";

    i.receive (sustainCalibrationStart);
    EXPECT_DOUBLE_EQ (i.instrument.millisecondsUntilNextEvent(), 50.0);

    i.receive (findAllRests);
    // The pedal's 50 ms still stand, but the first rest report is due after about 13.7 ms.
    EXPECT_DOUBLE_EQ (i.instrument.millisecondsUntilNextEvent(), VirtualKeyCalibration::restReportIntervalMs);

    i.instrument.advanceClock (20.0);
    // The report due at 13.7 ms has gone out and the next is due at 27.4 ms, so about 7.4 ms
    // remain. The schedule counts from the due time, not from the late tick; the pedal still has
    // 30 ms.
    EXPECT_DOUBLE_EQ (i.instrument.millisecondsUntilNextEvent(),
                      2.0 * VirtualKeyCalibration::restReportIntervalMs - 20.0);
}
