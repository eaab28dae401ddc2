#pragma once

#include "protocol/InstrumentKeys.h"

#include <atomic>
#include <cstdint>

/** Key-calibration progress that the instrument's key reports fill in and the
    key calibration dialog polls. Notes 28..100, one flag each. */
struct KeyCalibrationData
{
    static constexpr int lowestNote = InstrumentKeys::lowestNote;
    static constexpr int highestNote = InstrumentKeys::highestNote;
    static constexpr int noteCount = InstrumentKeys::count;

    static constexpr bool coversNote (int note) { return InstrumentKeys::contains (note); }

    // Set and read on the message thread only.
    uint8_t singleNoteMode = 0;
    uint8_t singleNoteWaiting = 0;
    uint8_t singleNoteReady = 0;
    uint8_t singleNoteNote = 0;
    int32_t singleNoteValue = 0;
    uint8_t restFound[noteCount] {};

    // Written by the MIDI input thread, polled on the message thread.
    std::atomic<uint8_t> keyDown[noteCount] {};
};

/** Applies one packet key report (note, value) to the calibration data.
    Returns true when the report is to be handed on as a program change on
    channel 1 (program number = note), false when it is dropped. */
bool applyKeyReport (KeyCalibrationData& data, int note, uint32_t value);
