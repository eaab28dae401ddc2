// The instrument model through the session: what the instrument's replies
// and reports make of it (and that they send nothing), and the one way of
// changing a setting with its exact bytes and log lines.

#include "core/ProtocolCollectors.h"
#include "core/SessionFakes.h"
#include "session/SettingInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;
using State = InstrumentModel::State;

/** A session on the instrument's ports, the input played by the test, every
    sent message recorded. */
struct ModelSession
{
    // The order of these members matters: ports holds a reference to driven, and session holds
    // references to ports, log and timers. Members are destroyed in reverse, so the session goes
    // first, while all it refers to still exists.
    DrivenPorts driven;
    RecordingPorts ports { driven };
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session { ports, log, timers };

    // ManualTimers fires nothing by itself, so each step a timer would take is played here by
    // hand. The input opens only in the finishInputTimer step; until then there is no receiver for
    // instrumentSays to call.
    ModelSession()
    {
        session.refreshMidiPorts();
        session.timerFired (InstrumentSession::finishInputTimer);

        // The tool's own start-up talk (the MIDI-CI discovery) is over first.
        while (session.hasTickWork())
            session.timerFired (InstrumentSession::tickTimer);

        // Opening the ports has already sent and logged messages of its own. Without this the
        // tests that compare whole lists of bytes and lines would find them there too.
        clearRecords();
    }

    // Empties the records only. The model keeps its values, so a test can set something up, clear,
    // and then check just the traffic of the next step.
    void clearRecords()
    {
        ports.sent.clear();
        log.inLines.clear();
        log.outLines.clear();
    }

    /** The instrument sends these messages; the tick hands them on. */
    void instrumentSays (const std::vector<Bytes>& messages)
    {
        // Stands in for the driver's thread: the call only queues the message, and the model does
        // not change until a tick drains the queue. The receiver is not checked for null, so the
        // input must be open.
        for (const auto& m : messages)
            driven.receiver.load()->handleIncomingMidiMessage (juce::MidiMessage (m.data(), (int) m.size(), 0.0));

        while (session.hasTickWork())
            session.timerFired (InstrumentSession::tickTimer);
    }

    // One string for each message, in the order sent. Group size 0 leaves no spaces between the
    // bytes, and the upper case is needed because JUCE writes hex in lower case while the tables
    // use capitals.
    Texts sentHex() const
    {
        Texts hex;

        for (const auto& m : ports.sent)
            hex.push_back (
                juce::String::toHexString (m.bytes.data(), (int) m.bytes.size(), 0).toUpperCase().toStdString());

        return hex;
    }

    const InstrumentModel& model() const { return session.model(); }
};

// The value is a SysEx data byte, so it must stay below 0x80. The model stores what the byte
// means, not the byte: velocity is the byte less 103 (0x62 = 98 gives -5, 120 gives 17), the MIDI
// channel is the byte plus 1, and the note of code 0x2D is 60 + 12 * octave + transpose, so 73
// gives octave 1 and transpose 1.
Bytes legacyReply (uint8_t code, uint8_t value)
{
    return { 0xF0, 0x09, 0x00, code, 0x01, value, value, value, value, 0xF7 };
}

/** A parameter report frame: the value in the upper half of word 3. */
Bytes parameterReport (uint32_t address, uint16_t value)
{
    UmpPacket packet;
    packet.words[0] = 0xD0110000;
    packet.words[2] = address;
    // The cast comes before the shift: a uint16_t would be promoted to a signed int, and a value
    // with its top bit set, such as 0xFFFF, would be shifted into the sign.
    packet.words[3] = (uint32_t) value << 16;
    uint8_t frame[maxUmpFrameSize];
    // packUmpFrame returns the length it wrote. It runs while the arguments are evaluated, so the
    // frame is filled before the vector copies it.
    return Bytes (frame, frame + packUmpFrame (packet, umpKindPlain, frame));
}


struct Expected
{
    Setting setting;
    State state;
    // In the setting's own units, as the user sees them. It is not compared when the state is
    // unknown, so the 0 in such a row is only a filler.
    double value;
};

struct ReplyCase
{
    const char* name;
    // All of these are delivered before the first check, so the expectations describe the model
    // after the last of them.
    std::vector<Bytes> messages;
    std::vector<Expected> settings;
};
} // namespace

// Every kind of reply and report leaves the model with the instrument's
// word, and the tool sends nothing back.
TEST (InstrumentModel, RepliesAndReportsFillTheModelAndSendNothing)
{
    // The 16-bit report values come in several scales. Some settings sit in the upper seven bits:
    // 7 << 9 gives resolution 7, 0x0400 gives velocity minimum 2, and the black-key offset is
    // centred on 64, so 0x7A00 >> 9 = 61 gives -3. The levels count 4096 to the unit: 0x2000 gives
    // 2, 0x0800 gives 0.5. Step number and note positions count 655.3 to the unit: 6553 gives 10.
    // A value past its range is kept as it came and marked outOfRange, not clamped.
    const ReplyCase cases[] = {
        { "velocity -5, which plays with pressure on",
          { legacyReply (0x11, 0x62) },
          { { Setting::velocitySensitivity, State::known, -5 }, { Setting::pressureMode, State::known, 1 } } },
        { "velocity 17, past the range: no pressure mode",
          { legacyReply (0x11, 0x78) },
          { { Setting::velocitySensitivity, State::outOfRange, 17 }, { Setting::pressureMode, State::unknown, 0 } } },
        { "after-pressure gain", { legacyReply (0x15, 64) }, { { Setting::pressureGain, State::known, 64 } } },
        { "after-pressure gain 101",
          { legacyReply (0x15, 101) },
          { { Setting::pressureGain, State::outOfRange, 101 } } },
        { "velocity curve", { legacyReply (0x1D, 3) }, { { Setting::velocityCurve, State::known, 3 } } },
        { "split at 60", { legacyReply (0x2C, 60) }, { { Setting::keySplit, State::known, 60 } } },
        { "no split", { legacyReply (0x2C, 0) }, { { Setting::keySplit, State::known, 0 } } },
        { "split 102", { legacyReply (0x2C, 102) }, { { Setting::keySplit, State::outOfRange, 102 } } },
        { "transpose +1, an octave up",
          { legacyReply (0x2D, 73) },
          { { Setting::transpose, State::known, 1 }, { Setting::octave, State::known, 1 } } },
        { "transpose 96: three octaves up is past the range",
          { legacyReply (0x2D, 96) },
          { { Setting::transpose, State::known, 0 }, { Setting::octave, State::outOfRange, 3 } } },
        { "MIDI channel 1", { legacyReply (0x2E, 0) }, { { Setting::midiChannel, State::known, 1 } } },
        { "MIDI channel 17", { legacyReply (0x2E, 16) }, { { Setting::midiChannel, State::outOfRange, 17 } } },
        { "sustain mode on/off",
          { parameterReport (0x4030F907, 0x0100) },
          { { Setting::sustainMode, State::known, 1 } } },
        { "after-pressure resolution",
          { parameterReport (0x4030F90D, 7 << 9) },
          { { Setting::pressureResolution, State::known, 7 } } },
        { "black-key offset",
          { parameterReport (0x4030F90E, 0x7A00) },
          { { Setting::blackKeyOffset, State::known, -3 } } },
        { "black-key offset 63",
          { parameterReport (0x4030F90E, 0xFFFF) },
          { { Setting::blackKeyOffset, State::outOfRange, 63 } } },
        { "step number", { parameterReport (0x4020412F, 6553) }, { { Setting::stepNumber, State::known, 10 } } },
        { "step number 100",
          { parameterReport (0x4020412F, 65530) },
          { { Setting::stepNumber, State::outOfRange, 100 } } },
        { "hard level", { parameterReport (0x40204143, 0x2000) }, { { Setting::hardLevel, State::known, 2 } } },
        { "soft level", { parameterReport (0x40204142, 0x0800) }, { { Setting::softLevel, State::known, 0.5 } } },
        { "velocity minimum", { parameterReport (0x40204141, 0x0400) }, { { Setting::velocityMin, State::known, 2 } } },
        { "note-on position",
          { parameterReport (0x40204145, 6553) },
          { { Setting::noteOnPosition, State::known, 10 } } },
        { "note-off position",
          { parameterReport (0x40204146, 32765) },
          { { Setting::noteOffPosition, State::known, (float) (32765 / 655.3) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row needs a fresh model: the first row makes the pressure mode known, and the
        // second expects it to be unknown.
        ModelSession s;
        s.instrumentSays (c.messages);

        for (const auto& e : c.settings)
        {
            SCOPED_TRACE (settingInfo (e.setting).name);
            const auto& entry = s.model().entry (e.setting);
            EXPECT_EQ (entry.state, e.state);

            if (e.state != State::unknown)
            {
                EXPECT_EQ (entry.value, e.value);
                // An empty optional never equals a number, so this also proves that a report was
                // recorded. That holds for values past the range and for the pressure mode, which
                // is only inferred from the velocity reply.
                EXPECT_EQ (entry.reported, e.value) << "the instrument's own word";
            }
        }

        EXPECT_TRUE (s.ports.sent.empty()) << "a reply is answered by nothing";
        EXPECT_TRUE (s.log.outLines.empty());
    }
}

TEST (InstrumentModel, WhatTheInstrumentTellsAboutItselfIsKept)
{
    ModelSession s;
    // The sizes reply carries four key counts and then the variant: 0x16, 0x17, 0x18 are 22, 23,
    // 24 keys, 0 is no keys, and 3 is the variant. Both version texts begin with the same "P:0",
    // yet they fill entries 0 and 1 in the order they arrive. The text is cut down to the version
    // and the date, day first.
    s.instrumentSays ({ { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x16, 0x17, 0x18, 0x00, 0x03, 0xF7 },
                        versionTextReply ("P:0 v:1.0.1 size 10 k Mar 14 2024"),
                        versionTextReply ("P:0 v:1.0.2 size 10 k Mar 14 2024"),
                        { 0xF0, 0x09, 0x00, 0x21, 0x00, 0x05, 0xF7 } });

    const auto& info = s.model().info();
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE (info.boardKeyCounts.has_value());
    EXPECT_EQ (*info.boardKeyCounts, (std::array<uint8_t, 4> { 22, 23, 24, 0 }));
    EXPECT_EQ (info.boardVariant, 3);
    EXPECT_EQ (info.boardVersions[0], "v1.0.1_14Mar2024");
    EXPECT_EQ (info.boardVersions[1], "v1.0.2_14Mar2024");
    EXPECT_TRUE (info.boardVersions[2].isEmpty());
    EXPECT_EQ (info.serialNumber, 5);
    EXPECT_TRUE (s.ports.sent.empty());

    // A new status request forgets the boards until they answer again.
    s.session.requestBoardStatus();
    EXPECT_FALSE (s.model().info().boardKeyCounts.has_value());
    EXPECT_TRUE (s.model().info().boardVersions[0].isEmpty());
    // The variant outlives the request that clears key counts and versions; dropping it is a
    // separate step, forgetBoardVariant.
    EXPECT_EQ (s.model().info().boardVariant, 3);
}

// The one way of changing a setting: the bytes and the OUT log lines of the
// user's action, and the model holds the value (not yet the instrument's word).
TEST (InstrumentModel, EachSettingChangeSendsAndLogsExactlyTheUsersAction)
{
    struct ChangeCase
    {
        Setting setting;
        double value;
        Texts bytes;
        // The whole list of OUT lines, so an extra line fails as well as a missing one. An empty
        // list means that the change is logged nowhere.
        Texts lines;
    };

    // The bytes reverse the reply scales: channel 5 goes out as 4, velocity -16 as 103 - 16 =
    // 0x57, octave -2 as note 60 - 24 = 0x24. In the split frame the byte after the code is 00
    // with a split and 01 without one. Parameter frames hold 7-bit bytes, with the top bits of the
    // next four gathered in a byte before them: offset 15 is (64 + 15) << 9 = 0x9E00, sent as 08
    // 1E 00.
    const ChangeCase cases[] = {
        { Setting::midiChannel, 5, { "F009002E0104040404F7" }, {} },
        { Setting::midiResolution, 14, { "B06640" }, { "MIDI Thinning: 14-bit Mode" } },
        { Setting::midiResolution, 7, { "B06600" }, { "MIDI Thinning: 7-bit Mode" } },
        { Setting::ccTransmit, 1, { "B06840" }, { "Local Control: ON" } },
        { Setting::ccTransmit, 0, { "B06800" }, { "Local Control: OFF" } },
        { Setting::velocitySensitivity,
          -16,
          { "F009001101"
            "57575757F7" },
          { "New Velocity Sensitivity: -16" } },
        { Setting::velocitySensitivity,
          16,
          { "F009001101"
            "77777777F7" },
          { "New Velocity Sensitivity: 16" } },
        { Setting::pressureGain, 100, { "F00900150164646464F7" }, { "New After Pressure Gain: 100" } },
        { Setting::keySplit, 60, { "F009002C003C3C3C3CF7" }, { "Low Zone: C0 to B2", "High Zone: C3 to C6" } },
        { Setting::keySplit, 0, { "F009002C0100000000F7" }, { "Low Zone: C0 to ", "High Zone: C-2 to C6" } },
        { Setting::transpose, 11, { "F009002D0147474747F7" }, { "SemiTone Shift: +11", "New Middle C Reference B3" } },
        { Setting::transpose, 0, { "F009002D013C3C3C3CF7" }, { "SemiTone Shift: +0", "New Middle C Reference C3" } },
        { Setting::octave, -2, { "F009002D0124242424F7" }, { "Octave Shift: -2", "New Middle C Reference C1" } },
        { Setting::octave, 2, { "F009002D0154545454F7" }, { "Octave Shift: +2", "New Middle C Reference C5" } },
        { Setting::sustainMode, 1, { "F00900234001F7" }, { "Sustain Mode: Sustain On/Off" } },
        { Setting::sustainMode, 2, { "F00900234002F7" }, { "Sustain Mode: Sustain Smooth" } },
        { Setting::velocityCurve, 16, { "F009001D0110101010F7" }, { "Velocity Curve: 16" } },
        { Setting::pressureResolution,
          7,
          { "F00934024030790D000E000000F7" },
          { "After Touch Pressure Resolution: 7" } },
        { Setting::blackKeyOffset,
          15,
          { "F00934024030790E081E000000F7" },
          { "After Touch Pressure Sharp Offset: 15" } },
        { Setting::stepNumber, 20, { "F00934004020412F0028000000F7" }, { "Step Number:20" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (settingInfo (c.setting).name) + " " + std::to_string (c.value));
        // A session shared between rows would break the octave rows, whose notes assume a
        // transpose of 0. In a fresh session the unknown partner counts as 0.
        ModelSession s;

        ASSERT_TRUE (s.session.changeSetting (c.setting, c.value));

        EXPECT_EQ (s.sentHex(), c.bytes);
        EXPECT_EQ (s.log.outLines, c.lines);
        EXPECT_EQ (s.model().get (c.setting), c.value);
        // Only a message from the instrument fills this in, and these ports never answer by
        // themselves.
        EXPECT_FALSE (s.model().entry (c.setting).reported.has_value());
    }
}

// The middle-C reference carries transpose and octave together: a change of
// one goes out with the other as the tool knows it.
TEST (InstrumentModel, TransposeAndOctaveMakeOneNote)
{
    ModelSession s;
    ASSERT_TRUE (s.session.changeSetting (Setting::transpose, 3));
    ASSERT_TRUE (s.session.changeSetting (Setting::octave, 1));
    // First 60 + 3 = 63 = 0x3F, then 60 + 12 + 3 = 75 = 0x4B: the second message still carries the
    // transpose of the first.
    EXPECT_EQ (s.sentHex(), (Texts { "F009002D013F3F3F3FF7", "F009002D014B4B4B4BF7" }));

    // An octave the instrument reported past the range makes no note.
    s.instrumentSays ({ legacyReply (0x2D, 96) });
    s.clearRecords();
    // 5 is a valid transpose. The refusal comes from the other half of the note, the octave of 3
    // that the instrument reported.
    EXPECT_FALSE (s.session.changeSetting (Setting::transpose, 5));
    EXPECT_TRUE (s.ports.sent.empty());
    EXPECT_TRUE (s.log.outLines.empty());
    // The refused 5 leaves no trace; this is the 0 that came with the report of 96.
    EXPECT_EQ (s.model().get (Setting::transpose), 0.0);
}

TEST (InstrumentModel, AValueOutsideItsSettingIsRefusedAndNothingIsSent)
{
    // NaN compares false with every number, so a check written as "below the minimum or above the
    // maximum" would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Besides values past either end, the rows hold fractions where whole numbers are needed,
    // numbers missing from a short list of choices, and splits too low to be one although 0 is
    // allowed. Transpose runs only upwards, 0 to 11: a semitone down is octave -1 with transpose
    // 11, note 60 - 12 + 11 = 59.
    const std::pair<Setting, double> cases[] = {
        { Setting::midiChannel, 0 },
        { Setting::midiChannel, 17 },
        { Setting::midiChannel, 2.5 },
        { Setting::midiResolution, 8 },
        { Setting::ccTransmit, 2 },
        { Setting::velocitySensitivity, 17 },
        { Setting::velocitySensitivity, -17 },
        { Setting::pressureGain, 101 },
        { Setting::pressureGain, -1 },
        { Setting::keySplit, 27 },
        { Setting::keySplit, 101 },
        { Setting::keySplit, 5 },
        { Setting::transpose, 12 },
        { Setting::transpose, -1 },
        { Setting::octave, 3 },
        { Setting::sustainMode, 3 },
        { Setting::sustainMode, 0 },
        { Setting::pressureMode, 2 },
        { Setting::velocityCurve, 17 },
        { Setting::pressureResolution, 1 },
        { Setting::pressureResolution, 13 },
        { Setting::blackKeyOffset, 16 },
        { Setting::hardLevel, 0.5 },
        { Setting::softLevel, 0.6 },
        { Setting::noteOnPosition, 101 },
        { Setting::pressureGain, nan },
        { Setting::pressureGain, std::numeric_limits<double>::infinity() },
    };

    for (const auto& [setting, value] : cases)
    {
        SCOPED_TRACE (std::string (settingInfo (setting).name) + " " + std::to_string (value));
        ModelSession s;

        EXPECT_FALSE (s.session.changeSetting (setting, value));
        EXPECT_TRUE (s.ports.sent.empty());
        EXPECT_TRUE (s.log.outLines.empty());
        // The session is new, so unknown here means that a refused value never reached the model.
        EXPECT_EQ (s.model().entry (setting).state, State::unknown);
    }
}

// "Pressure OFF" holds the gain at 0 and remembers it, "Pressure ON" brings
// it back; a velocity reply shows "Pressure ON" but sends nothing.
TEST (InstrumentModel, PressureModeCarriesTheGain)
{
    ModelSession s;
    ASSERT_TRUE (s.session.changeSetting (Setting::pressureGain, 37));
    s.clearRecords();

    // The mode has no message of its own: it goes out, and is logged, as a change of the gain.
    ASSERT_TRUE (s.session.changeSetting (Setting::pressureMode, 0));
    EXPECT_EQ (s.sentHex(), Texts { "F00900150100000000F7" });
    EXPECT_EQ (s.log.outLines, Texts { "New After Pressure Gain: 0" });
    EXPECT_EQ (s.model().get (Setting::pressureGain), 0.0);

    s.clearRecords();
    ASSERT_TRUE (s.session.changeSetting (Setting::pressureMode, 1));
    // 0x25 is 37. The gain in the model was 0 by now, so the old one must have been remembered
    // apart from it.
    EXPECT_EQ (s.sentHex(), Texts { "F00900150125252525F7" });
    EXPECT_EQ (s.log.outLines, Texts { "New After Pressure Gain: 37" });
    EXPECT_EQ (s.model().get (Setting::pressureGain), 37.0);

    // Off again, so that the velocity reply below has a mode to change.
    ASSERT_TRUE (s.session.changeSetting (Setting::pressureMode, 0));
    s.clearRecords();
    s.instrumentSays ({ legacyReply (0x11, 0x62) });
    EXPECT_EQ (s.model().get (Setting::pressureMode), 1.0);
    // The reply turns the shown mode on but does not bring the remembered gain back, so mode 1 and
    // gain 0 can stand side by side.
    EXPECT_EQ (s.model().get (Setting::pressureGain), 0.0);
    EXPECT_TRUE (s.ports.sent.empty());
}

// A factory restore forgets the resolution, which the instrument never
// reports, and asks for the three settings it changes.
TEST (InstrumentModel, FactoryRestoreForgetsTheResolutionAndAsksAgain)
{
    ModelSession s;
    // The resolution must be known first, or finding it unknown at the end would prove nothing.
    ASSERT_TRUE (s.session.changeSetting (Setting::midiResolution, 14));
    s.clearRecords();

    s.session.restoreFactorySettings();
    // The restore goes out before the queries, so the answers describe the restored settings. The
    // queries use the reply codes for split (2C), transpose and octave (2D) and channel (2E), with
    // zeros in place of the values.
    EXPECT_EQ (s.sentHex(),
               (Texts { "F0090052F7", "F009002C0000000000F7", "F009002D0000000000F7", "F009002E0000000000F7" }));
    EXPECT_EQ (s.log.outLines, Texts { "Factory Restore" });
    EXPECT_EQ (s.model().entry (Setting::midiResolution).state, State::unknown);
}

TEST (SettingInfo, NamesAndValuesReadBothWays)
{
    // Each text must be spelled just as textOf writes it, because the loop converts both ways.
    // Note names put 60 at C3, so E0 is 60 - 36 + 4 = 28.
    const std::tuple<const char*, const char*, double> cases[] = {
        { "channel", "16", 16 },       { "resolution", "14-bit", 14 },
        { "cc-transmit", "on", 1 },    { "velocity-sensitivity", "-5", -5 },
        { "split", "C3", 60 },         { "split", "off", 0 },
        { "split", "E0", 28 },         { "sustain-mode", "smooth", 2 },
        { "pressure-mode", "off", 0 }, { "hard-level", "4.25", 4.25 },
        { "octave", "-2", -2 },
    };

    for (const auto& [name, text, value] : cases)
    {
        SCOPED_TRACE (std::string (name) + " " + text);
        const auto* info = findSetting (name);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->valueOf (text), value);
        EXPECT_EQ (info->textOf (value), text);
    }

    // A lenient number parser would accept several of these: "1e1" as 10, "0x10" as 16, "5 5" as
    // 5. The whole text has to be a plain value. Only the first element spells out std::pair; the
    // type of the list is deduced from it. The setting names must exist, as the result of
    // findSetting is used unchecked.
    for (const auto& [name, text] : { std::pair { "channel", "1e1" },
                                      { "channel", "0x10" },
                                      { "split", "H3" },
                                      { "split", "C" },
                                      { "resolution", "7" },
                                      { "octave", "" },
                                      { "channel", "5 5" },
                                      { "velocity-curve", "1.2.3" } })
        EXPECT_FALSE (findSetting (name)->valueOf (text).has_value()) << name << " " << text;

    EXPECT_EQ (findSetting ("no-such-setting"), nullptr);
}

// The views hear of a forgotten board variant only when one was known.
TEST (InstrumentModel, ForgettingTheBoardVariantSaysWhetherOneWasKnown)
{
    // A bare model without a session: the answer comes from the model itself.
    InstrumentModel model;
    EXPECT_FALSE (model.forgetBoardVariant());
    ASSERT_TRUE (model.setBoardSizes ({ 22, 23, 24, 0 }, 3));
    EXPECT_TRUE (model.forgetBoardVariant());
    // 0 stands for no known variant, which is also how a new model starts.
    EXPECT_EQ (model.info().boardVariant, 0);
    EXPECT_FALSE (model.forgetBoardVariant());
}
