// The settings file: what it keeps, every kind of file it refuses with its
// one line, and a loaded file against the virtual instrument: only the
// differences are sent, through the one way of changing a setting, and the
// instrument's answers confirm them or not.

#include "session/SettingsFile.h"
#include "core/ProtocolCollectors.h"
#include "core/SessionFakes.h"
#include "session/SettingAssignment.h"
#include "session/SettingsConfirmation.h"
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Texts = std::vector<std::string>;

/** The instrument's ports with the virtual instrument behind them, without
    threads: what the tool sends reaches the instrument at once, and the
    instrument's answers go straight into the session's input. The test can
    keep messages from the instrument (a lost cable, a part that refuses). */
struct InstrumentOnWire : DrivenPorts
{
    // An answer that comes while no receiver is registered is dropped. The pointer is loaded once,
    // so the one tested is the one called.
    VirtualInstrument instrument { [this] (const uint8_t* data, size_t size)
                                   {
                                       if (auto* r = receiver.load())
                                           r->handleIncomingMidiMessage (juce::MidiMessage (data, (int) size, 0.0));
                                   } };
    /** Messages for which this is true never reach the instrument. */
    std::function<bool (const juce::MidiMessage&)> lost = [] (const juce::MidiMessage&) { return false; };

    // Unlike the base class, this ignores failingOutputs: any identifier that is not empty opens a
    // wire.
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        struct Wire : MidiOutputPort
        {
            explicit Wire (InstrumentOnWire& p) : ports (p) {}
            void sendMessageNow (const juce::MidiMessage& m) override
            {
                // The filter is looked up at each send, so a test can replace it while the port is
                // open and the next message already obeys it.
                if (! ports.lost (m))
                    ports.instrument.receive (m.getRawData(), (size_t) m.getRawDataSize());
            }
            // A reference, so an open port must not outlive the InstrumentOnWire it came from.
            InstrumentOnWire& ports;
        };

        return identifier.isEmpty() ? nullptr : std::make_unique<Wire> (*this);
    }
};

// A session that has already talked to the instrument and knows its settings. The order of the
// members matters: the session refers to ports, log and timers, and ports wraps wire, so each is
// built before what uses it and destroyed after.
struct SessionOnInstrument
{
    InstrumentOnWire wire;
    RecordingPorts ports { wire };
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session { ports, log, timers };

    SessionOnInstrument()
    {
        session.refreshMidiPorts();
        // No real timer runs, so the test fires the one that finishes opening the input; the query
        // and its answers come after that.
        session.timerFired (InstrumentSession::finishInputTimer);
        session.queryParameters();
        drain();
        // Forgets the startup traffic, so that a test sees just what it caused itself. The log's
        // inLines and reports are not cleared.
        ports.sent.clear();
        log.outLines.clear();
    }

    // Does the work the tick timer would do, until none is left. Answers from the instrument wait
    // in the session until this runs, which lets a test look at the state before they are handled.
    void drain()
    {
        while (session.hasTickWork())
            session.timerFired (InstrumentSession::tickTimer);
    }

    // What the tool sent, in order, as hex without blanks. Messages that the wire loses are
    // included, because the recorder sits in front of it.
    Texts sentHex() const
    {
        Texts hex;

        for (const auto& m : ports.sent)
            hex.push_back (
                juce::String::toHexString (m.bytes.data(), (int) m.bytes.size(), 0).toUpperCase().toStdString());

        return hex;
    }
};

// Both arguments go in as raw JSON text, unescaped, so that a case can plant broken syntax. With
// "channel": 5 and the default head the result is { "format": "quillon-settings", "version": 1,
// "settings": { "channel": 5 } }.
juce::String fileWith (const juce::String& settings, const juce::String& head = "\"format\": \"quillon-settings\", "
                                                                                "\"version\": 1")
{
    return "{ " + head + ", \"settings\": { " + settings + " } }";
}

// One line per outcome, as things stand at the time of the call.
Texts describeAll (const SettingsConfirmation& confirmation)
{
    Texts lines;

    for (const auto& outcome : confirmation.outcomes())
        lines.push_back (SettingsConfirmation::describe (outcome).toStdString());

    return lines;
}
} // namespace

TEST (SettingsFile, WrittenFromTheInstrumentsOwnWordAndReadBackTheSame)
{
    SessionOnInstrument s;
    const auto json = SettingsFile::toJson (s.session.model());
    const auto read = SettingsFile::parse (json, "backup.json");

    // An assertion that stops the test, since the contents are dereferenced further down; the
    // parser's own error is printed with it.
    ASSERT_TRUE (read.contents.has_value()) << read.error;

    // The factory instrument, named as on the command line. The resolution
    // and the controller transmission are never reported: left out.
    const auto root = juce::JSON::parse (json);
    EXPECT_EQ (root["format"].toString(), "quillon-settings");
    EXPECT_EQ ((int) root["version"], 1);
    EXPECT_EQ (juce::JSON::toString (root["settings"], true),
               "{\"channel\": 1, \"velocity-sensitivity\": 0, \"pressure-gain\": 64, \"split\": \"off\", "
               "\"transpose\": 0, \"octave\": 0, \"sustain-mode\": \"smooth\", \"pressure-mode\": \"on\", "
               "\"velocity-curve\": 12, \"pressure-resolution\": 2, \"black-key-offset\": -3}");
    EXPECT_EQ ((int) root["instrument"]["board-variant"], 1);
    EXPECT_EQ ((int) root["instrument"]["boards"][0]["keys"], 73);

    // The round trip must keep both the values and their order, as the lists are compared whole.
    EXPECT_EQ (read.contents->settings, SettingsFile::reportedValues (s.session.model()));
    // Loading an untouched backup into the same instrument therefore has nothing to send.
    EXPECT_TRUE (SettingsFile::differences (s.session.model(), read.contents->settings).empty());
}

TEST (SettingsFile, RefusesEveryBadFileWithOneLineNamingFileKeyAndReason)
{
    struct Case
    {
        juce::String text;
        juce::String error;
    };

    // The order of the checks shows in the errors. A bare number of more than 9 digits is refused
    // before the JSON is parsed as such, while 123456789 has exactly 9 and gets as far as the
    // range check, as does a long number in quotes. A split has to be a note name: "B6" is a note
    // out of range, but 60 is no value, although C3 is kept as 60.
    const Case cases[] = {
        { "", "f.json: not a settings file: the top level is not a JSON object" },
        { "channel=5", "f.json: not JSON: 1:1: error: Expected '{' or '['" },
        { "{ \"format\": \"quillon-settings\", ",
          "f.json: not JSON: 1:2: error: Unexpected EOF in object declaration" },
        { fileWith ("\"channel\": 5") + " trailing", "f.json: not JSON: text after the end of the top-level object" },
        { "[1, 2]", "f.json: not a settings file: the top level is not a JSON object" },
        { "{ \"version\": 1, \"settings\": {} }", "f.json: format: missing: not a Quillon settings file" },
        { fileWith ("", "\"format\": \"other-tool\", \"version\": 1"),
          "f.json: format: \"other-tool\" is not \"quillon-settings\"" },
        { fileWith ("", "\"format\": \"quillon-settings\""), "f.json: version: missing" },
        { fileWith ("", "\"format\": \"quillon-settings\", \"version\": 2"),
          "f.json: version: 2 is newer than this tool reads (1)" },
        { fileWith ("", "\"format\": \"quillon-settings\", \"version\": \"1\""),
          "f.json: version: \"1\" is not a whole number" },
        { fileWith ("", "\"format\": \"quillon-settings\", \"version\": 0"),
          "f.json: version: 0 is no version of this format" },
        { "{ \"format\": \"quillon-settings\", \"version\": 1 }", "f.json: settings: missing" },
        { "{ \"format\": \"quillon-settings\", \"version\": 1, \"settings\": [] }",
          "f.json: settings: not a JSON object" },
        { fileWith ("\"channel\": 5", "\"format\": \"quillon-settings\", \"version\": 1, \"instrument\": 3"),
          "f.json: instrument: not a JSON object" },
        { fileWith ("\"volume\": 5"), "f.json: settings.volume: unknown setting" },
        { fileWith ("\"step-number\": 5"), "f.json: settings.step-number: unknown setting" },
        { fileWith ("\"channel\": 17"), "f.json: settings.channel: '17' is out of range (1..16)" },
        { fileWith ("\"channel\": 0"), "f.json: settings.channel: '0' is out of range (1..16)" },
        { fileWith ("\"channel\": 1.5"), "f.json: settings.channel: '1.5' is not a whole number (1..16)" },
        // 2^64 + 1 would wrap to 1 in a 64-bit integer; a long exponent overflows too.
        { fileWith ("\"channel\": 18446744073709551617"),
          "f.json: not JSON this tool reads: a number of more than 9 digits" },
        { fileWith ("\"channel\": 5e5333232003"), "f.json: not JSON this tool reads: a number of more than 9 digits" },
        // The framework's parser would read the string's digits as the number's.
        { fileWith ("\"channel\": -\"16666666666666666666666\""),
          "f.json: not JSON this tool reads: a minus sign without a number" },
        { fileWith ("\"channel\": -x"), "f.json: not JSON this tool reads: a minus sign without a number" },
        { fileWith ("\"channel\": 123456789"), "f.json: settings.channel: '123456789' is out of range (1..16)" },
        { fileWith ("\"channel\": \"12345678901234567890\""),
          "f.json: settings.channel: '12345678901234567890' is out of range (1..16)" },
        { fileWith ("\"channel\": true"), "f.json: settings.channel: true is no value of this setting (1..16)" },
        { fileWith ("\"velocity-sensitivity\": -17"),
          "f.json: settings.velocity-sensitivity: '-17' is out of range (-16..16)" },
        { fileWith ("\"pressure-gain\": 101"), "f.json: settings.pressure-gain: '101' is out of range (0..100)" },
        { fileWith ("\"split\": \"B6\""), "f.json: settings.split: 'B6' is out of range (off|E0..E6)" },
        { fileWith ("\"split\": 60"), "f.json: settings.split: '60' is no value of this setting (off|E0..E6)" },
        { fileWith ("\"resolution\": \"12-bit\""),
          "f.json: settings.resolution: '12-bit' is no value of this setting (7-bit|14-bit)" },
        { fileWith ("\"sustain-mode\": null"),
          "f.json: settings.sustain-mode: null is no value of this setting (on-off|smooth)" },
        { fileWith ("\"octave\": \"1e1\""), "f.json: settings.octave: '1e1' is no value of this setting (-2..2)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        // The name is used just as the prefix of the error; no file of that name is read.
        const auto read = SettingsFile::parse (c.text, "f.json");
        // A single bad entry leaves no contents at all, so a caller can't apply half a file.
        EXPECT_FALSE (read.contents.has_value());
        EXPECT_EQ (read.error, c.error);
        EXPECT_FALSE (read.error.containsAnyOf ("\r\n"));
    }
}

TEST (SettingsFile, ReadsTextsAndNumbersInEveryFormTheCommandLineTakes)
{
    // Quoted and bare numbers are equal, and 5.0 passes as whole. Texts become numbers: C3 is 60
    // and "14-bit" is 14.
    const auto read = SettingsFile::parse (
        fileWith ("\"split\": \"C3\", \"channel\": \"16\", \"octave\": -2, \"resolution\": \"14-bit\", "
                  "\"velocity-sensitivity\": 5.0"),
        "f.json");

    ASSERT_TRUE (read.contents.has_value()) << read.error;

    // In the order they are sent, whatever the file's order.
    const std::vector<SettingValue> expected { { Setting::midiChannel, 16 },
                                               { Setting::midiResolution, 14 },
                                               { Setting::velocitySensitivity, 5 },
                                               { Setting::keySplit, 60 },
                                               { Setting::octave, -2 } };
    // The channel comes first although the file names the split first. The order matters on
    // sending, because the resolution goes out on the channel in force at that moment.
    EXPECT_EQ (read.contents->settings, expected);
}

TEST (SettingsFile, ReadingAFileThatIsNoFileSaysSo)
{
    // Just a name so far: nothing creates the file, so reading it must fail.
    const juce::TemporaryFile missing;
    EXPECT_EQ (SettingsFile::read (missing.getFile()).error,
               missing.getFile().getFullPathName() + ": cannot read: no such file");

    const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (SettingsFile::read (directory).error, directory.getFullPathName() + ": cannot read: a directory");

    const juce::TemporaryFile large;
    // Blanks take one byte each, so the file is 1048577 bytes, one more than allowed: the smallest
    // size that must be refused.
    large.getFile().replaceWithText (juce::String::repeatedString (" ", (int) SettingsFile::maxFileSize + 1));
    EXPECT_EQ (SettingsFile::read (large.getFile()).error,
               large.getFile().getFullPathName() + ": too large for a settings file (1048577 bytes, at most 1048576)");
}

TEST (SettingsFile, TakesOnlyTextTheFrameworksStringsCanHold)
{
    struct Case
    {
        std::string bytes;
        bool text;
    };

    // Valid and invalid neighbours stand on both sides of each limit. ED 9F BF is U+D7FF, the last
    // code before the surrogates, and ED A0 80 is U+D800, the first of them; F4 8F BF BF is
    // U+10FFFF and F4 90 80 80 one past it. The string with a NUL is built with its length, as it
    // would otherwise end at the NUL.
    const Case cases[] = {
        { "split=C3", true },
        { "C\xc3\xa9", true },              // two bytes
        { "\xe2\x86\x92", true },           // three
        { "\xf0\x9f\x8e\xb9", true },       // four
        { "reso\xffution", false },         // never in UTF-8
        { "spli\xc0\x80t", false },         // an overlong NUL
        { "\xe0\x80\xaf", false },          // an overlong slash
        { "\xed\xa0\x80", false },          // a surrogate
        { "\xf4\x90\x80\x80", false },      // past U+10FFFF
        { "\xc3", false },                  // cut short
        { std::string ("a\0b", 3), false }, // NUL
        // The edges of each lead byte's range.
        { "\xc2\x80", true },
        { "\xdf\xbf", true },
        { "\xc1\xbf", false }, // overlong
        { "\xe0\xa0\x80", true },
        { "\xe1\x80\x80", true },
        { "\xec\xbf\xbf", true },
        { "\xed\x9f\xbf", true },
        { "\xee\x80\x80", true },
        { "\xef\xbf\xbf", true },
        { "\xf0\x90\x80\x80", true },
        { "\xf1\x80\x80\x80", true },
        { "\xf3\xbf\xbf\xbf", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xf5\x80\x80\x80", false },
    };

    for (const auto& c : cases)
    {
        // Shown as hex, since the bytes themselves may not be printable text.
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()).toStdString());
        // The length is passed along, so a NUL inside the text is seen as a byte and not taken as
        // the end.
        EXPECT_EQ (isUtf8Text (c.bytes.data(), c.bytes.size()), c.text);
    }

    const juce::TemporaryFile file;
    // The 12 bytes are the whole text without its terminator. Apart from the overlong NUL in the
    // key it is valid JSON, so the refusal has to come from the UTF-8 check.
    file.getFile().replaceWithData ("{ \"a\xc0\x80\": 1 }", 12);
    EXPECT_EQ (SettingsFile::read (file.getFile()).error,
               file.getFile().getFullPathName() + ": not JSON: not UTF-8 text");
}

TEST (SettingsFile, WritesAtomicallyAndSaysWhyItCannot)
{
    SessionOnInstrument s;
    const juce::TemporaryFile target;
    // Something to replace: the write must take the place of an existing file, not just create a
    // new one.
    target.getFile().replaceWithText ("the old backup");

    EXPECT_EQ (SettingsFile::write (target.getFile(), s.session.model()), juce::String());
    // Compares with a fresh toJson of the same model, so the old text must be gone completely.
    EXPECT_EQ (target.getFile().loadFileAsString(), SettingsFile::toJson (s.session.model()));
    // Nothing is left beside it.
    EXPECT_EQ (target.getFile().getParentDirectory().getNumberOfChildFiles (
                   juce::File::findFiles, target.getFile().getFileNameWithoutExtension() + "*"),
               1);

    // Nobody can create a directory under /proc, so this fails even for a user with full rights.
    const auto unwritable = juce::File ("/proc/quillon-no-such-dir/backup.json");
    const auto error = SettingsFile::write (unwritable, s.session.model());
    // Checks just the path and the fixed words; the reason after them is left open.
    EXPECT_TRUE (error.startsWith ("/proc/quillon-no-such-dir/backup.json: cannot write: ")) << error;
    EXPECT_FALSE (unwritable.exists());
}

TEST (SettingsFile, LoadingSendsOnlyTheDifferencesAsTheControlsWouldAndTheInstrumentConfirmsThem)
{
    SessionOnInstrument s;
    auto root = juce::JSON::parse (SettingsFile::toJson (s.session.model()));
    // The edits are made in the parsed tree. The resolution is not in the written file, since the
    // instrument never reports it, so this adds it as a new key.
    root["settings"].getDynamicObject()->setProperty ("channel", 5);
    root["settings"].getDynamicObject()->setProperty ("split", "C3");
    root["settings"].getDynamicObject()->setProperty ("resolution", "14-bit");

    // Written out and parsed again, so that the edits take the same way as a file changed by hand.
    const auto read = SettingsFile::parse (juce::JSON::toString (root), "edited.json");
    ASSERT_TRUE (read.contents.has_value()) << read.error;

    const auto changes = SettingsFile::differences (s.session.model(), read.contents->settings);
    EXPECT_TRUE (s.session.applySettings (changes).empty());

    // The resolution goes on the channel just set, as the panel sends it.
    EXPECT_EQ (s.sentHex(), (Texts { "F009002E0104040404F7", "B46640", "F009002C003C3C3C3CF7" }));
    // One line for the resolution and two for the split: C3 is the first key of the high zone, so
    // the low zone ends one key below, at B2. The channel change posts none.
    EXPECT_EQ (s.log.outLines, (Texts { "MIDI Thinning: 14-bit Mode", "Low Zone: C0 to B2", "High Zone: C3 to C6" }));

    // Made after the settings are applied and before the answers are handled. Draining first would
    // leave no moment at which it is still waiting.
    SettingsConfirmation confirmation (s.session, changes);
    EXPECT_FALSE (confirmation.isDone());
    s.drain();
    ASSERT_TRUE (confirmation.isDone());

    EXPECT_EQ (describeAll (confirmation),
               (Texts { "channel 5: confirmed", "resolution 14-bit: sent; the instrument does not report it back",
                        "split C3: confirmed" }));
    // A setting that the instrument doesn't report back does not count as unconfirmed, or no file
    // with a resolution could ever succeed.
    EXPECT_TRUE (confirmation.allConfirmed());
    // The resolution can't be confirmed by an answer, so the test looks into the instrument
    // itself.
    EXPECT_TRUE (s.wire.instrument.getSettings().fourteenBitResolution);
}

TEST (SettingsFile, AValueTheInstrumentDidNotTakeOrAnswerIsNotConfirmed)
{
    SessionOnInstrument s;

    // The split's set is lost on its way; nothing about the channel reaches the instrument.
    s.wire.lost = [] (const juce::MidiMessage& m)
    {
        // The filter is set after the startup exchange, so the session already knows the
        // instrument's old settings.
        const auto* d = m.getRawData();
        // The length is tested first, so shorter messages, such as three-byte controllers, are
        // never read past their end. The split's set looks like F0 09 00 2C 00 3C 3C 3C 3C F7 and
        // is matched by its 2C, 00 and a sixth byte that is not 0. Other 2C messages get through,
        // so the instrument can still report its old split. Anything with 2E, the channel, is
        // dropped.
        return m.getRawDataSize() == 10 && d[1] == 0x09 &&
               ((d[3] == 0x2C && d[4] == 0x00 && d[5] != 0) || d[3] == 0x2E);
    };

    const std::vector<SettingValue> wanted { { Setting::midiChannel, 3 },
                                             { Setting::keySplit, 60 },
                                             { Setting::pressureMode, 0 } };
    s.session.applySettings (wanted);
    SettingsConfirmation confirmation (s.session, wanted);
    s.drain();

    EXPECT_FALSE (confirmation.isDone()); // the channel's answer is still owed
    // Ends the wait by hand: the channel, still without an answer, becomes an outcome of its own
    // instead of staying open.
    confirmation.finish();

    // Two kinds of failure are told apart: no answer at all for the channel, and for the split an
    // answer with another value than the one wanted.
    EXPECT_EQ (describeAll (confirmation), (Texts { "channel 3: not confirmed: the instrument did not answer",
                                                    "split C3: not confirmed: the instrument reports off",
                                                    // The gain the instrument reports confirms "off".
                                                    "pressure-mode off: confirmed" }));
    EXPECT_FALSE (confirmation.allConfirmed());

    // The next round owes nothing from this one.
    EXPECT_EQ (s.session.awaitedReports (Setting::midiChannel), 0);
}

TEST (SettingAssignment, NameEqualsValueOfEveryKeptSettingAndWhyOthersAreRefused)
{
    // Either an assignment with an empty error, or none with the reason why.
    struct Case
    {
        const char* text;
        std::optional<SettingValue> assignment;
        const char* error;
    };

    // Texts are turned into the stored numbers: "off" is 0 for the split, C3 is 60, "on-off" is 1
    // and "7-bit" is 7. Numbers must be plain decimals, so 0x5 is refused. An unknown name is
    // reported before its value is looked at, and soft-level counts as unknown here although the
    // instrument reports it.
    const Case cases[] = {
        { "channel=5", SettingValue { Setting::midiChannel, 5 }, "" },
        { "split=C3", SettingValue { Setting::keySplit, 60 }, "" },
        { "split=off", SettingValue { Setting::keySplit, 0 }, "" },
        { "resolution=7-bit", SettingValue { Setting::midiResolution, 7 }, "" },
        { "velocity-sensitivity=-16", SettingValue { Setting::velocitySensitivity, -16 }, "" },
        { "sustain-mode=on-off", SettingValue { Setting::sustainMode, 1 }, "" },
        { "channel", std::nullopt, "'channel' is not NAME=VALUE" },
        { "volume=5", std::nullopt, "unknown setting 'volume'" },
        { "soft-level=0.2", std::nullopt, "unknown setting 'soft-level'" },
        { "=5", std::nullopt, "unknown setting ''" },
        { "channel=", std::nullopt, "channel: '' is no value of this setting (1..16)" },
        { "channel=0x5", std::nullopt, "channel: '0x5' is no value of this setting (1..16)" },
        { "channel=17", std::nullopt, "channel: '17' is out of range (1..16)" },
        { "transpose=2.5", std::nullopt, "transpose: '2.5' is not a whole number (0..11)" },
        { "split=H3", std::nullopt, "split: 'H3' is no value of this setting (off|E0..E6)" },
        { "cc-transmit=yes", std::nullopt, "cc-transmit: 'yes' is no value of this setting (off|on)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = SettingAssignment::parse (c.text);
        // Compares the optionals themselves, so an assignment where none is expected fails just
        // like a wrong value.
        EXPECT_EQ (parsed.assignment, c.assignment);
        EXPECT_EQ (parsed.error, c.error);
    }
}
