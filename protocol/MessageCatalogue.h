#pragma once

#include "protocol/UmpTransport.h"

#include <cstddef>
#include <cstdint>

// Every maker-specific message between the tool and the instrument, named
// once. Senders build their bytes with the helpers below; nobody spells
// these bytes anywhere else.

constexpr uint8_t sysexStart = 0xF0;
constexpr uint8_t sysexEnd = 0xF7;
constexpr uint8_t makerId = 0x09;
/** Second byte of a legacy frame: F0 09 00 <code> ... F7. */
constexpr uint8_t legacyFrameMarker = 0x00;

// Legacy codes: one code names both the request and the reply.
constexpr uint8_t LEG_OUT_VELOCITY_MODE = 0x00;
constexpr uint8_t LEG_OUT_RAW_POSITION_MODE = 0x01;
constexpr uint8_t LEG_OUT_SCALED_POSITION_MODE = 0x02;
constexpr uint8_t LEG_OUT_MUTE_MODE = 0x09;
constexpr uint8_t LEG_KEY_ADJUST = 0x0A;
constexpr uint8_t LEG_PARAMETER_RESET = 0x0B;
constexpr uint8_t LEG_DEEP_CHILL = 0x0C;
constexpr uint8_t LEG_VELOCITY = 0x11;
constexpr uint8_t LEG_VELOCITY_INTERCEPT = 0x12;
constexpr uint8_t LEG_LINEAR_VELOCITY_GAIN = 0x13;
constexpr uint8_t LEG_RELEASE_POSITION = 0x14;
constexpr uint8_t LEG_AFTERTOUCH_GAIN = 0x15;
constexpr uint8_t LEG_PARAMETER_16 = 0x16;
constexpr uint8_t LEG_WINDOW_SIZE = 0x17;
constexpr uint8_t LEG_AFTER_PRESSURE_RESOLUTION = 0x18;
constexpr uint8_t LEG_PARAMETER_1B = 0x1B;
constexpr uint8_t LEG_MINIMUM_VELOCITY = 0x1C;
constexpr uint8_t LEG_EXPO_VEL_SHAPE = 0x1D;
constexpr uint8_t LEG_BOARD_SIZE = 0x1F;
constexpr uint8_t LEG_SERIAL_NUMBER = 0x21;
constexpr uint8_t LEG_PEDAL_CONFIG = 0x23;
constexpr uint8_t LEG_PARAMETER_24 = 0x24;
constexpr uint8_t LEG_FIRMWARE_STATUS = 0x26;
constexpr uint8_t LEG_FIRMWARE_STEP_2 = 0x27;
constexpr uint8_t LEG_VERSION_TEXT = 0x29;
constexpr uint8_t LEG_KEY_SPLIT = 0x2C;
constexpr uint8_t LEG_TRANSPOSE = 0x2D;
constexpr uint8_t LEG_MIDI_CHANNEL = 0x2E;
constexpr uint8_t LEG_SUSTAIN = 0x40;
constexpr uint8_t LEG_FACTORY_RESTORE = 0x52;

/** Offset added to the velocity sensitivity (-16..16) on the wire. */
constexpr int velocitySensitivityOffset = 103;
constexpr int lowestVelocitySensitivity = -16;
constexpr int highestVelocitySensitivity = 16;
/** Key byte of LEG_PEDAL_CONFIG sets: front (sustain) pedal, key 0 = mode. */
constexpr uint8_t sustainPedalModeKey = 0x40;
/** Arguments of LEG_KEY_ADJUST. */
constexpr uint8_t keyAdjustFixedMode = 0x0A;
constexpr uint8_t keyAdjustDownPositions = 0x0C;

// UMP parameter addresses (word 0 of a registered or assignable controller
// on group 0, channel 1).
constexpr uint32_t PARAM_STEP_NUMBER = 0x4020412F;
constexpr uint32_t PARAM_REPORTED_4140 = 0x40204140;
constexpr uint32_t PARAM_VELOCITY_MIN = 0x40204141;
constexpr uint32_t PARAM_SOFT_LEVEL = 0x40204142;
constexpr uint32_t PARAM_HARD_LEVEL = 0x40204143;
constexpr uint32_t PARAM_NOTE_ON_POSITION = 0x40204145;
constexpr uint32_t PARAM_NOTE_OFF_POSITION = 0x40204146;
constexpr uint32_t PARAM_SHARP_ADJUST = 0x4030F905;
constexpr uint32_t PARAM_SUSTAIN_PEDAL_MODE = 0x4030F907;
constexpr uint32_t PARAM_PRESSURE_RESOLUTION = 0x4030F90D;
constexpr uint32_t PARAM_PRESSURE_SHARP_OFFSET = 0x4030F90E;
constexpr uint32_t PARAM_REPORTED_F940 = 0x4030F940;
constexpr uint32_t PARAM_KEY_CALIBRATION_MODE = 0x4030F942;

// UMP frames of the catalogue.
/** UMP_PARAMETER_SET: type-4 packet {address, value}, sent with kind 0x34. */
constexpr uint8_t UMP_PARAMETER_SET = 0x34;
/** UMP_PARAMETER_QUERY: type-0xD packet {0xD001F000, w1, address, 0}, kind 0x3D. */
constexpr uint8_t UMP_PARAMETER_QUERY = 0x3D;
/** UMP_PARAMETER_REPORT: type-0xD frame from the instrument (kind 0x21). */
constexpr uint8_t UMP_PARAMETER_REPORT = 0x0D;
/** UMP_KEY_REPORT: type-4 frame from the instrument (kind 0x21). */
constexpr uint8_t UMP_KEY_REPORT = 0x04;
constexpr uint32_t parameterQueryWord0 = 0xD001F000;

/** Control changes that carry settings on the selected channel. */
constexpr uint8_t ccMidiResolution = 102;
constexpr uint8_t ccControllerTransmission = 104;

/** A legacy frame as built for sending. */
struct LegacyMessage
{
    uint8_t bytes[11] {};
    size_t size = 0;

    const uint8_t* data() const { return bytes; }
};

/** F0 09 00 <code> F7 (5 bytes). */
LegacyMessage legacyCommand (uint8_t code);
/** F0 09 00 <code> <argument> F7 (6 bytes). */
LegacyMessage legacyCommandWithArgument (uint8_t code, uint8_t argument);
/** F0 09 00 <code> 00 00 00 00 00 F7 (10 bytes). */
LegacyMessage legacyQuery (uint8_t code);
/** F0 09 00 <code> 01 v v v v F7 (10 bytes), v masked to 7 bits. */
LegacyMessage legacySet (uint8_t code, uint8_t value);
/** LEG_BOARD_SIZE query: F0 09 00 1F and six zero bytes, F7 (11 bytes). */
LegacyMessage boardSizeQuery();
/** LEG_PEDAL_CONFIG set of the front pedal's mode: F0 09 00 23 40 v F7. */
LegacyMessage pedalModeSet (uint8_t mode);
/** LEG_KEY_SPLIT set: F0 09 00 2C 00 n n n n F7 for a note 28..100,
    F0 09 00 2C 01 00 00 00 00 F7 (split off) for any other note. */
LegacyMessage keySplitSet (int note);

/** UMP_PARAMETER_SET packet {address, value}. */
UmpPacket parameterSetPacket (uint32_t address, uint32_t value);
/** UMP_PARAMETER_QUERY packet {0xD001F000, w1, address, 0}; w1 is
    0x00100000 for the sustain pedal mode and 0 otherwise. */
UmpPacket parameterQueryPacket (uint32_t address);

// SysEx8 firmware stream (UMP type 5, sent in plain 0x21 frames). Every
// message carries data bytes 00 09 (the maker's ID), the command, the
// destination device and the source device; the tool is device 1.
constexpr uint8_t SX8_OTA_WRITE = 0x10; // also data byte 1 of every data packet
constexpr uint8_t SX8_OTA_OPEN_SEND_STREAM = 0x11;
constexpr uint8_t SX8_OTA_OPEN_REPLY_STREAM = 0x12;
constexpr uint8_t SX8_OTA_SEND_STREAM_OPENED = 0x13;
constexpr uint8_t SX8_OTA_REPLY_STREAM_OPENED = 0x14;
constexpr uint8_t SX8_OTA_REPLY_WRITE_ABORT = 0x15;
constexpr uint8_t SX8_OTA_UPDATE_DONE = 0x16;
constexpr uint8_t SX8_OTA_SEND_STREAM_CLOSED = 0x17;
constexpr uint8_t SX8_OTA_SEND_STREAM_REOPENED = 0x18;
constexpr uint8_t SX8_OTA_ERASE = 0x19;
constexpr uint8_t SX8_OTA_SEND_STREAM_REOPENED_ALT = 0x1A;
constexpr uint8_t SX8_OTA_SET_POSITION = 0x1B;
constexpr uint8_t SX8_OTA_READ = 0x1D;
constexpr uint8_t SX8_RC_STATUS_REQ = 0x40;
constexpr uint8_t SX8_RC_STATUS_RPLY = 0x41;

constexpr uint8_t sx8ToolDevice = 1;

/** The SysEx8 device number of the key board that takes a firmware update,
    by the board variant of LEG_BOARD_SIZE: 7 for variant 1, 9 for variant 3,
    10 otherwise. */
constexpr int firmwareTargetDevice (int boardVariant)
{
    return boardVariant == 1 ? 7 : boardVariant == 3 ? 9 : 10;
}

/** SysEx8 status (bits 23..20 of word 0). */
constexpr uint8_t sx8StatusComplete = 0x0;
constexpr uint8_t sx8StatusStart = 0x1;
constexpr uint8_t sx8StatusContinue = 0x2;
constexpr uint8_t sx8StatusEnd = 0x3;

/** The fields of one SysEx8 packet as the stream uses them. */
struct Sx8Fields
{
    uint8_t status = 0;      // bits 23..20 of word 0
    uint8_t byteCount = 0;   // valid data bytes, bits 19..16
    uint8_t stream = 0;      // stream number, bits 15..8
    uint8_t dataByte1 = 0;   // 00 in commands, SX8_OTA_WRITE in data packets
    uint8_t dataByte2 = 0;   // 09 in commands
    uint8_t command = 0;     // data byte 3
    uint8_t destination = 0; // data byte 4
    uint8_t source = 0;      // data byte 5
};

Sx8Fields readSx8Fields (const UmpPacket& packet);

/** A complete (status 0) command message of 13 data bytes: 00 09 command
    destination source, then words 2 and 3. */
UmpPacket sx8CommandPacket (uint8_t stream, uint8_t command, uint8_t destination, uint8_t source, uint32_t word2,
                            uint32_t word3);
