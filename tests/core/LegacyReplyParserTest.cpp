/*
 * Feeds legacy reply messages to parseLegacyReply and checks the posted lines, the reports about
 * the instrument and the state kept between calls. The fixture owns state and collector, so
 * replies within one test build on each other unless the test resets both. Two tables cover single
 * replies, one with messages that are long enough and one with messages cut short. Later tests
 * send several replies in a row, because version slots, pedal records and progress dots depend on
 * what came before.
 */
#include "ProtocolCollectors.h"

#include "protocol/LegacyReplyParser.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

/** Feeds whole messages (F0 ... F7) to the parser as the routing does:
        the bytes after F0, in a buffer of exactly their size. */
struct ParserFixture : public ::testing::Test
{
    // Carries pedal records, the version slot and the dot count from one parse to the next.
    // GoogleTest builds a new fixture for each test, but a loop inside one test has to reset it by
    // hand.
    LegacyReplyState state;
    ProtocolCollector collector;

    void parse (const Bytes& message)
    {
        const ExactBuffer body (message, 1);
        // The collector is passed twice because it serves as both receivers, so one object ends up
        // with the lines and the reports.
        parseLegacyReply (body.data(), body.size(), state, collector, collector);
    }

    void parseText (const std::string& text)
    {
        // Code 0x29 marks a text reply: the characters follow the code directly, with no byte in
        // between.
        Bytes message { 0xF0, 0x09, 0x00, 0x29 };
        message.insert (message.end(), text.begin(), text.end());
        message.push_back (0xF7);
        parse (message);
    }
};

// One message and everything it must produce. An empty list means that nothing may be posted or
// reported, and the order of several entries counts.
struct ReplyCase
{
    const char* name;
    Bytes message;
    Texts lines;
    Texts reports;
};

// In single-value replies the value is the second byte after the code: in 11 01 67 it is 0x67.
// Velocity sensitivity is the value minus 103, so 98 gives -5; pressure mode is reported with 16
// but not with 17 or -17. Transpose counts from 60 and keeps the semitones from 0 to 11, so 59,
// one below, becomes 11 with octave -1. Board sizes are four bytes followed by the variant, and
// the second line gives their sum: 4 * 22 = 88.
const ReplyCase replyCases[] = {
    { "velocity mode", { 0xF0, 0x09, 0x00, 0x00, 0xF7 }, { "midi out to velocity mode" }, {} },
    { "raw position mode", { 0xF0, 0x09, 0x00, 0x01, 0xF7 }, { "midi out to raw position mode" }, {} },
    { "scaled position mode", { 0xF0, 0x09, 0x00, 0x02, 0xF7 }, { "midi out to scaled position mode" }, {} },
    { "mute mode, trailing bytes unread", { 0xF0, 0x09, 0x00, 0x09, 0x55, 0xF7 }, { "midi out to mute mode" }, {} },
    { "key adjust", { 0xF0, 0x09, 0x00, 0x0A, 0xF7 }, { "Key adjust start" }, {} },
    { "parameter reset", { 0xF0, 0x09, 0x00, 0x0B, 0xF7 }, { "Parameter Reset" }, {} },
    { "factory restore", { 0xF0, 0x09, 0x00, 0x52, 0xF7 }, { "Parameter Reset" }, {} },
    { "deep chill", { 0xF0, 0x09, 0x00, 0x0C, 0xF7 }, { "Target to deep chill mode" }, {} },

    { "velocity 103 is sensitivity 0 and turns pressure on",
      { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x67, 0x67, 0x67, 0x67, 0xF7 },
      { "Velocity:  00" },
      { "velocity-sensitivity 0", "pressure-mode 1" } },
    { "velocity 98 is sensitivity -5",
      { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x62, 0x62, 0x62, 0x62, 0xF7 },
      { "Velocity:  -5" },
      { "velocity-sensitivity -5", "pressure-mode 1" } },
    { "velocity 119 is sensitivity 16, the top of the slider",
      { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x77, 0x77, 0x77, 0x77, 0xF7 },
      { "Velocity:  16" },
      { "velocity-sensitivity 16", "pressure-mode 1" } },
    { "velocity 120 is past the slider: pressure mode left alone",
      { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x78, 0x78, 0x78, 0x78, 0xF7 },
      { "Velocity:  17" },
      { "velocity-sensitivity 17" } },
    { "velocity 86 is past the slider at the bottom",
      { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x56, 0x56, 0x56, 0x56, 0xF7 },
      { "Velocity:  -17" },
      { "velocity-sensitivity -17" } },
    { "velocity intercept", { 0xF0, 0x09, 0x00, 0x12, 0x00, 0x05, 0xF7 }, { "new velocity intercept5" }, {} },
    { "linear velocity gain", { 0xF0, 0x09, 0x00, 0x13, 0x00, 0x07, 0xF7 }, { "Linear Velocity Gain:  07" }, {} },
    { "release position in hex", { 0xF0, 0x09, 0x00, 0x14, 0x00, 0x2A, 0xF7 }, { "Release Position:  2a" }, {} },
    { "aftertouch gain",
      { 0xF0, 0x09, 0x00, 0x15, 0x01, 0x40, 0x40, 0x40, 0x40, 0xF7 },
      { "AfterTouch Gain:  64" },
      { "pressure-gain 64" } },
    { "aftertouch gain without F7",
      { 0xF0, 0x09, 0x00, 0x15, 0x01, 0x40 },
      { "AfterTouch Gain:  64" },
      { "pressure-gain 64" } },
    { "window size", { 0xF0, 0x09, 0x00, 0x17, 0x00, 0x08, 0xF7 }, { "Window Size:  08" }, {} },
    { "after pressure resolution",
      { 0xF0, 0x09, 0x00, 0x18, 0x00, 0x0C, 0xF7 },
      { "After Pressure Resolution:  12" },
      {} },
    { "minimum velocity", { 0xF0, 0x09, 0x00, 0x1C, 0x00, 0x01, 0xF7 }, { "Minimum Velocity:  01" }, {} },
    { "velocity curve shape",
      { 0xF0, 0x09, 0x00, 0x1D, 0x00, 0x03, 0xF7 },
      { "ExpoVelShape:  03" },
      { "velocity-curve 3" } },
    { "serial number", { 0xF0, 0x09, 0x00, 0x21, 0x00, 0x05, 0xF7 }, { "serial number  05" }, { "serialNumber 5" } },
    { "sustain", { 0xF0, 0x09, 0x00, 0x40, 0x00, 0x7F, 0xF7 }, { "Sustain: 127" }, {} },
    { "parameter 16 is silent", { 0xF0, 0x09, 0x00, 0x16, 0x00, 0x7F, 0xF7 }, {}, {} },
    { "parameter 1B is silent", { 0xF0, 0x09, 0x00, 0x1B, 0x00, 0x7F, 0xF7 }, {}, {} },
    { "parameter 24 is silent", { 0xF0, 0x09, 0x00, 0x24, 0x00, 0x7F, 0xF7 }, {}, {} },
    { "unknown code is ignored", { 0xF0, 0x09, 0x00, 0x30, 0x00, 0x7F, 0xF7 }, {}, {} },

    { "key split",
      { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0xF7 },
      { "Key Split Note: 60" },
      { "split 60" } },
    { "midi channel is 0-based on the wire",
      { 0xF0, 0x09, 0x00, 0x2E, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      { "Midi Channel: 01" },
      { "channel 1" } },
    { "midi channel 16",
      { 0xF0, 0x09, 0x00, 0x2E, 0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0xF7 },
      { "Midi Channel: 16" },
      { "channel 16" } },

    { "transpose 60 is no transpose",
      { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0x3C, 0x3C, 0x3C, 0x3C, 0xF7 },
      { "Transpose: 60" },
      { "transpose 0", "octave 0" } },
    { "transpose 59 is +11 one octave down",
      { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0x3B, 0x3B, 0x3B, 0x3B, 0xF7 },
      { "Transpose: 59" },
      { "transpose 11", "octave -1" } },
    { "transpose 73 is +1 one octave up",
      { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0x49, 0x49, 0x49, 0x49, 0xF7 },
      { "Transpose: 73" },
      { "transpose 1", "octave 1" } },
    { "transpose 35 is below range: no transpose",
      { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0x23, 0x23, 0x23, 0x23, 0xF7 },
      { "Transpose: 35" },
      { "transpose 0", "octave 0" } },
    { "transpose 36 is two octaves down",
      { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0x24, 0x24, 0x24, 0x24, 0xF7 },
      { "Transpose: 36" },
      { "transpose 0", "octave -2" } },

    { "four boards of 22 keys",
      { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x16, 0x16, 0x16, 0x04, 0xF7 },
      { "BoardSize report 22 22 22 22", "88 Notes -> 4 Boards sized:22 22 22 22" },
      { "boardSizes 22 22 22 22 variant 4" } },
    { "one board of 73 keys",
      { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x49, 0x00, 0x00, 0x00, 0x01, 0xF7 },
      { "BoardSize report 73 0 0 0", "73 Notes: 1 Board sized:73" },
      { "boardSizes 73 0 0 0 variant 1" } },
    { "one board not in the first place shows its own size",
      { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x00, 0x49, 0x00, 0x00, 0x01, 0xF7 },
      { "BoardSize report 0 73 0 0", "73 Notes: 1 Board sized:73" },
      { "boardSizes 0 73 0 0 variant 1" } },
    { "three boards, sizes shown in reverse",
      { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x0A, 0x14, 0x1E, 0x00, 0x03, 0xF7 },
      { "BoardSize report 10 20 30 0", "60 Notes -> 3 Boards sized:0 30 20 10" },
      { "boardSizes 10 20 30 0 variant 3" } },
    { "no boards",
      { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      { "BoardSize report 0 0 0 0", "0 Notes -> 0 Boards sized:0 0 0 0" },
      { "boardSizes 0 0 0 0 variant 1" } },

    { "back pedal switch on sustain",
      { 0xF0, 0x09, 0x00, 0x23, 0x10, 0x01, 0x12, 0x40, 0xF7 },
      { " back pedal  sustain switch chan # 1 hyst  0" },
      {} },
    { "front pedal with every shown field",
      { 0xF0, 0x09, 0x00, 0x23, 0x00, 0x02, 0x01, 0x05, 0x02, 0x07, 0x06, 0x03, 0x09, 0x0F, 0xF7 },
      { " front pedal  contr#   7 smooth inverted chan #16 hyst  5" },
      {} },
    { "aux 3 pedal, unknown key skipped, odd byte ignored",
      { 0xF0, 0x09, 0x00, 0x23, 0x30, 0x03, 0x23, 0x09, 0x22, 0x43, 0x05, 0xF7 },
      { " aux 3 pedal  soft raw chan # 1 hyst  0" },
      {} },
    { "aux 2 pedal, expression, bad mode, masked flags and channel",
      { 0xF0, 0x09, 0x00, 0x23, 0x20, 0x05, 0x22, 0x0B, 0x26, 0x02, 0x29, 0x7F, 0xF7 },
      { " aux 2 pedal  expression bad data chan #16 hyst  0" },
      {} },
};

// Ignored replies must leave the state like a new one, since a half-applied change would show up
// only in a later reply.
bool stateIsUntouched (const LegacyReplyState& state)
{
    const LegacyReplyState fresh;
    bool same = state.firmwareProgress == fresh.firmwareProgress && state.versionSlotIndex == fresh.versionSlotIndex &&
                state.progressDotCount == fresh.progressDotCount;

    // Pedal fields are compared one by one with zero, so a field added to PedalRecord is not
    // covered until it is added here.
    for (const auto& pedal : state.pedalRecords)
        same = same && pedal.mode == 0 && pedal.hysteresis == 0 && pedal.controllerNumber == 0 &&
               pedal.key4Field == 0 && pedal.key5Field == 0 && pedal.flags == 0 && pedal.channel == 0;

    return same;
}
} // namespace

TEST_F (ParserFixture, EachReplyPostsItsLineAndReportsWhatItSays)
{
    for (const auto& c : replyCases)
    {
        SCOPED_TRACE (c.name);
        // Needed for each case, because a pedal's line also shows fields stored by earlier
        // replies, and the collector keeps what it has gathered.
        state = {};
        collector = {};

        parse (c.message);

        EXPECT_EQ (collector.inLines, c.lines);
        EXPECT_EQ (collector.reports, c.reports);
        EXPECT_TRUE (collector.outLines.empty());
    }
}

// The closing F7 may be absent but the value may not: the table above accepts a gain that ends
// right after its value, while here the value itself is missing.
TEST_F (ParserFixture, RepliesCutShortAreIgnoredWithoutReadingPastTheirEnd)
{
    // An F7 in the place of a value must not be read as one; as a velocity it would give 247 - 103
    // = 144. A board size reply needs all four sizes and the variant, and a pedal reply needs at
    // least one whole pair of key and value.
    const std::pair<const char*, Bytes> cases[] = {
        { "nothing after F0", { 0xF0 } },
        { "no code", { 0xF0, 0x09, 0x00 } },
        { "no code before F7", { 0xF0, 0x09, 0x00, 0xF7 } },
        { "velocity without value", { 0xF0, 0x09, 0x00, 0x11, 0x01 } },
        { "velocity whose value would be the F7", { 0xF0, 0x09, 0x00, 0x11, 0x01, 0xF7 } },
        { "gain without value", { 0xF0, 0x09, 0x00, 0x15, 0x01, 0xF7 } },
        { "curve shape without value", { 0xF0, 0x09, 0x00, 0x1D, 0xF7 } },
        { "transpose without value", { 0xF0, 0x09, 0x00, 0x2D, 0x01, 0xF7 } },
        { "key split without value", { 0xF0, 0x09, 0x00, 0x2C, 0xF7 } },
        { "channel without value", { 0xF0, 0x09, 0x00, 0x2E } },
        { "board size without variant", { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x16, 0x16, 0x16, 0xF7 } },
        { "board size without the last size", { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x16, 0x16 } },
        { "pedal without a whole pair", { 0xF0, 0x09, 0x00, 0x23, 0x10, 0xF7 } },
        { "pedal without payload", { 0xF0, 0x09, 0x00, 0x23 } },
    };

    for (const auto& [name, message] : cases)
    {
        SCOPED_TRACE (name);
        state = {};
        collector = {};

        parse (message);

        EXPECT_TRUE (collector.inLines.empty());
        EXPECT_TRUE (collector.reports.empty());
        EXPECT_TRUE (stateIsUntouched (state));
    }
}

// No reset between the replies, so the reports must pile up in order of arrival. The value 0x33
// comes out as 51.
TEST_F (ParserFixture, ReportsWhatTheInstrumentSaysAboutItself)
{
    parse ({ 0xF0, 0x09, 0x00, 0x15, 0x01, 0x33, 0x33, 0x33, 0x33, 0xF7 });
    parse ({ 0xF0, 0x09, 0x00, 0x1D, 0x01, 0x06, 0x06, 0x06, 0x06, 0xF7 });
    parse ({ 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x17, 0x18, 0x00, 0x04, 0xF7 });

    EXPECT_EQ (collector.reports,
               (Texts { "pressure-gain 51", "velocity-curve 6", "boardSizes 22 23 24 0 variant 4" }));
}

TEST_F (ParserFixture, BoardVariantIsFourThreeOrOne)
{
    // Only 3 and 4 are kept as they are; the other bytes tried, 0 and 2 included, end up as 1.
    const std::pair<uint8_t, int> cases[] = { { 4, 4 }, { 3, 3 }, { 1, 1 }, { 0, 1 }, { 2, 1 }, { 7, 1 } };

    for (const auto& [variantByte, variant] : cases)
    {
        parse ({ 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x49, 0x00, 0x00, 0x00, variantByte, 0xF7 });
        EXPECT_EQ (collector.reports.back(), "boardSizes 73 0 0 0 variant " + std::to_string (variant))
            << "variant byte " << (int) variantByte;
    }
}

TEST_F (ParserFixture, PedalRecordKeepsFieldsTheReplyDoesNotCarry)
{
    // After code 0x23 come pairs of key and value. The high half of the first key picks the pedal
    // (0 front, 1 back, 2 aux 2, 3 aux 3) and the low half of a key names the field: 10 02 sets
    // the back pedal's mode to 2, and 12 43 its controller number to 0x43 = 67.
    parse ({ 0xF0, 0x09, 0x00, 0x23, 0x10, 0x02, 0x12, 0x43, 0x14, 0x11, 0x15, 0x22, 0x19, 0x03, 0xF7 });
    // A single pair, field 1 with value 9, so only the hysteresis may change. The line still shows
    // pedal, mode and channel from the first reply.
    parse ({ 0xF0, 0x09, 0x00, 0x23, 0x11, 0x09, 0xF7 });

    EXPECT_EQ (collector.inLines.back(), " back pedal  soft smooth chan # 4 hyst  9");

    const PedalRecord& back = state.pedalRecords[1];
    EXPECT_EQ (back.mode, 2);
    EXPECT_EQ (back.hysteresis, 9);
    EXPECT_EQ (back.controllerNumber, 67);
    EXPECT_EQ (back.key4Field, 0x11);
    EXPECT_EQ (back.key5Field, 0x22);
    // Stored from 0, so this 3 is printed as channel 4.
    EXPECT_EQ (back.channel, 3);
    EXPECT_EQ (state.pedalRecords[0].controllerNumber, 0) << "other pedals untouched";
}

// The line is the version, an underscore and the date. The version runs from "v:" to "size"; the
// date comes from the 12 characters after "k", with its second word moved to the front, so "Mar 14
// 2024" becomes 14Mar2024.
TEST (BoardVersionLine, DerivedFromTheBoardsText)
{
    // Without a "k" the same reordering hits the start of the text: "P:0 v:2.0 si" splits into
    // P:0, v:2.0 and si, which join to v:2.0P:0si.
    const std::pair<const char*, const char*> cases[] = {
        { "P:0 v:1.2.3 size 1234 k Mar 14 2024", "v1.2.3_14Mar2024" },
        { "P:0 v:3.1 size 10 k Jan 1 2025", "v3.1_1Jan2025" },   // fewer than 12 characters after k
        { "P:0 v:1 v:2 size 1 k Apr 2 2023", "v1 v2_2Apr2023" }, // every "v:" loses its colon
        { "P:0 v:1.2.3 k Mar 14 2024", "_14Mar2024" },           // no "size": no version part
        { "P:0 size 5 v:1.0 k Mar 14 2024", "_14Mar2024" },      // "size" before "v:"
        { "P:0 v:2.0 size 99", "v2.0_v:2.0P:0si" },              // no "k": the first 12 characters
        { "P:0", "_P:0" },
    };

    for (const auto& [text, line] : cases)
        EXPECT_EQ (boardVersionLineFromText (text).toStdString(), line) << text;
}

TEST_F (ParserFixture, VersionTextsFillTheFourBoardLinesInTurn)
{
    // Five versions for four slots, so the fifth is reported for board 0 again.
    for (int board = 1; board <= 5; ++board)
        parseText ("P:0 v:1.0." + std::to_string (board) + " size 10 k Mar 14 2024");

    // A text without a version is posted but must not use up a slot.
    parseText ("no board line here");

    EXPECT_EQ (collector.reports, (Texts { "boardVersion 0 v1.0.1_14Mar2024", "boardVersion 1 v1.0.2_14Mar2024",
                                           "boardVersion 2 v1.0.3_14Mar2024", "boardVersion 3 v1.0.4_14Mar2024",
                                           "boardVersion 0 v1.0.5_14Mar2024" }));
    // Five steps through four slots leave the index at 5 % 4 = 1, where the next version will go.
    EXPECT_EQ (state.versionSlotIndex, 1);
    ASSERT_EQ (collector.inLines.size(), 6u);
    EXPECT_EQ (collector.inLines[0], "P:0 v:1.0.1 size 10 k Mar 14 2024");
    EXPECT_EQ (collector.inLines[5], "no board line here");
}

// Dots 1 to 31 belong to phase 2, 32 to 61 to phase 3 and 62 to 93 to phase 4; then the count
// starts over.
TEST_F (ParserFixture, ProgressDotsMoveThroughThreePhasesAndWrapAfter93)
{
    // Phases 3 and 4 spread a quarter of the bar over 29 steps, counted from the phase's first
    // dot. Dot 33 is one step into phase 3, about 0.509; dot 90 is 90 - 62 = 28 steps into phase
    // 4, about 0.991.
    const std::pair<int, float> progressAfterDot[] = {
        { 1, 0.25f }, // phase 2, first dot
        { 30, 0.5f }, // phase 2's quarter is full
        { 31, 0.5f }, // its last dot stays within it
        { 32, 0.5f }, // phase 3 starts
        { 33, 1.0f / 29.0f * 0.25f + 0.5f },
        { 62, 0.75f }, // phase 4 starts
        { 90, 28.0f / 29.0f * 0.25f + 0.75f },
        { 93, 1.0f }, // the bar stops at full
        { 94, 0.5f }, // counted as phase 2 again, its counter goes on past its quarter
    };

    int dots = 0;

    for (const auto& [dot, progress] : progressAfterDot)
    {
        // The count lives in the state, so only the dots missing up to this checkpoint are sent:
        // from 1 to 30 that is 29 more.
        while (dots < dot)
        {
            parseText (".");
            ++dots;
        }

        EXPECT_FLOAT_EQ (state.firmwareProgress, progress) << "after dot " << dot;
    }

    EXPECT_EQ (state.progressDotCount, 1);
    EXPECT_EQ (collector.inLines, Texts (94, "."));

    // Both texts contain a dot without being exactly ".", and the trailing space is not trimmed
    // away.
    parseText ("..");
    parseText (". ");
    EXPECT_EQ (state.progressDotCount, 1) << "only a lone dot counts";
}
