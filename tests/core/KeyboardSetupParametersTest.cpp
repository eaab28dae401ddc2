/*
 * Checks what moving a keyboard setup slider sends and logs, and whether the slider has to move.
 * Each table row gives a slider and a value, which go through sendKeyboardSetupValue into two
 * collectors, one for sent bytes and one for log lines. A returned value is the position the
 * slider must be set to, which runs the same function again; a separate test follows that loop to
 * its end.
 */
#include "protocol/KeyboardSetupParameters.h"

#include "ProtocolCollectors.h"
#include "SentMessages.h"

#include <gtest/gtest.h>

namespace
{
using Slider = KeyboardSetupSlider;

struct SetupCase
{
    const char* name;
    Slider slider;
    // The slider's own unit, scaled differently for each slider. Hard and soft level multiply by
    // 0x10000000 and drop the fraction: 0.05 gives 13421772.8, sent as 0x00CCCCCC. Velocity min
    // and step number multiply by 0x02000000, so 2.5 gives 0x05000000.
    double value;
    // One hex string per message, none for sliders that only log. For 0x19998000 the bytes are 19
    // 99 80 00; their top bits 0, 1, 1, 0 form the leading 06, and the remaining bits follow as 19
    // 19 00 00.
    std::vector<std::string> bytes;
    // The logged number is not always the one sent: step number 40 is logged as 40 while the frame
    // carries 32, whereas sensitivity -5 is logged as the 98 that is sent.
    std::string line;
    // Empty if the slider may stay where it is. That includes hard level 16, which is sent as 15.9
    // without moving the slider.
    std::optional<double> clampedTo;
};

// UMP_PARAMETER_SET frames: F0 09 34, the address's word group, the value's
// word group (high bits of the four bytes first), F7. Value words are logged
// as the framework writes a double, six significant digits.
const std::vector<SetupCase> setupCases {
    { "limit sliders only log", Slider::polyphonicMin, 100, {}, "Polyphone Min:100", {} },
    { "polyphonic max", Slider::polyphonicMax, 127, {}, "Polyphone Max:127", {} },
    { "channel pressure min", Slider::channelPressureMin, 0, {}, "Channel AP Min:0", {} },
    { "channel pressure max", Slider::channelPressureMax, 64, {}, "Channel AP Max:64", {} },

    { "sensitivity -5 travels as 98",
      Slider::sensitivity,
      -5,
      { "F009001101"
        "62626262"
        "F7" },
      "New Velocity On Sensitivity:98",
      {} },
    { "sensitivity 16", Slider::sensitivity, 16, { "F00900110177777777F7" }, "New Velocity On Sensitivity:119", {} },

    { "sharp adjust -46 sends 0x02000000",
      Slider::sharpAdjust,
      -46,
      { "F00934024030790500"
        "02000000"
        "F7" },
      "Sharp Adjust:33554432",
      {} },
    { "sharp adjust 16 sends 0x7E000000",
      Slider::sharpAdjust,
      16,
      { "F00934024030790500"
        "7E000000"
        "F7" },
      "Sharp Adjust:2113929216",
      {} },

    { "hard level 16 goes out as 15.9 (0xFE666600), the slider stays",
      Slider::hardLevel,
      16,
      { "F00934004020414308"
        "7E666600"
        "F7" },
      "Hard Level:4268123648",
      {} },
    { "hard level 1 sends 0x10000000",
      Slider::hardLevel,
      1,
      { "F00934004020414300"
        "10000000"
        "F7" },
      "Hard Level:268435456",
      {} },
    { "hard level 15.75",
      Slider::hardLevel,
      15.75,
      { "F00934004020414308"
        "7C000000"
        "F7" },
      "Hard Level:4227858432",
      {} },

    { "soft level 0.05 sends 0x00CCCCCC",
      Slider::softLevel,
      0.05,
      { "F00934004020414207"
        "004C4C4C"
        "F7" },
      "Soft Level:13421772",
      {} },
    { "soft level 0.5 sends 0x08000000",
      Slider::softLevel,
      0.5,
      { "F00934004020414200"
        "08000000"
        "F7" },
      "Soft Level:134217728",
      {} },

    { "velocity min 1 sends 0x02000000",
      Slider::velocityMin,
      1,
      { "F00934004020414100"
        "02000000"
        "F7" },
      "Velocity Min:33554432",
      {} },
    { "velocity min 2.5 sends 0x05000000",
      Slider::velocityMin,
      2.5,
      { "F00934004020414100"
        "05000000"
        "F7" },
      "Velocity Min:83886080",
      {} },

    { "step number 32 sends 0x40000000",
      Slider::stepNumber,
      32,
      { "F00934004020412F00"
        "40000000"
        "F7" },
      "Step Number:32",
      {} },
    { "step number above 32 sends 32 and moves the slider back",
      Slider::stepNumber,
      40,
      { "F00934004020412F00"
        "40000000"
        "F7" },
      "Step Number:40",
      32.0 },

    { "note-on position 5 sends 10 % (0x19998000) and moves the slider to 10",
      Slider::noteOnPosition,
      5,
      { "F009340040204145"
        "0619190000"
        "F7" },
      "Note On Pos:5%",
      10.0 },
    { "note-on position 10",
      Slider::noteOnPosition,
      10,
      { "F009340040204145"
        "0619190000"
        "F7" },
      "Note On Pos:10%",
      {} },
    { "note-off position 80 sends 75 % (0xBFFF4000)",
      Slider::noteOffPosition,
      80,
      { "F0093400402041460C"
        "3F7F4000"
        "F7" },
      "Note Off Pos:80%",
      75.0 },
    { "note-off position 50 (0x7FFF8000)",
      Slider::noteOffPosition,
      50,
      { "F00934004020414606"
        "7F7F0000"
        "F7" },
      "Note Off Pos:50%",
      {} },
};
} // namespace

TEST (KeyboardSetupParameters, EachSliderValueSendsItsExactFrameAndLogLine)
{
    for (const auto& c : setupCases)
    {
        SCOPED_TRACE (c.name);
        // New collectors for each row, so the comparisons below also catch an extra message or log
        // line.
        SentMessages sent;
        ProtocolCollector log;

        const auto clamped = sendKeyboardSetupValue (c.slider, c.value, sent, log);

        EXPECT_EQ (sent.hex, c.bytes);
        EXPECT_EQ (log.outLines, std::vector<std::string> { c.line });
        EXPECT_EQ (clamped, c.clampedTo);
    }
}

// The slider moved to the clamped value runs the handler again: a note-on
// position dragged to 5 ends up sent twice as 10 % and logged with 5, then 10.
TEST (KeyboardSetupParameters, ClampedSliderSendsAgainWhenMovedBack)
{
    SentMessages sent;
    ProtocolCollector log;
    std::optional<double> value = 5.0;
    int calls = 0;

    // Plays the part of the slider: each returned value is fed back in until none is returned. The
    // limit of 5 ends the loop if the clamped value were clamped again and again.
    while (value.has_value() && ++calls < 5)
        value = sendKeyboardSetupValue (Slider::noteOnPosition, *value, sent, log);

    // The first call turns 5 into 10, and the second accepts 10 and returns nothing.
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (log.outLines, (std::vector<std::string> { "Note On Pos:5%", "Note On Pos:10%" }));
    EXPECT_EQ (sent.hex, (std::vector<std::string> { "F0093400402041450619190000F7", "F0093400402041450619190000F7" }));
}

TEST (KeyboardSetupParameters, NotePositionWordIsAFractionOfFFFF0000)
{
    EXPECT_EQ (notePositionWord (0), 0u);
    // 0xFFFF0000 is 4294901760; a tenth of it is 429490176, which is 0x19998000.
    EXPECT_EQ (notePositionWord (10), 0x19998000u);
    EXPECT_EQ (notePositionWord (100), 0xFFFF0000u);
}
