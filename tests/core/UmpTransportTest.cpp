/*
 * Checks the UMP framing in both directions: packets packed into F0 ... F7 frames, and frames
 * decoded into handler calls. One table drives the first test: a row gives the exact frame, the
 * word count the decoder must return and the calls it must make. Where a row has a packet, its
 * packed bytes are compared first; the decoder then reads the row's expected frame, not the
 * packer's output, so an error in packing does not hide one in decoding. The second test runs
 * through the sixteen message types and ties word count to frame length.
 */
#include "ProtocolCollectors.h"

#include "protocol/UmpTransport.h"

#include <gtest/gtest.h>

namespace
{
enum class Packing
{
    typed,     // packUmpFrameTyped: kind 0x30 + type
    plain,     // packUmpFrame with kind 0x21
    decodeOnly // frame given as it arrives, nothing packed
};

struct FrameCase
{
    const char* name;
    UmpPacket packet;
    Packing packing;
    std::vector<uint8_t> frame; // F0 ... F7 as packed, or as received
    // Result of decodeUmpFrame. 0 stands for a frame cut short as well as for a whole one of
    // another kind than 0x21; a type without a handler call still counts its words.
    int wordsDecoded;
    // One string per call, in order. The note is decimal and the words are hex: byte 0x3C appears
    // as "key 60".
    std::vector<std::string> handlerCalls;
};

// Not meant for decodeOnly rows: whatever is not typed goes through the plain packer.
std::vector<uint8_t> pack (const FrameCase& c)
{
    uint8_t out[maxUmpFrameSize] {};
    const size_t length =
        c.packing == Packing::typed ? packUmpFrameTyped (c.packet, out) : packUmpFrame (c.packet, umpKindPlain, out);
    // Copies just the packer's reported length, so the comparison with the row's frame covers the
    // size too.
    return { out, out + length };
}

// Each 32-bit word travels as a group of five bytes: first the four high bits, the first byte's in
// bit 3, then the four bytes with bit 7 cleared. 0x4030F942 has a high bit only in its third byte,
// F9, so it becomes 02 40 30 79 42.
const FrameCase frameCases[] = {
    { "key calibration mode set, typed: 14 bytes, kind 0x34 is not decoded",
      { { 0x4030F942, 0x0C000000 } },
      Packing::typed,
      { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xF7 },
      0,
      {} },
    { "parameter query, typed: 24 bytes with kind 0x3D, not decoded",
      { { 0xD001F000, 0, 0x4030F90E, 0 } },
      Packing::typed,
      { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      0,
      {} },
    { "parameter query, plain: kind 0x21, four groups decoded",
      { { 0xD001F000, 0, 0x4030F90E, 0 } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      4,
      { "parameter d001f000 00000000 4030f90e 00000000" } },
    { "word with all four high bits set packs as 0F 00 00 00 00",
      { { 0x80808080, 0 } },
      Packing::typed,
      { 0xF0, 0x09, 0x38, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      0,
      {} },
    { "high bits of every word survive the round trip",
      { { 0xD0808080, 0x80808080, 0xFFFFFFFF, 0x7F7F7F7F } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x0F, 0x50, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00,
        0x00, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0xF7 },
      4,
      { "parameter d0808080 80808080 ffffffff 7f7f7f7f" } },
    { "key report: two groups, note from bits 14..8, value from the 7-bit fields of word 1",
      { { 0x40903C00, 0x00123456 } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x04, 0x40, 0x10, 0x3C, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0xF7 },
      2,
      { "key 60 00123456" } },
    { "key report: bit 15 of word 0 and bits 23, 15, 7 of word 1 are not used",
      { { 0x4090BC00, 0x00FFFFFF } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x06, 0x40, 0x10, 0x3C, 0x00, 0x07, 0x00, 0x7F, 0x7F, 0x7F, 0xF7 },
      2,
      { "key 60 007f7f7f" } },
    { "SysEx8 packet goes to the firmware stream",
      { { 0x50012345, 0x6789ABCD, 0x01020304, 0x05060708 } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x00, 0x50, 0x01, 0x23, 0x45, 0x07, 0x67, 0x09, 0x2B,
        0x4D, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x05, 0x06, 0x07, 0x08, 0xF7 },
      4,
      { "sx8 50012345 6789abcd 01020304 05060708" } },
    { "unlisted type is decoded and ignored",
      { { 0x20904000, 0 } },
      Packing::plain,
      { 0xF0, 0x09, 0x21, 0x04, 0x20, 0x10, 0x40, 0x00, 0xF7 },
      1,
      {} },
    { "a frame without its F7 is still whole",
      {},
      Packing::decodeOnly,
      { 0xF0, 0x09, 0x21, 0x04, 0x40, 0x10, 0x3C, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56 },
      2,
      { "key 60 00123456" } },
    { "type 0xD frame one byte short of four groups is dropped",
      {},
      Packing::decodeOnly,
      { 0xF0, 0x09, 0x21, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x00, 0x00, 0x00, 0x00 },
      0,
      {} },
    { "type 4 frame one byte short of two groups is dropped",
      {},
      Packing::decodeOnly,
      { 0xF0, 0x09, 0x21, 0x04, 0x40, 0x10, 0x3C, 0x00, 0x00, 0x00, 0x12, 0x34 },
      0,
      {} },
    { "frame ending inside the type's bytes is dropped", {}, Packing::decodeOnly, { 0xF0, 0x09, 0x21, 0x02 }, 0, {} },
    { "frame of only the header is dropped", {}, Packing::decodeOnly, { 0xF0, 0x09, 0x21 }, 0, {} },
};
} // namespace

TEST (UmpTransport, PacksAndDecodesFrames)
{
    for (const auto& c : frameCases)
    {
        SCOPED_TRACE (c.name);

        if (c.packing != Packing::decodeOnly)
            EXPECT_EQ (pack (c), c.frame);

        const ExactBuffer body (c.frame, 1);
        UmpCollector handler;
        EXPECT_EQ (decodeUmpFrame (body.data(), body.size(), handler), c.wordsDecoded);
        EXPECT_EQ (handler.calls, c.handlerCalls);
    }
}

TEST (UmpTransport, WordCountFollowsTheMessageType)
{
    // Indexed by message type, the top four bits of word 0.
    const int expected[16] = { 1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4 };

    for (uint32_t type = 0; type < 16; ++type)
    {
        UmpPacket packet;
        packet.words[0] = type << 28;
        EXPECT_EQ (umpWordCount (packet), expected[type]) << "type " << type;

        uint8_t out[maxUmpFrameSize];
        // Three header bytes, five per word and the closing F7: type 0xB with three words gives 5
        // * 3 + 4 = 19, and four words give the longest frame, 24.
        EXPECT_EQ (packUmpFrameTyped (packet, out), (size_t) (5 * expected[type] + 4)) << "type " << type;
    }
}
