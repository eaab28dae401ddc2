/*
 * Checks how a key report changes the shared calibration data, depending on the mode and the flags
 * set before the call. A table covers single reports in both modes, and a second test follows
 * several reports through one single-note request.
 */
#include "session/KeyCalibrationData.h"

#include <gtest/gtest.h>

namespace
{
struct KeyReportCase
{
    const char* name;
    bool singleNoteMode;
    bool waiting;
    int note;
    // The expected return value. It can be true with nothing stored, as for notes 27 and 101 just
    // outside the keys.
    bool handedOn;
    bool resultReady;
    int restFoundNote; // 0: none set
};

const KeyReportCase keyReportCases[] = {
    { "full keyboard: rest found for the note", false, false, 60, true, false, 60 },
    { "full keyboard: lowest key", false, false, 28, true, false, 28 },
    { "full keyboard: highest key", false, false, 100, true, false, 100 },
    { "full keyboard: below the keys, handed on but nothing set", false, false, 27, true, false, 0 },
    { "full keyboard: above the keys, handed on but nothing set", false, false, 101, true, false, 0 },
    { "full keyboard: waiting flag does not matter", false, true, 40, true, false, 40 },
    { "single note, waiting: the result is taken", true, true, 64, true, true, 0 },
    { "single note, not waiting: dropped", true, false, 64, false, false, 0 },
};

int countRestFound (const KeyCalibrationData& data)
{
    int count = 0;

    // Counts over all keys, so a flag set for the wrong note is noticed as well as a missing one.
    for (auto flag : data.restFound)
        count += flag != 0 ? 1 : 0;

    return count;
}
} // namespace

TEST (KeyCalibration, KeyReportsFollowTheCalibrationMode)
{
    constexpr uint32_t value = 0x00123456;

    for (const auto& c : keyReportCases)
    {
        SCOPED_TRACE (c.name);
        KeyCalibrationData data;
        data.singleNoteMode = c.singleNoteMode ? 1 : 0;
        data.singleNoteWaiting = c.waiting ? 1 : 0;

        EXPECT_EQ (applyKeyReport (data, c.note, value), c.handedOn);

        EXPECT_EQ (data.singleNoteReady != 0, c.resultReady);
        // Without a result the note and value must keep their initial 0, so a dropped report
        // leaves no trace.
        EXPECT_EQ ((int) data.singleNoteNote, c.resultReady ? c.note : 0);
        EXPECT_EQ (data.singleNoteValue, c.resultReady ? (int32_t) value : 0);

        EXPECT_EQ (countRestFound (data), c.restFoundNote != 0 ? 1 : 0);

        // The array starts at the lowest key: note 60 is index 60 - 28 = 32, and note 100 is the
        // last, 72.
        if (c.restFoundNote != 0)
            EXPECT_EQ (data.restFound[c.restFoundNote - KeyCalibrationData::lowestNote], 1);
    }
}

// Two keys pressed within one poll of the dialog: the first one is shown, and
// the second is dropped rather than lighting a key it never names.
TEST (KeyCalibration, SingleNoteKeepsTheFirstKeyUntilItHasBeenShown)
{
    KeyCalibrationData data;
    data.singleNoteMode = 1;
    data.singleNoteWaiting = 1;

    EXPECT_TRUE (applyKeyReport (data, 61, 111));
    EXPECT_FALSE (applyKeyReport (data, 62, 222));
    EXPECT_EQ (data.singleNoteNote, 61);
    EXPECT_EQ (data.singleNoteValue, 111);

    // The next request takes the next key.
    data.singleNoteReady = 0;
    // The waiting flag has been 1 since the start, so it was the ready flag that kept note 62 out.
    // Clearing it is enough to let the next key in.
    EXPECT_TRUE (applyKeyReport (data, 62, 222));
    EXPECT_EQ (data.singleNoteNote, 62);
}
