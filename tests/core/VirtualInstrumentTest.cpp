/*
 * Pins down the simulated instrument's protocol byte for byte: what it answers, which setting a
 * message changes, what it ignores and what it sends when played. Requests are built by small
 * helpers or written out as frames, go in through InstrumentUnderTest, and are judged by the
 * recorded messages or by comparing the whole InstrumentSettings with the factory values. The
 * table-driven tests take a fresh instrument for each case, while the tests of shared settings,
 * factory restore and random input keep one instrument so that state builds up. Calls are
 * synchronous, so a reply is recorded by the time receive() returns.
 */
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

/** An instrument whose every outgoing message is recorded. Requests go in
        through heap buffers of exactly their length, so a read past the end
        shows under the address sanitizer. */
struct InstrumentUnderTest
{
    // Comes before the instrument because members are built in order and destroyed in reverse, so
    // the callback has a live vector to write to throughout the instrument's life.
    std::vector<Bytes> sent;
    VirtualInstrument instrument { [this] (const uint8_t* data, size_t size)
                                   { sent.emplace_back (data, data + size); } };

    void receive (const Bytes& message)
    {
        auto exact = std::make_unique<uint8_t[]> (message.size());

        // memcpy must not be given a null pointer even for zero bytes, and data() of an empty
        // vector may be null.
        if (! message.empty())
            std::memcpy (exact.get(), message.data(), message.size());

        // An empty message goes in as a null pointer with length 0, so the instrument has to check
        // the length before it looks at a byte.
        instrument.receive (message.empty() ? nullptr : exact.get(), message.size());
    }

    std::vector<Bytes> exchange (const Bytes& request)
    {
        // Clearing first keeps earlier replies out of the result. receive() alone does not clear,
        // which lets the random and playing tests collect a whole run.
        sent.clear();
        receive (request);
        return sent;
    }
};

// A query is a set with flag 0 and zero values; the instrument ignores it if one of the value
// bytes is not zero.
Bytes query (uint8_t code)
{
    return { 0xF0, 0x09, 0x00, code, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
}
// The value is repeated four times and the copies have to agree: 62 62 63 62 is dropped without a
// reply.
Bytes set (uint8_t code, uint8_t v)
{
    return { 0xF0, 0x09, 0x00, code, 0x01, v, v, v, v, 0xF7 };
}
// Has the same bytes as set(), so an accepted set comes back as its own echo, while a refused one
// comes back with the value still held.
Bytes reply (uint8_t code, uint8_t v)
{
    return { 0xF0, 0x09, 0x00, code, 0x01, v, v, v, v, 0xF7 };
}
// The flag runs the other way from the other settings: 0 means the split is on at note n, and 1
// means it is off, with n sent as 0.
Bytes splitReply (uint8_t f, uint8_t n)
{
    return { 0xF0, 0x09, 0x00, 0x2C, f, n, n, n, n, 0xF7 };
}

// One byte longer than the other queries, matching its reply of a flag, four key counts and the
// variant. The ten-byte form gets no answer.
const Bytes boardSizeQuery { 0xF0, 0x09, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
const Bytes factoryRestore { 0xF0, 0x09, 0x00, 0x52, 0xF7 };

// The tool's parameter queries, and the UMP_PARAMETER_SET frames it sends.
const Bytes queryBlackKeyOffset { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
const Bytes queryResolution { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x02, 0x40, 0x30, 0x79, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
// Differs from the other queries in its second word as well, 0x00100000 instead of 0, and the
// expected report carries that same word.
const Bytes querySustainMode { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x10, 0x00,
                               0x00, 0x02, 0x40, 0x30, 0x79, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
// Its address is 0x4020412F. No byte of it needs a top bit, so the group's first byte is 00, where
// the 0x4030F9xx addresses need 02.
const Bytes queryStepNumber { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x40, 0x20, 0x41, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
// The value group 08 1E 00 00 00 unpacks to 0x9E000000: the 08 puts the top bit back on 1E. The
// upper half 0x9E00 is 79 << 9, and 79 is 64 + 15.
const Bytes setBlackKeyOffsetPlus15 {
    0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x08, 0x1E, 0x00, 0x00, 0x00, 0xF7
};
// The upper half of the value is 0x0A00, which is 5 << 9.
const Bytes setResolution5 { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x0D, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xF7 };
const Bytes setHardLevel4 { 0xF0, 0x09, 0x34, 0x00, 0x40, 0x20, 0x41, 0x43, 0x00, 0x40, 0x00, 0x00, 0x00, 0xF7 };

/** F0 09 21, then the report {D001F000, w1, address 0x40hhllll, value}, F7,
        given the word groups' bytes that differ between reports. */
Bytes parameterReport (uint8_t w1Group2, uint8_t addressHighBits, uint8_t addressHigh, uint8_t addressLow1,
                       uint8_t addressLow2, uint8_t valueHighBits, uint8_t valueGroup1, uint8_t valueGroup2)
{
    // Each word travels as five bytes: the first holds the top bits of the other four, with 8 for
    // the first byte down to 1 for the fourth. So 0A 50 01 70 00 is D0 01 F0 00, and an address
    // group 02 40 30 79 0D is 0x4030F90D. This keeps every byte inside the frame below 0x80.
    return { 0xF0, 0x09,        0x21,        0x0A,        0x50,          0x01,        0x70,
             0x00, 0x00,        0x00,        w1Group2,    0x00,          0x00,        addressHighBits,
             0x40, addressHigh, addressLow1, addressLow2, valueHighBits, valueGroup1, valueGroup2,
             0x00, 0x00,        0xF7 };
}

/** The full front pedal report with the given mode, the other fields factory. */
Bytes frontPedalReply (uint8_t mode)
{
    // After the code come pairs of selector and value. The selector's high digit names the pedal,
    // 0 for the front one, and its low digit the field: 0 is the mode, 1 the hysteresis, 2 the
    // controller, 6 the flags and 9 the channel. The factory controller is therefore 0x40, or 64.
    return { 0xF0, 0x09, 0x00, 0x23, 0x00, mode, 0x01, 0x04, 0x02, 0x40,
             0x04, 0x00, 0x05, 0x7F, 0x06, 0x00, 0x09, 0x00, 0xF7 };
}

struct ExchangeCase
{
    const char* name;
    Bytes request;
    // Empty means the instrument must stay silent, as it does for malformed or unknown input. A
    // well-formed set with a value out of range is different: it is answered with the current
    // value. Velocity travels as value + 103, so 0x78 asks for 120 - 103 = 17, above the limit of
    // 16, and the reply is 0x67, still 0. The split limit follows from the keyboard: 73 keys from
    // note 28 end at 28 + 72 = 100, or 0x64.
    std::vector<Bytes> expectedReplies;
};

// Every request from a factory-fresh instrument, and exactly what comes back.
const std::vector<ExchangeCase> exchangeCases {
    { "board size: one board of 73 keys, variant 1",
      boardSizeQuery,
      { { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x49, 0x00, 0x00, 0x00, 0x01, 0xF7 } } },
    { "velocity query: 0 travels as 103", query (0x11), { reply (0x11, 0x67) } },
    { "after-pressure gain query", query (0x15), { reply (0x15, 64) } },
    { "after-pressure resolution query", query (0x18), { reply (0x18, 2) } },
    { "velocity curve query", query (0x1D), { reply (0x1D, 12) } },
    { "key split query: off", query (0x2C), { splitReply (0x01, 0x00) } },
    { "transpose query: middle C at 60", query (0x2D), { reply (0x2D, 60) } },
    { "MIDI channel query: first channel", query (0x2E), { reply (0x2E, 0) } },

    { "velocity set -5", set (0x11, 0x62), { reply (0x11, 0x62) } },
    { "velocity set -16", set (0x11, 0x57), { reply (0x11, 0x57) } },
    { "velocity set 17 is refused", set (0x11, 0x78), { reply (0x11, 0x67) } },
    { "after-pressure gain set", set (0x15, 100), { reply (0x15, 100) } },
    { "after-pressure resolution set", set (0x18, 7), { reply (0x18, 7) } },
    { "velocity curve set", set (0x1D, 3), { reply (0x1D, 3) } },
    { "key split at middle C",
      { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0xF7 },
      { splitReply (0x00, 0x3C) } },
    { "key split at the top key",
      { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x64, 0x64, 0x64, 0x64, 0xF7 },
      { splitReply (0x00, 0x64) } },
    { "key split above the keyboard is refused",
      { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x65, 0x65, 0x65, 0x65, 0xF7 },
      { splitReply (0x01, 0x00) } },
    { "key split off", { 0xF0, 0x09, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7 }, { splitReply (0x01, 0x00) } },
    { "transpose set", set (0x2D, 73), { reply (0x2D, 73) } },
    { "transpose below C1 is refused", set (0x2D, 35), { reply (0x2D, 60) } },
    { "MIDI channel set", set (0x2E, 15), { reply (0x2E, 15) } },
    { "MIDI channel 17 is refused", set (0x2E, 16), { reply (0x2E, 0) } },

    { "front pedal mode set answers with the whole front pedal",
      { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x01, 0xF7 },
      { frontPedalReply (1) } },
    { "pedal mode 4 is refused", { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x04, 0xF7 }, { frontPedalReply (2) } },
    { "back pedal named without store bit is only reported",
      { 0xF0, 0x09, 0x00, 0x23, 0x10, 0x00, 0xF7 },
      { { 0xF0, 0x09, 0x00, 0x23, 0x10, 0x01, 0x11, 0x04, 0x12, 0x43, 0x14, 0x00, 0x15, 0x7F, 0x16, 0x00, 0x19, 0x00,
          0xF7 } } },

    { "sustain mode smooth reports 0x0200",
      querySustainMode,
      { parameterReport (0x10, 0x02, 0x30, 0x79, 0x07, 0x00, 0x02, 0x00) } },
    { "pressure resolution 2 reports 2 << 9",
      queryResolution,
      { parameterReport (0x00, 0x02, 0x30, 0x79, 0x0D, 0x00, 0x04, 0x00) } },
    { "black-key offset -3 reports 61 << 9",
      queryBlackKeyOffset,
      { parameterReport (0x00, 0x02, 0x30, 0x79, 0x0E, 0x00, 0x7A, 0x00) } },
    { "step number 16 reports 16 x 655.3 = 0x28F5",
      queryStepNumber,
      { parameterReport (0x00, 0x00, 0x20, 0x41, 0x2F, 0x04, 0x28, 0x75) } },

    { "factory restore", factoryRestore, { factoryRestore } },

    { "MIDI resolution control change is silent", { 0xB3, 102, 64 }, {} },
    { "controller transmission control change is silent", { 0xB0, 104, 0 }, {} },
    { "query of a reply-only code", query (0x12), {} },
    { "unknown legacy code", query (0x7E), {} },
    { "query with a stray value byte", { 0xF0, 0x09, 0x00, 0x11, 0x00, 0x00, 0x05, 0x00, 0x00, 0xF7 }, {} },
    { "set whose repeated value bytes disagree", { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x62, 0x62, 0x63, 0x62, 0xF7 }, {} },
    { "key split set whose repeated notes disagree",
      { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x3C, 0x3C, 0x3D, 0x3C, 0xF7 },
      {} },
    { "set with an unknown flag", { 0xF0, 0x09, 0x00, 0x11, 0x02, 0x62, 0x62, 0x62, 0x62, 0xF7 }, {} },
    { "board size query one byte short", { 0xF0, 0x09, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 }, {} },
    { "factory restore with an argument", { 0xF0, 0x09, 0x00, 0x52, 0x00, 0xF7 }, {} },
    { "another maker's frame", { 0xF0, 0x08, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 }, {} },
    { "pedal pair missing its value", { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x01, 0x40, 0xF7 }, {} },
    { "UMP frame of the instrument's own kind", parameterReport (0x00, 0x02, 0x30, 0x79, 0x0D, 0x00, 0x04, 0x00), {} },
    { "UMP frame of the query's kind whose first word is no parameter query",
      { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x40, 0x30, 0x79, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      {} },
    { "parameter query of an unknown address",
      { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x40, 0x30, 0x79, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      {} },
    { "parameter query with a status byte inside",
      { 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0xC0, 0x30, 0x79, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      {} },
    { "parameter query with a malformed high-bit byte",
      { 0xF0, 0x09, 0x3D, 0x1A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x40, 0x30, 0x79, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 },
      {} },
    { "parameter set is answered with nothing", setResolution5, {} },
    { "note on from the tool", { 0x90, 60, 100 }, {} },
    { "running status after a control change", { 102, 0 }, {} },
};
} // namespace

TEST (VirtualInstrument, AnswersEachRequestWithExactlyTheCataloguedBytes)
{
    for (const auto& c : exchangeCases)
    {
        SCOPED_TRACE (c.name);
        // Built inside the loop so that a set in one case cannot alter the reply expected in the
        // next; the order of the table does not matter.
        InstrumentUnderTest fresh;
        EXPECT_EQ (fresh.exchange (c.request), c.expectedReplies);
    }
}

// Compares the complete settings, not just the one field, so a set that spills over into a
// neighbouring field fails too. A field added to InstrumentSettings is covered as long as its
// comparison includes it.
TEST (VirtualInstrument, EachSetChangesOnlyTheSettingItNames)
{
    struct SetCase
    {
        const char* name;
        Bytes request;
        // Turns factory settings into the expected ones. An empty body states that the request
        // must change nothing.
        std::function<void (InstrumentSettings&)> expectedChange;
    };

    // The two control changes on channel 5 (status B4) reach an instrument that is still on its
    // factory channel 1, so these switches are not tied to the channel that is set. Values are
    // also tried at their upper ends: 0x77 is 119 - 103 = +16, the highest velocity taken.
    const std::vector<SetCase> cases {
        { "velocity", set (0x11, 0x62), [] (auto& s) { s.velocitySensitivity = -5; } },
        { "velocity at the top, +16", set (0x11, 0x77), [] (auto& s) { s.velocitySensitivity = 16; } },
        { "gain", set (0x15, 100), [] (auto& s) { s.afterPressureGain = 100; } },
        { "gain 127", set (0x15, 127), [] (auto& s) { s.afterPressureGain = 127; } },
        { "legacy resolution", set (0x18, 7), [] (auto& s) { s.afterPressureResolution = 7; } },
        { "legacy resolution 127", set (0x18, 127), [] (auto& s) { s.afterPressureResolution = 127; } },
        { "velocity curve 127", set (0x1D, 127), [] (auto& s) { s.velocityCurveShape = 127; } },
        { "UMP resolution", setResolution5, [] (auto& s) { s.afterPressureResolution = 5; } },
        { "velocity curve", set (0x1D, 3), [] (auto& s) { s.velocityCurveShape = 3; } },
        { "split",
          { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x1C, 0x1C, 0x1C, 0x1C, 0xF7 },
          [] (auto& s) { s.keySplitNote = 28; } },
        { "transpose", set (0x2D, 48), [] (auto& s) { s.middleCReference = 48; } },
        { "channel", set (0x2E, 9), [] (auto& s) { s.midiChannel = 9; } },
        { "14-bit resolution on channel 5", { 0xB4, 102, 64 }, [] (auto& s) { s.fourteenBitResolution = true; } },
        { "controller transmission off", { 0xB0, 104, 0 }, [] (auto& s) { s.controllerTransmission = false; } },
        // The tool's "Local Control: ON" is value 64: transmission stays on.
        { "controller transmission on at 64 on channel 5", { 0xB4, 104, 64 }, [] (auto&) {} },
        { "sustain pedal switch",
          { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x01, 0xF7 },
          [] (auto& s) { s.pedals[frontPedal].mode = 1; } },
        { "aux 3 pedal, several fields, flags and channel masked",
          { 0xF0, 0x09, 0x00, 0x23, 0x70, 0x03, 0x71, 0x09, 0x72, 0x40, 0x76, 0x07, 0x79, 0x1F, 0xF7 },
          [] (auto& s)
          {
              // Selectors here start with 7: the store bit 0x40 plus pedal 3 in the two bits below
              // it. Without the store bit a pedal is only reported, not changed.
              auto& p = s.pedals[aux3Pedal];
              p.mode = 3;
              p.hysteresis = 9;
              p.controller = 64;
              // Sent as 07, of which the low two bits are kept.
              p.flags = 3;
              // Sent as 1F, of which the low four bits are kept, so the channel cannot exceed 15.
              p.channel = 15;
          } },
        { "black-key offset +15", setBlackKeyOffsetPlus15, [] (auto& s) { s.pressureSharpOffset = 0x9E000000u; } },
        { "hard level 4.0", setHardLevel4, [] (auto& s) { s.hardLevel = 0x40000000u; } },
        { "hard level with the high bit of every byte set",
          { 0xF0, 0x09, 0x34, 0x00, 0x40, 0x20, 0x41, 0x43, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F, 0xF7 },
          [] (auto& s) { s.hardLevel = 0xFFFFFFFFu; } },
        { "a high-bit byte above 0F is no frame",
          { 0xF0, 0x09, 0x34, 0x00, 0x40, 0x20, 0x41, 0x43, 0x10, 0x40, 0x00, 0x00, 0x00, 0xF7 },
          [] (auto&) {} },
        { "key calibration mode 6",
          { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xF7 },
          [] (auto& s) { s.keyCalibrationMode = 0x0C000000u; } },
        { "reported-only parameter is not set",
          { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x40, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xF7 },
          [] (auto&) {} },
        { "sustain mode is not set through its parameter",
          { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7 },
          [] (auto&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InstrumentUnderTest fresh;
        auto expected = InstrumentSettings::factory();
        c.expectedChange (expected);

        // The reply does not matter here, so receive() is used and the recorded messages are left
        // alone.
        fresh.receive (c.request);

        EXPECT_EQ (fresh.instrument.getSettings(), expected);
    }
}

TEST (VirtualInstrument, SettingsSharedByTwoRoutesAnswerAlikeOnBoth)
{
    // One instrument serves all the steps, so each read sees what the set before it left behind.
    InstrumentUnderTest t;

    // Resolution set as a UMP parameter, read back as a legacy value.
    t.receive (setResolution5);
    // The parameter carried 5 << 9 and the legacy reply shows a plain 5, so both routes have to
    // convert to one stored value.
    EXPECT_EQ (t.exchange (query (0x18)), std::vector<Bytes> { reply (0x18, 5) });

    // Resolution set as a legacy value, read back as a UMP parameter: 9 << 9.
    t.receive (set (0x18, 9));
    EXPECT_EQ (t.exchange (queryResolution),
               std::vector<Bytes> { parameterReport (0x00, 0x02, 0x30, 0x79, 0x0D, 0x00, 0x12, 0x00) });

    // The sustain mode the tool sets through the pedal is the one it queries.
    t.receive ({ 0xF0, 0x09, 0x00, 0x23, 0x40, 0x01, 0xF7 });
    // Mode 1 is reported as 0x0100, a shift by 8, whereas the resolution is shifted by 9.
    EXPECT_EQ (t.exchange (querySustainMode),
               std::vector<Bytes> { parameterReport (0x10, 0x02, 0x30, 0x79, 0x07, 0x00, 0x01, 0x00) });

    // A parameter is reported with the word it was set with.
    t.receive (setBlackKeyOffsetPlus15);
    // The word 0x9E000000 must come back unrounded as 08 1E 00 00 00, so the setting is kept as
    // the raw word and not as the offset 15.
    EXPECT_EQ (t.exchange (queryBlackKeyOffset),
               std::vector<Bytes> { parameterReport (0x00, 0x02, 0x30, 0x79, 0x0E, 0x08, 0x1E, 0x00) });
}

// The board layout describes the hardware and is held apart from the settings, so it has to
// survive a restore that resets every setting.
TEST (VirtualInstrument, FactoryRestoreBringsBackEveryFactoryValueButNotTheBoards)
{
    BoardLayout fourBoards;
    fourBoards.keyCounts = { 22, 22, 22, 22 };
    fourBoards.variant = 4;

    InstrumentUnderTest t;
    t.instrument.setBoardLayout (fourBoards);

    // Covers the legacy values, the split, two pedals, both control change switches and two UMP
    // parameters. In the pedal frame, 51 22 stores 0x22 as the hysteresis of pedal 1. A new
    // setting should get a request here as well.
    for (const auto& request :
         { set (0x11, 0x70), set (0x15, 5), set (0x18, 11), set (0x1D, 1), set (0x2D, 72), set (0x2E, 3),
           Bytes { 0xF0, 0x09, 0x00, 0x2C, 0x00, 0x30, 0x30, 0x30, 0x30, 0xF7 },
           Bytes { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x03, 0x51, 0x22, 0xF7 }, Bytes { 0xB0, 102, 64 },
           Bytes { 0xB0, 104, 0 }, setHardLevel4, setBlackKeyOffsetPlus15 })
        t.receive (request);

    // Without this check the test would pass on an instrument that ignored the requests above. One
    // changed setting is enough for it to hold.
    ASSERT_NE (t.instrument.getSettings(), InstrumentSettings::factory());

    EXPECT_EQ (t.exchange (factoryRestore), std::vector<Bytes> { factoryRestore });
    EXPECT_EQ (t.instrument.getSettings(), InstrumentSettings::factory());
    // Four times 0x16 is 22 keys on each board, followed by variant 4.
    const Bytes fourBoardsReply { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x16, 0x16, 0x16, 0x04, 0xF7 };
    EXPECT_EQ (t.exchange (boardSizeQuery), std::vector<Bytes> { fourBoardsReply });
}

TEST (VirtualInstrument, TruncatedRequestsAreIgnoredWhetherClosedOrNot)
{
    const std::vector<Bytes> requests {
        boardSizeQuery,  query (0x11),   set (0x2E, 4),    factoryRestore, { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x01, 0xF7 },
        queryResolution, setResolution5, { 0xB0, 102, 64 }
    };

    for (const auto& request : requests)
    {
        // Starts at 0, the empty message, and stops one byte short of the whole request.
        for (size_t length = 0; length < request.size(); ++length)
        {
            // The byte at index 3 is the code of a legacy frame. For the three-byte control change
            // 3 % 3 is 0, so its status byte is shown instead of reading past the end.
            SCOPED_TRACE (::testing::Message() << "request " << std::hex << (int) request[3 % request.size()]
                                               << " cut to " << std::dec << length);
            Bytes cut (request.begin(), request.begin() + (long) length);
            // A cut frame that is closed again looks complete from outside, so it has to be
            // rejected by its length or content and not by a missing F7.
            Bytes closed = cut;
            closed.push_back (0xF7);

            for (const auto& truncated : { cut, closed })
            {
                if (truncated == request)
                    continue; // cutting the closing F7 and closing again is no cut

                InstrumentUnderTest fresh;
                EXPECT_TRUE (fresh.exchange (truncated).empty());
                // Silence alone would not do: a cut set could still have been applied without an
                // answer.
                EXPECT_EQ (fresh.instrument.getSettings(), InstrumentSettings::factory());
            }
        }
    }
}

TEST (VirtualInstrument, RandomInputNeverCrashesAndEverythingSentIsWellFormed)
{
    // The seed is fixed and mt19937 yields the same sequence everywhere, so a failing run can be
    // repeated exactly.
    std::mt19937 random (20261216);
    // Kept for all rounds, so later messages also meet the unusual settings that earlier ones
    // managed to store.
    InstrumentUnderTest t;

    // Mostly bytes that look like the start of the maker's frames, so the
    // parsing goes deep, with random lengths and random contents.
    const uint8_t interestingBytes[] = { 0xF0, 0xF7, 0x09, 0x00, 0x21, 0x34, 0x3D, 0x11, 0x1F, 0x23, 0x2C,
                                         0x52, 0x40, 0x01, 0x0A, 0x08, 0xB0, 0x66, 0x68, 0x7F, 0x80 };

    for (int round = 0; round < 20000; ++round)
    {
        // Gives 0 to 29 bytes, which takes in the empty message and goes past the 24 bytes of a
        // parameter query.
        const size_t length = random() % 30;
        Bytes message (length);

        // About one byte in three is fully random and the rest come from the list.
        for (auto& byte : message)
            byte = random() % 3 == 0 ? (uint8_t) random() : interestingBytes[random() % sizeof (interestingBytes)];

        // Three bytes is the least that gives the two header bytes and the closing F7 a place
        // each. Half of the longer messages are framed this way; the others stay raw.
        if (length > 2 && random() % 2 == 0)
        {
            message.front() = 0xF0;
            message[1] = 0x09;
            message.back() = 0xF7;
        }

        t.receive (message);
    }

    // receive() never clears the list, so this covers the replies of all 20000 rounds.
    for (const auto& sent : t.sent)
    {
        // An assertion that stops the test, since front() and back() below are undefined on an
        // empty message.
        ASSERT_FALSE (sent.empty());
        EXPECT_GE (sent.front(), 0x80);

        if (sent.front() == 0xF0)
        {
            EXPECT_EQ (sent.back(), 0xF7);

            // Written as i + 1 < size() so that a short message cannot make an unsigned
            // subtraction wrap around. A byte of 0x80 or more inside the frame would end it early
            // for a MIDI receiver.
            for (size_t i = 1; i + 1 < sent.size(); ++i)
                EXPECT_LT (sent[i], 0x80);
        }
    }
}

TEST (VirtualInstrument, PlaysOnItsChannelAndKeepsTheOrderOfABurst)
{
    InstrumentUnderTest t;
    t.receive (set (0x2E, 9));
    // Drops the reply to the channel set, which would otherwise stand first in the list.
    t.sent.clear();

    t.instrument.pressKey (60, 100);
    t.instrument.applyPressure (60, 33);
    t.instrument.releaseKey (60);
    t.instrument.movePedal (frontPedal, 127);
    t.instrument.pressKey (128, 100); // no such note: nothing goes out
    // Three keys upwards from 28: all note-ons go out first, then the note-offs in the same order.
    t.instrument.playBurst (28, 3, 90);
    const uint8_t clock[] = { 0xF8 };
    // Raw bytes pass through unchanged and take their place behind the burst.
    t.instrument.play (clock, sizeof (clock));

    const std::vector<Bytes> expected {
        { 0x99, 60, 100 }, { 0xA9, 60, 33 }, { 0x89, 60, 0 },  { 0xB0, 64, 127 }, // the pedal keeps its own channel
        { 0x99, 28, 90 },  { 0x99, 29, 90 }, { 0x99, 30, 90 }, { 0x89, 28, 0 },
        { 0x89, 29, 0 },   { 0x89, 30, 0 },  { 0xF8 },
    };

    EXPECT_EQ (t.sent, expected);
}

TEST (VirtualInstrument, KeysGoOutOnTheChannelThatIsSet)
{
    // Zero-based channels, with both ends of the range included.
    for (const uint8_t channel : { 0, 1, 9, 15 })
    {
        SCOPED_TRACE ((int) channel);
        InstrumentUnderTest t;
        t.receive (set (0x2E, 5));       // away from the factory channel first,
        t.receive (set (0x2E, channel)); // so channel 0 has to be set too
        t.sent.clear();

        t.instrument.pressKey (40, 90);
        t.instrument.applyPressure (40, 12);
        t.instrument.releaseKey (40);

        // The channel fills the low four bits of the status, so channel 9 gives 99, A9 and 89. A
        // release is a real note-off with velocity 0, not a note-on with velocity 0.
        const std::vector<Bytes> expected {
            { (uint8_t) (0x90 | channel), 40, 90 },
            { (uint8_t) (0xA0 | channel), 40, 12 },
            { (uint8_t) (0x80 | channel), 40, 0 },
        };
        EXPECT_EQ (t.sent, expected);
    }
}

TEST (VirtualInstrument, BoardSizeReplyKeepsEachBoardInItsPlace)
{
    struct LayoutCase
    {
        std::array<uint8_t, 4> keyCounts;
        uint8_t variant;
    };

    // Both layouts add up to 73 keys. The second has empty boards between the fitted ones, so a
    // reply that closed the gaps would send 22, 51, 0, 0 instead of 22, 0, 51, 0.
    for (const auto& c : { LayoutCase { { 30, 20, 15, 8 }, 3 }, LayoutCase { { 22, 0, 51, 0 }, 4 } })
    {
        InstrumentUnderTest t;
        t.instrument.setBoardLayout ({ c.keyCounts, c.variant });

        const Bytes expected { 0xF0,           0x09,           0x00,           0x1F,      0x01, c.keyCounts[0],
                               c.keyCounts[1], c.keyCounts[2], c.keyCounts[3], c.variant, 0xF7 };
        EXPECT_EQ (t.exchange (boardSizeQuery), std::vector<Bytes> { expected });
    }
}
