#include "session/KeyCalibrationData.h"

bool applyKeyReport (KeyCalibrationData& data, int note, uint32_t value)
{
    if (data.singleNoteMode != 0)
    {
        // Between two single-note requests the instrument's reports are
        // noise, and so is a second key before the first has been shown.
        if (data.singleNoteWaiting == 0 || data.singleNoteReady != 0)
            return false;

        data.singleNoteNote = (uint8_t) (note & 0x7F);
        data.singleNoteValue = (int32_t) value;
        data.singleNoteReady = 1;
        return true;
    }

    if (KeyCalibrationData::coversNote (note))
        data.restFound[note - KeyCalibrationData::lowestNote] = 1;

    return true;
}
