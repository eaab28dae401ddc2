/*
 * Builds the byte frames and UMP words for messages to the instrument, and splits a SysEx8 packet
 * back into its fields. The legacy builders all end in one frame function that adds the start,
 * maker, marker and end bytes, so they supply only a code and a payload. Nothing is sent here and
 * no state is kept: each function returns a finished value to its caller.
 */
#include "protocol/MessageCatalogue.h"

#include "protocol/InstrumentKeys.h"

#include <initializer_list>

namespace
{
LegacyMessage legacyFrame (uint8_t code, std::initializer_list<uint8_t> payload)
{
    // Five bytes surround the payload and the array holds 11, so a payload may have at most six
    // bytes; the board size query uses them all.
    LegacyMessage message;
    message.bytes[message.size++] = sysexStart;
    message.bytes[message.size++] = makerId;
    message.bytes[message.size++] = legacyFrameMarker;
    message.bytes[message.size++] = code;

    for (auto byte : payload)
        message.bytes[message.size++] = byte;

    message.bytes[message.size++] = sysexEnd;
    return message;
}

LegacyMessage legacyFourfold (uint8_t code, uint8_t flag, uint8_t value)
{
    return legacyFrame (code, { flag, value, value, value, value });
}
} // namespace

LegacyMessage legacyCommand (uint8_t code)
{
    return legacyFrame (code, {});
}

LegacyMessage legacyCommandWithArgument (uint8_t code, uint8_t argument)
{
    return legacyFrame (code, { (uint8_t) (argument & 0x7F) });
}

LegacyMessage legacyQuery (uint8_t code)
{
    return legacyFourfold (code, 0, 0);
}

LegacyMessage legacySet (uint8_t code, uint8_t value)
{
    return legacyFourfold (code, 1, (uint8_t) (value & 0x7F));
}

LegacyMessage boardSizeQuery()
{
    return legacyFrame (LEG_BOARD_SIZE, { 0, 0, 0, 0, 0, 0 });
}

LegacyMessage pedalModeSet (uint8_t mode)
{
    return legacyFrame (LEG_PEDAL_CONFIG, { sustainPedalModeKey, (uint8_t) (mode & 0x7F) });
}

LegacyMessage keySplitSet (int note)
{
    // Flag 0 goes with a split note and flag 1 with split off, so legacySet, which sends flag 1,
    // does not fit here.
    if (InstrumentKeys::contains (note))
        return legacyFourfold (LEG_KEY_SPLIT, 0, (uint8_t) note);

    return legacyFourfold (LEG_KEY_SPLIT, 1, 0); // split off
}

UmpPacket parameterSetPacket (uint32_t address, uint32_t value)
{
    UmpPacket packet;
    packet.words[0] = address;
    packet.words[1] = value;
    return packet;
}

UmpPacket parameterQueryPacket (uint32_t address)
{
    UmpPacket packet;
    packet.words[0] = parameterQueryWord0;
    packet.words[1] = address == PARAM_SUSTAIN_PEDAL_MODE ? 0x00100000u : 0u;
    packet.words[2] = address;
    return packet;
}

Sx8Fields readSx8Fields (const UmpPacket& packet)
{
    const uint32_t word0 = packet.words[0];
    const uint32_t word1 = packet.words[1];
    Sx8Fields fields;
    // Word 0 = 0x500D0310 gives status 0, byteCount 13, stream 3 and dataByte1 0x10. The type in
    // the top four bits is not looked at, so the caller must already know that this is a type 5
    // packet.
    fields.status = (uint8_t) ((word0 >> 20) & 0x0F);
    fields.byteCount = (uint8_t) ((word0 >> 16) & 0x0F);
    fields.stream = (uint8_t) ((word0 >> 8) & 0xFF);
    fields.dataByte1 = (uint8_t) (word0 & 0xFF);
    fields.dataByte2 = (uint8_t) (word1 >> 24);
    fields.command = (uint8_t) ((word1 >> 16) & 0xFF);
    fields.destination = (uint8_t) ((word1 >> 8) & 0xFF);
    fields.source = (uint8_t) (word1 & 0xFF);
    return fields;
}

UmpPacket sx8CommandPacket (uint8_t stream, uint8_t command, uint8_t destination, uint8_t source, uint32_t word2,
                            uint32_t word3)
{
    constexpr uint32_t completeOf13Bytes = 0x500D0000; // type 5, status 0, 13 data bytes, data byte 1 = 00
    UmpPacket packet;
    // Stream 3, command 0x11, destination 7 and source 1 give the words 0x500D0300 and 0x09110701.
    packet.words[0] = completeOf13Bytes | (uint32_t) stream << 8;
    packet.words[1] = (uint32_t) makerId << 24 | (uint32_t) command << 16 | (uint32_t) destination << 8 | source;
    packet.words[2] = word2;
    packet.words[3] = word3;
    return packet;
}
