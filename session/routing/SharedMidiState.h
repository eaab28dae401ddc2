#pragma once

#include <atomic>
#include <cstdint>

/** Which incoming message kinds the monitor shows. Written by the monitor's
    toggles, read by the routing; both on the message thread. */
struct MonitorFilters
{
    uint8_t showNoteOn = 1;
    uint8_t showNoteOff = 1;
    uint8_t showReplies = 0;
    uint8_t showPressure = 1;
    uint8_t showSysex = 0;
    uint8_t showTime = 0;
    uint8_t showSustain = 1;
    uint8_t showControllers = 1;
};

/** The key-calibration switches: three consecutive bytes, in this order,
    which the on-screen keyboard reads through one pointer. Written on the
    message thread, read on the MIDI input thread too. */
struct KeyCalibrationSwitches
{
    std::atomic<uint8_t> keyCalibrationActive { 0 };
    std::atomic<uint8_t> keyCalibrationAux { 0 };
    std::atomic<uint8_t> keyCalibrationNoteEcho { 0 };
};

/** Last polyphonic pressure per note; written on the MIDI input thread,
    read by the keyboard's painting. */
struct PolyPressureTable
{
    std::atomic<int32_t> values[128] {};
};

/** The sustain pedal's last level: controller 64, or 21, which carries the
    pedal's travel while it is calibrated. Recorded on the MIDI input thread
    where the messages are routed, before any monitor filter; read by the
    pedal calibration's meter. */
using SustainPedalLevel = std::atomic<uint8_t>;
