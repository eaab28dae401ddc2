/*
 * Checks the text that describeMidiMessage makes from raw MIDI bytes. A table pairs each message
 * with its exact text, spacing included, and the test compares it with and without a leading time
 * stamp. Complete channel messages and sysex get readable text, while incomplete channel messages,
 * timing clock and stray data bytes come out as plain hex.
 */
#include "ProtocolCollectors.h"

#include "protocol/MidiMessageFormatter.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

struct FormatCase
{
    const char* name;
    Bytes message;
    std::string text;
};

std::string describe (const Bytes& message, const char* leading = "")
{
    // Holds the whole message from its first byte, since the formatter needs the status byte to
    // tell the kind.
    const ExactBuffer buffer (message);
    return describeMidiMessage (buffer.data(), (int) buffer.size(), leading).toStdString();
}

Bytes sysexWithDataBytes (int count)
{
    Bytes message { 0xF0 };

    // Masking keeps the data below 0x80, so no byte can pass for a status byte or an early F7;
    // byte 128 starts again at 0.
    for (int i = 0; i < count; ++i)
        message.push_back ((uint8_t) (i & 0x7F));

    message.push_back (0xF7);
    return message;
}

// Must follow the same i & 0x7F pattern as sysexWithDataBytes, or the long sysex cases stop
// matching.
std::string hexDumpOfDataBytes (int count)
{
    std::string dump;

    for (int i = 0; i < count; ++i)
    {
        // Room for a space, two hex digits and the terminating zero.
        char pair[4];
        std::snprintf (pair, sizeof (pair), i == 0 ? "%02x" : " %02x", i & 0x7F);
        dump += pair;
    }

    return dump;
}

const std::vector<FormatCase>& formatCases()
{
    // Note 60 is C3, so the octave is note / 12 - 2: note 21 gives 1 - 2, hence A-1. Pitch wheel
    // data comes low byte first, so 00 40 is 64 * 128 = 8192. A sysex dump shows at most 255 data
    // bytes, and the total is added only when some are left out. A channel message with a byte
    // missing falls back to hex.
    static const std::vector<FormatCase> cases = {
        { "note on", { 0x90, 0x3C, 0x64 }, "Note on    Ch.  1    C3    100" },
        { "note on, channel 16, sharp", { 0x9F, 0x3D, 0x01 }, "Note on    Ch.  16    C#3    1" },
        { "note on with velocity 0 is a note off", { 0x90, 0x15, 0x00 }, "Note off    Ch.  1    A-1    0" },
        { "note off keeps its velocity", { 0x81, 0x3C, 0x40 }, "Note off    Ch.  2    C3    64" },
        { "note 0", { 0x80, 0x00, 0x00 }, "Note off    Ch.  1    C-2    0" },
        { "program change", { 0xC0, 0x3C }, "Program change    Ch.  1    60" },
        { "pitch wheel top", { 0xE2, 0x7F, 0x7F }, "Pitch wheel    Ch.  3    16383" },
        { "pitch wheel centre", { 0xE0, 0x00, 0x40 }, "Pitch wheel    Ch.  1    8192" },
        { "poly pressure", { 0xA0, 0x40, 0x22 }, "Poly Pressure    Ch.  1    E3: 34" },
        { "channel pressure", { 0xD5, 0x11 }, "Channel pressure    Ch.  6    17" },
        { "all notes off before any controller name", { 0xB0, 0x7B, 0x00 }, "All notes off" },
        { "all sound off before any controller name", { 0xB3, 0x78, 0x00 }, "All sound off" },
        { "meta event", { 0xFF, 0x2F, 0x00 }, "Meta event" },
        { "main volume", { 0xB0, 0x07, 0x64 }, "Main volume    Ch.  1   100" },
        { "expression", { 0xB1, 0x0B, 0x05 }, "Expression    Ch.  2   5" },
        { "sustain", { 0xB0, 0x40, 0x7F }, "Sustain    Ch.  1   127" },
        { "sustain released", { 0xB0, 0x40, 0x00 }, "Sustain    Ch.  1   0" },
        { "soft pedal", { 0xB0, 0x43, 0x7F }, "Soft Pedal    Ch.  1   127" },
        { "named controller", { 0xB0, 0x01, 0x05 }, "Controller  Modulation Wheel (coarse) Ch.  1   5" },
        { "unnamed controller 3", { 0xB0, 0x03, 0x09 }, "Controller  3 Ch.  1   9" },
        { "controller 21", { 0xB0, 0x15, 0x2A }, "Controller  21 Ch.  1   42" },
        { "controller 21 on another channel", { 0xB9, 0x15, 0x01 }, "Controller  21 Ch.  10   1" },
        { "legacy reply", { 0xF0, 0x09, 0x00, 0x1F, 0x00, 0xF7 }, "Sysex 09 00 1f 00" },
        { "empty sysex", { 0xF0, 0xF7 }, "Sysex " },
        { "sysex without its F7 shows every byte it has", { 0xF0, 0x09, 0x00 }, "Sysex 09 00" },
        { "lone F0", { 0xF0 }, "Sysex " },
        { "sysex of 255 data bytes shown whole", sysexWithDataBytes (255), "Sysex " + hexDumpOfDataBytes (255) },
        { "sysex of 300 data bytes shows the first 255 and the count", sysexWithDataBytes (300),
          "Sysex " + hexDumpOfDataBytes (255) + " ... (300 bytes)" },
        { "timing clock", { 0xF8 }, "f8" },
        { "active sensing", { 0xFE }, "fe" },
        { "song position", { 0xF2, 0x10, 0x20 }, "f2 10 20" },
        { "note on missing its velocity", { 0x90, 0x3C }, "90 3c" },
        { "controller missing its value", { 0xB0, 0x40 }, "b0 40" },
        { "program change missing its number", { 0xC0 }, "c0" },
        { "stray data byte", { 0x3C, 0x40 }, "3c 40" },
        { "nothing at all", {}, "" },
    };

    return cases;
}
} // namespace

TEST (MidiMessageFormatter, DescribesEveryKindOfMessage)
{
    for (const auto& c : formatCases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (describe (c.message), c.text);
        // The monitor's time stamp leads the same text, whatever the kind.
        EXPECT_EQ (describe (c.message, "01:02:05.500  -  "), "01:02:05.500  -  " + c.text);
    }
}
