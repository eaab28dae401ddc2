#pragma once

#include <cstddef>
#include <cstdint>

/** One Universal MIDI Packet: up to four 32-bit words, word 0 first. Words
    beyond the size of the packet's message type are zero and never sent. */
struct UmpPacket
{
    uint32_t words[4] {};
};

/** Words per packet, indexed by the UMP message type (bits 31..28 of word 0). */
extern const uint8_t umpWordCountByType[16];

/** Number of words that count in this packet (from the type of word 0). */
int umpWordCount (const UmpPacket& packet);

/** Kind byte of frames built by sendUmpPacket: 0x30 + the UMP message type. */
constexpr uint8_t umpKindTypedBase = 0x30;
/** Kind byte of frames built by sendUmpPacketPlain, and of every frame the
    instrument sends to the tool. */
constexpr uint8_t umpKindPlain = 0x21;
/** Longest UMP frame: F0 09 kind, four word groups of five bytes, F7. */
constexpr size_t maxUmpFrameSize = 24;

/** Writes the five-byte word group of one 32-bit word. */
void packUmpWord (uint32_t word, uint8_t* group);

/** Rebuilds a 32-bit word from its five-byte word group. */
uint32_t unpackUmpWord (const uint8_t* group);

/** Builds the frame F0 09 kind <word groups> F7 into out (at least
    maxUmpFrameSize bytes) and returns its length, 5 * N + 4. */
size_t packUmpFrame (const UmpPacket& packet, uint8_t kind, uint8_t* out);

/** Frame as sendUmpPacket builds it: kind byte 0x30 + type. */
size_t packUmpFrameTyped (const UmpPacket& packet, uint8_t* out);

/** Receives the packets decodeUmpFrame takes out of the instrument's frames. */
class UmpFrameHandler
{
public:
    virtual ~UmpFrameHandler() = default;

    /** Type 4 (UMP_KEY_REPORT): note from bits 14..8 of word 0, value from the
        three 7-bit fields of word 1 placed at 8-bit steps. */
    virtual void handleKeyReport (int note, uint32_t value) = 0;

    /** Type 5 (SysEx8): firmware stream replies. */
    virtual void handleSx8Packet (const UmpPacket& packet) = 0;

    /** Type 0xD (flex data): UMP_PARAMETER_REPORT. */
    virtual void handleParameterReport (const UmpPacket& packet) = 0;
};

/** Decodes an incoming UMP frame. body points at the byte after F0 (body[0]
    is 0x09, body[1] the kind byte 0x21); length counts the bytes after F0,
    the closing F7 included when present. Returns the number of words decoded;
    a frame shorter than its type requires is dropped (returns 0) and never
    read past its end. Frames whose kind byte is not 0x21 are not decoded. */
int decodeUmpFrame (const uint8_t* body, size_t length, UmpFrameHandler& handler);
