#include "protocol/UmpTransport.h"

#include "protocol/MessageCatalogue.h"

// Packet sizes of the UMP message types: 0, 1, 2, 6, 7 one word; 3, 4, 8, 9,
// 0xA two; 0xB, 0xC three; 5, 0xD, 0xE, 0xF four.
const uint8_t umpWordCountByType[16] = { 1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4 };

namespace
{
constexpr size_t wordGroupSize = 5;
constexpr size_t frameHeaderSize = 2; // 0x09 and the kind byte, after F0
constexpr int umpTypeSysEx8 = 0x5;

int typeOfWord (uint32_t word)
{
    return (int) (word >> 28);
}
} // namespace

int umpWordCount (const UmpPacket& packet)
{
    return umpWordCountByType[typeOfWord (packet.words[0])];
}

void packUmpWord (uint32_t word, uint8_t* group)
{
    group[0] = (uint8_t) (((word >> 28) & 0x08) | ((word >> 21) & 0x04) | ((word >> 14) & 0x02) | ((word >> 7) & 0x01));
    group[1] = (uint8_t) ((word >> 24) & 0x7F);
    group[2] = (uint8_t) ((word >> 16) & 0x7F);
    group[3] = (uint8_t) ((word >> 8) & 0x7F);
    group[4] = (uint8_t) (word & 0x7F);
}

uint32_t unpackUmpWord (const uint8_t* group)
{
    const uint32_t highBits = group[0];

    return ((highBits & 0x08) << 28) | ((uint32_t) (group[1] & 0x7F) << 24) | ((highBits & 0x04) << 21) |
           ((uint32_t) (group[2] & 0x7F) << 16) | ((highBits & 0x02) << 14) | ((uint32_t) (group[3] & 0x7F) << 8) |
           ((highBits & 0x01) << 7) | (uint32_t) (group[4] & 0x7F);
}

size_t packUmpFrame (const UmpPacket& packet, uint8_t kind, uint8_t* out)
{
    const int wordCount = umpWordCount (packet);
    size_t length = 0;

    out[length++] = 0xF0;
    out[length++] = 0x09;
    out[length++] = kind;

    for (int i = 0; i < wordCount; ++i)
    {
        packUmpWord (packet.words[i], out + length);
        length += wordGroupSize;
    }

    out[length++] = 0xF7;
    return length;
}

size_t packUmpFrameTyped (const UmpPacket& packet, uint8_t* out)
{
    return packUmpFrame (packet, (uint8_t) (umpKindTypedBase + typeOfWord (packet.words[0])), out);
}

int decodeUmpFrame (const uint8_t* body, size_t length, UmpFrameHandler& handler)
{
    // The type sits in the first two bytes of word 0's group.
    if (length < frameHeaderSize + 2 || body[0] != 0x09 || body[1] != umpKindPlain)
        return 0;

    const uint8_t* groups = body + frameHeaderSize;
    const int type = ((groups[1] >> 4) & 0x07) | (groups[0] & 0x08);
    const int wordCount = umpWordCountByType[type];

    // A truncated frame would leave words half-built: drop it whole.
    if (length < frameHeaderSize + wordGroupSize * (size_t) wordCount)
        return 0;

    UmpPacket packet;

    for (int i = 0; i < wordCount; ++i)
        packet.words[i] = unpackUmpWord (groups + wordGroupSize * (size_t) i);

    switch (type)
    {
        case UMP_KEY_REPORT:
        {
            // Only the 7-bit fields carry data: bit 15 of word 0 and bits
            // 23, 15 and 7 of word 1 are not used.
            const int note = (int) ((packet.words[0] >> 8) & 0x7F);
            const uint32_t value = packet.words[1] & 0x007F7F7F;
            handler.handleKeyReport (note, value);
            break;
        }

        case umpTypeSysEx8:
            handler.handleSx8Packet (packet);
            break;

        case UMP_PARAMETER_REPORT:
            handler.handleParameterReport (packet);
            break;

        default:
            break;
    }

    return wordCount;
}
