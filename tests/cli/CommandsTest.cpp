// The commands: their table (usage errors and exit statuses), and each run
// through the real program without a display against the virtual
// instrument, as a script on a service bench would run it.

#include "app/CommandLine.h"
#include "app/CommandRunner.h"
#include "sim/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include "RunTool.h"

#include <sstream>
#include <unistd.h>

namespace
{
using Command = CommandLine::Command;

/** The OUT lines of a MIDI trace, bytes only ("F0 09 00 11 ... F7"). */
juce::StringArray sentInTrace (const juce::File& trace)
{
    // A trace line is direction, time, bytes, so two words are cut from the front: "OUT 12.5 B4 66
    // 40" leaves "B4 66 40". A trace that does not exist reads as empty text and gives an empty
    // list.
    juce::StringArray sent;

    for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
        if (line.startsWith ("OUT "))
            sent.add (line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));

    return sent;
}

/** What the tool sent that changes a setting: legacy value sets (flag 01),
    the split's set (flag 00 with a note, or 01) and the two control changes;
    queries and start-up talk left out. */
juce::StringArray settingChanges (const juce::StringArray& sent)
{
    juce::StringArray changes;

    for (const auto& bytes : sent)
    {
        const auto b = juce::StringArray::fromTokens (bytes, " ", "");
        // Ten tokens are F0 09 00, command, flag, four value bytes and F7. "F0 09 00 2E 01 04 04
        // 04 04 F7" counts by its flag 01. Command 2C with flag 00 counts only if the byte after
        // the flag is not 00, as in "F0 09 00 2C 00 3C 3C 3C 3C F7".
        const bool valueSet = b.size() == 10 && b[0] == "F0" && b[1] == "09" && b[2] == "00" &&
                              (b[4] == "01" || (b[3] == "2C" && b[5] != "00"));
        // Three bytes starting with B is a control change on whichever channel, B0 to BF.
        const bool controlChange = b.size() == 3 && b[0].startsWith ("B");

        if (valueSet || controlChange)
            changes.add (bytes);
    }

    return changes;
}

// Each call makes a new directory, so a test calls this once and names its further files with
// getSiblingFile(). The caller deletes the parent directory at the end.
juce::File scratchFile (const juce::String& name)
{
    // A directory of this process's own: the tests run side by side, and one
    // named by the clock alone could be another test's, deleted under it.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("quillon-cli-test-" + juce::String (getpid()), {}, false);
    // Created at once: the name counts as taken only when the directory exists, and a later call
    // in this process would otherwise get the same one.
    dir.createDirectory();
    return dir.getChildFile (name);
}
} // namespace

TEST (Commands, EachVerbsUsageErrorsAndArguments)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* error; // empty: parses
    };

    // The failing lines cover a missing word, one too many, a bad value, and an option given to a
    // command it does not belong to. In "channel=2 volume=3" the good first assignment does not
    // save the line. The lines at the end must parse, among them one with options before the
    // command and one with an option between the command and its file.
    const Case cases[] = {
        { { "settings" }, "'settings' needs show, set, save or load" },
        { { "settings", "frob" }, "unknown command 'settings frob'" },
        { { "frob" }, "unknown command 'frob'" },
        { { "ports", "extra" }, "unexpected argument 'extra'" },
        { { "settings", "show", "extra" }, "unexpected argument 'extra'" },
        { { "settings", "set" }, "'settings set' needs NAME=VALUE..." },
        { { "settings", "set", "channel=17" }, "channel: '17' is out of range (1..16)" },
        { { "settings", "set", "channel=2", "volume=3" }, "unknown setting 'volume'" },
        { { "settings", "set", "split" }, "'split' is not NAME=VALUE" },
        { { "settings", "save" }, "'settings save' needs FILE" },
        { { "settings", "load", "a.json", "b.json" }, "unexpected argument 'b.json'" },
        { { "firmware" }, "'firmware' needs FILE" },
        { { "monitor", "--only", "notes" },
          "unknown kind 'notes' for '--only' (note-on,note-off,pressure,controllers,sustain,sysex)" },
        { { "monitor", "--only" }, "option '--only' needs KINDS" },
        { { "settings", "show", "--dry-run" }, "option '--dry-run' is only for 'settings load'" },
        { { "monitor", "--yes" }, "option '--yes' is only for 'firmware'" },
        { { "firmware", "x.bin", "--json" }, "option '--json' is only for 'settings show'" },
        { { "--json" }, "option '--json' is only for 'settings show'" },
        { { "--wait", "5" }, "option '--wait' is only for the commands" },
        { { "ports", "--wait", "soon" }, "option '--wait' needs SECONDS, a number from 0 to 86400, not 'soon'" },
        { { "ports", "--wait", "-1" }, "option '--wait' needs SECONDS, a number from 0 to 86400, not '-1'" },
        { { "monitor", "--virtual-instrument", "--replay", QUILLON_TOOL_PATH },
          "--replay and --virtual-instrument cannot be used together" },
        { { "ports" }, "" },
        { { "--virtual-instrument", "settings", "show", "--json", "--wait", "0.5" }, "" },
        { { "settings", "set", "split=C3", "channel=16" }, "" },
        { { "monitor", "--no-time", "--only", "note-on,note-off" }, "" },
        { { "settings", "load", "--dry-run", "backup.json" }, "" },
        { { "firmware", "--yes", "image.bin" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ").toStdString());
        const auto parsed = CommandLine::parse (c.arguments);

        if (juce::String (c.error).isEmpty())
        {
            // The parser's error is printed here because a line that should parse has no expected
            // text to compare with.
            EXPECT_EQ (parsed.action, CommandLine::Action::command) << parsed.error;
        }
        else
        {
            EXPECT_EQ (parsed.action, CommandLine::Action::fail);
            EXPECT_EQ (parsed.error, c.error);
        }
    }

    // The table only tells good lines from bad ones; from here on the parsed contents are checked.
    const auto set = CommandLine::parse ({ "settings", "set", "split=C3", "channel=16", "--wait", "2.5" });
    EXPECT_EQ (set.command, Command::settingsSet);
    // 2.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ (set.commandOptions.waitSeconds, 2.5);
    // Assignments keep the order of the command line and are already numbers: C3 is note 60, and
    // the channel stays as typed, 16, counted from 1.
    EXPECT_EQ (set.commandOptions.assignments,
               (std::vector<SettingValue> { { Setting::keySplit, 60 }, { Setting::midiChannel, 16 } }));

    const auto monitor = CommandLine::parse ({ "monitor", "--only", "note-on,sysex", "--no-time" });
    EXPECT_EQ (monitor.command, Command::monitor);
    EXPECT_EQ (monitor.commandOptions.onlyKinds, juce::StringArray ({ "note-on", "sysex" }));
    EXPECT_TRUE (monitor.commandOptions.noTime);

    const auto load = CommandLine::parse ({ "settings", "load", "--dry-run", "backup.json" });
    EXPECT_EQ (load.command, Command::settingsLoad);
    EXPECT_EQ (load.commandOptions.file, "backup.json");
    EXPECT_TRUE (load.commandOptions.dryRun);
}

// One line each for a bad setting, a missing file and an option without its command, this time
// through the program, to check what is printed and where.
TEST (Commands, ABadCommandLineIsExitStatusTwoWithOneErrorLineAndTheUsage)
{
    for (const juce::StringArray arguments : { juce::StringArray { "settings", "set", "octave=3" },
                                               juce::StringArray { "firmware" }, juce::StringArray { "--json" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitStatus, 2);
        EXPECT_TRUE (run.out.isEmpty());
        // The expected text comes from the parser in this process, so the wording is fixed in one
        // place, the table above; this checks the prefix and that the program passes the error on
        // unchanged.
        EXPECT_EQ (firstLine (run.err), "quillon-midi-control: " + CommandLine::parse (arguments).error);
        EXPECT_TRUE (run.err.contains ("\nUsage: quillon-midi-control [OPTION]...\n"));
    }
}

TEST (Commands, AnArgumentThatIsNoUtf8TextIsRefused)
{
    // printf writes the bytes: 0xFF can be no part of UTF-8.
    juce::TemporaryFile out, err;
    // Goes through the shell so that printf can produce the byte from its octal form \377. The
    // quotes around $(...) keep the result one argument, and it is the third after "settings" and
    // "set". DISPLAY is removed so that the run does not depend on a screen.
    const auto command = juce::String ("env -u DISPLAY ") + juce::String (QUILLON_TOOL_PATH).quoted() +
                         " settings set \"$(printf 'reso\\377lution=7-bit')\" > " +
                         out.getFile().getFullPathName().quoted() + " 2> " + err.getFile().getFullPathName().quoted();
    const int status = std::system (command.toRawUTF8());
    // system() returns a wait status, not the exit status itself, so the value has to be taken out
    // of it first.
    EXPECT_EQ (WEXITSTATUS (status), 2);
    EXPECT_EQ (firstLine (err.getFile().loadFileAsString()), "quillon-midi-control: argument 3 is not UTF-8 text");
}

TEST (Commands, HelpAndManPageListEveryCommandOptionAndSettingOfTheTable)
{
    const auto help = runTool ({ "--help" });
    const auto man = runTool ({ "--man-page-sections" });
    ASSERT_EQ (help.exitStatus, 0);
    ASSERT_EQ (man.exitStatus, 0);

    // The help must have the whole entry at the start of a list line. For the manual page only the
    // first word is looked for, so "settings save FILE" needs just "settings" there, and "--wait
    // SECONDS" needs "\-\-wait".
    for (const auto* entry :
         { "ports", "settings show", "settings set NAME=VALUE...", "settings save FILE", "settings load FILE",
           "firmware FILE", "monitor", "--wait SECONDS", "--json", "--dry-run", "--yes", "--no-time", "--only KINDS",
           "--virtual-instrument", "--replay FILE", "--midi-trace FILE" })
    {
        SCOPED_TRACE (entry);
        EXPECT_TRUE (help.out.contains (juce::String ("\n  ") + entry + " "));
        // In roff every minus sign is escaped.
        EXPECT_TRUE (
            man.out.contains (juce::String (entry).upToFirstOccurrenceOf (" ", false, false).replace ("-", "\\-")));
    }

    // The settings come from the program's own table, so one added there must show up in both
    // texts, with its range or choices in the help, without a change to this test.
    for (auto setting : SettingsFile::keptSettings())
    {
        const juce::String name (settingInfo (setting).name);
        SCOPED_TRACE (name);
        EXPECT_TRUE (help.out.contains ("\n  " + name + " ") &&
                     help.out.contains (settingInfo (setting).describeValues()));
        EXPECT_TRUE (man.out.contains (".B " + name.replace ("-", "\\-") + "\n"));
    }

    // The option that prints the manual page sections works but is kept out of the help.
    EXPECT_FALSE (help.out.contains ("--man-page-sections"));
    EXPECT_TRUE (man.out.startsWith (".SH COMMANDS\n"));
    EXPECT_TRUE (man.out.contains (".SH EXIT STATUS\n"));
}

TEST (Commands, SettingsSetSendsWhatTheControlsPanelSendsAndPrintsTheConfirmedValues)
{
    const auto trace = scratchFile ("set-trace.txt");
    // Four settings in one run, so that the order of sending shows. Three are read back from the
    // instrument; the resolution cannot be, and its line says so instead of claiming a
    // confirmation.
    const auto run = runTool ({ "--virtual-instrument", "--midi-trace", trace.getFullPathName(), "settings", "set",
                                "velocity-sensitivity=-5", "channel=5", "split=C3", "resolution=14-bit" });

    EXPECT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    EXPECT_EQ (run.out, "velocity-sensitivity -5: confirmed\n"
                        "channel 5: confirmed\n"
                        "split C3: confirmed\n"
                        "resolution 14-bit: sent; the instrument does not report it back\n");

    // The panel's bytes for the same four changes, in the order given: the
    // resolution goes on the channel just set.
    EXPECT_EQ (settingChanges (sentInTrace (trace)),
               juce::StringArray ({ "F0 09 00 11 01 62 62 62 62 F7", "F0 09 00 2E 01 04 04 04 04 F7",
                                    "F0 09 00 2C 00 3C 3C 3C 3C F7", "B4 66 40" }));
    trace.getParentDirectory().deleteRecursively();
}

// Save, edit, dry run and load are separate runs of the program, each with a virtual instrument in
// its starting state. That is why the load still finds channel 1 and no split after the runs
// before it.
TEST (Commands, SaveAnEditedCopyAndLoadItSendsOnlyTheEditedValues)
{
    const auto backup = scratchFile ("backup.json");
    const auto saved = runTool ({ "--virtual-instrument", "settings", "save", backup.getFullPathName() });
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;
    EXPECT_EQ (firstLine (saved.out), "saved to " + backup.getFullPathName() +
                                          ": channel, velocity-sensitivity, pressure-gain, split, transpose, octave, "
                                          "sustain-mode, pressure-mode, velocity-curve, pressure-resolution, "
                                          "black-key-offset");
    EXPECT_TRUE (saved.out.contains ("\nresolution: not saved: the instrument does not report it\n"));

    auto json = juce::JSON::parse (backup);
    ASSERT_TRUE (json.isObject()) << backup.loadFileAsString();
    // getDynamicObject() gives the object that json itself holds, not a copy, so these edits are
    // in the text written below. The other nine values stay as saved and equal the instrument's,
    // so they must not be sent.
    json["settings"].getDynamicObject()->setProperty ("channel", 5);
    json["settings"].getDynamicObject()->setProperty ("split", "C3");
    const auto edited = backup.getSiblingFile ("edited.json");
    ASSERT_TRUE (edited.replaceWithText (juce::JSON::toString (json)));

    const auto dryRun = runTool ({ "--virtual-instrument", "settings", "load", "--dry-run", edited.getFullPathName() });
    EXPECT_EQ (dryRun.exitStatus, 0) << dryRun.err;
    // A dry run prints the same comparison as the load but stops before sending, so no "confirmed"
    // lines follow.
    EXPECT_EQ (dryRun.out, "channel 1 -> 5\nsplit off -> C3\ndry run: nothing sent\n");

    const auto trace = backup.getSiblingFile ("load-trace.txt");
    const auto loaded = runTool ({ "--virtual-instrument", "--midi-trace", trace.getFullPathName(), "settings", "load",
                                   edited.getFullPathName() });
    EXPECT_EQ (loaded.exitStatus, 0) << loaded.err;
    EXPECT_EQ (loaded.out, "channel 1 -> 5\nsplit off -> C3\nchannel 5: confirmed\nsplit C3: confirmed\n");
    EXPECT_EQ (settingChanges (sentInTrace (trace)),
               juce::StringArray ({ "F0 09 00 2E 01 04 04 04 04 F7", "F0 09 00 2C 00 3C 3C 3C 3C F7" }));

    // A refused file: one line, nothing sent, not even a query.
    const auto bad = backup.getSiblingFile ("bad.json");
    // The format and version are right, so the refusal can only come from the octave, 3 where
    // -2..2 is allowed.
    bad.replaceWithText ("{ \"format\": \"quillon-settings\", \"version\": 1, \"settings\": { \"octave\": 3 } }");
    const auto badTrace = backup.getSiblingFile ("bad-trace.txt");
    const auto refused = runTool ({ "--virtual-instrument", "--midi-trace", badTrace.getFullPathName(), "settings",
                                    "load", bad.getFullPathName() });
    // Status 1, not 2: the command line is good and the file it names is not, so no usage is
    // printed either.
    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_EQ (refused.err, bad.getFullPathName() + ": settings.octave: '3' is out of range (-2..2)\n");
    EXPECT_TRUE (sentInTrace (badTrace).isEmpty());

    backup.getParentDirectory().deleteRecursively();
}

TEST (Commands, SettingsShowPrintsOneLinePerSettingOrTheFilesJson)
{
    const auto lines = runTool ({ "--virtual-instrument", "settings", "show" });
    EXPECT_EQ (lines.exitStatus, 0) << lines.err;
    // All thirteen settings have a line. The two the instrument does not report are printed as
    // "unknown" rather than left out.
    EXPECT_EQ (lines.out, "channel 1\nresolution unknown\ncc-transmit unknown\nvelocity-sensitivity 0\n"
                          "pressure-gain 64\nsplit off\ntranspose 0\noctave 0\nsustain-mode smooth\n"
                          "pressure-mode on\nvelocity-curve 12\npressure-resolution 2\nblack-key-offset -3\n");

    const auto json = runTool ({ "--virtual-instrument", "settings", "show", "--json" });
    EXPECT_EQ (json.exitStatus, 0) << json.err;
    // Read back with the parser that "settings load" depends on, so the printed JSON has to be a
    // file the tool would accept. It holds eleven settings: the thirteen lines above less the two
    // unknown ones.
    const auto read = SettingsFile::parse (json.out, "stdout");
    ASSERT_TRUE (read.contents.has_value()) << read.error;
    EXPECT_EQ (read.contents->settings.size(), 11u);
}

TEST (Commands, FirmwareOfASmallImageEndsWithSuccessOnlyAfterEveryBoard)
{
    const auto image = scratchFile ("small.bin");
    juce::MemoryBlock bytes;

    // Appends one byte of the counter each time, which gives 3000 bytes that vary instead of a
    // constant fill.
    for (int i = 0; i < 3000; ++i)
        bytes.append (&i, 1);

    ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto run = runTool ({ "--virtual-instrument", "firmware", "--yes", image.getFullPathName() });
    EXPECT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    // The trailing line break is trimmed first; otherwise an empty last line would shift the two
    // checks that count from the end.
    const auto lines = juce::StringArray::fromLines (run.out.trimEnd());
    EXPECT_EQ (lines[0], "Found MIDI firmware update file: 3000 bytes");
    EXPECT_EQ (lines[1], "Loading Board One ...");
    EXPECT_TRUE (lines.contains ("Board One Updated"));
    EXPECT_TRUE (lines.contains ("Loading Remaining Boards..."));
    // A missing "Success!" fails here too, since its index would be -1.
    EXPECT_LT (lines.indexOf ("Board One Updated"), lines.indexOf ("Success!"));
    EXPECT_EQ (lines[lines.size() - 2], "Success!");
    EXPECT_EQ (lines[lines.size() - 1], "Power cycle your instrument to complete firmware update.");

    // A file the stream would refuse is refused before anything starts.
    const auto empty = image.getSiblingFile ("empty.bin");
    empty.create();
    const auto refused = runTool ({ "--virtual-instrument", "firmware", "--yes", empty.getFullPathName() });
    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_EQ (refused.err, empty.getFullPathName() + ": The file is empty.\n");
    EXPECT_TRUE (refused.out.isEmpty());

    image.getParentDirectory().deleteRecursively();
}

TEST (Commands, FirmwareExitsOneWithTheDialogsTextWhenTheInstrumentAborts)
{
    const auto image = scratchFile ("abort.bin");
    // "firmware" has 8 letters, so 500 of them make the 4000 bytes the in-process run reports
    // below.
    ASSERT_TRUE (image.replaceWithText (juce::String::repeatedString ("firmware", 500)));

    // Through the real program once the virtual instrument takes a fault by
    // name; until then the same runner in this process, with the fault set
    // on its virtual instrument.
    if (runTool ({ "--help" }).out.contains ("--virtual-fault"))
    {
        const auto run = runTool ({ "--virtual-instrument", "--virtual-fault", "abort-after-last-packet", "firmware",
                                    "--yes", image.getFullPathName() });
        EXPECT_EQ (run.exitStatus, 1);
        EXPECT_EQ (run.err, "firmware: Update Aborted by Instrument\n");
        EXPECT_FALSE (run.out.contains ("Success!"));
    }

    // This run takes place whether or not the one above did. The backend belongs to the test, so
    // the fault can be set on its instrument before the runner starts.
    VirtualMidiBackend instrument;
    instrument.changeInstrument (
        [] (VirtualInstrument& i) {
            i.getFirmwareTarget().setFault ({ VirtualFirmwareTarget::Fault::abort, 2000, 0 });
        });

    const auto commandLine =
        CommandLine::parse ({ "--virtual-instrument", "firmware", "--yes", image.getFullPathName() });
    // The runner writes to the streams it is given, so its output can be read here without
    // starting a process.
    std::ostringstream out, err;
    const auto status = CommandRunner (commandLine, instrument, out, err).run();

    EXPECT_EQ (status, 1);
    EXPECT_EQ (err.str(), "firmware: Update Aborted by Instrument\n");
    EXPECT_EQ (firstLine (out.str()), "Found MIDI firmware update file: 4000 bytes");
    // This abort comes before the first board is done, so neither that board's line nor the
    // success line may appear.
    EXPECT_EQ (out.str().find ("Board One Updated"), std::string::npos) << out.str();
    EXPECT_EQ (out.str().find ("Success!"), std::string::npos);

    image.getParentDirectory().deleteRecursively();
}

TEST (Commands, FirmwareWaitsForTheInstrumentToGoAwayAndComeBackBeforeTheOtherBoards)
{
    const auto image = scratchFile ("cycle.bin");
    ASSERT_TRUE (image.replaceWithText (juce::String::repeatedString ("firmware", 250)));

    // JUCE timers need a message manager. It is declared first and so destroyed last, after the
    // timer below has gone.
    const juce::ScopedJuceInitialiser_GUI messageManager;
    VirtualMidiBackend instrument;
    std::ostringstream out, err;

    // Switched off once board 1 is done, on again a moment later, as a
    // technician does when told.
    struct PowerCycle : juce::Timer
    {
        VirtualMidiBackend& instrument;
        std::ostringstream& out;
        // 0 means not switched off yet; afterwards it is the time of switching off, from which the
        // 1.5 seconds are counted.
        double switchedOffAt = 0.0;
        bool switchedOn = false;

        PowerCycle (VirtualMidiBackend& i, std::ostringstream& o) : instrument (i), out (o) { startTimer (50); }

        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (switchedOffAt == 0.0 && out.str().find ("Board One Updated") != std::string::npos)
            {
                // Checked at the moment of unplugging and once more just before plugging in: the
                // runner must not have started the other boards in between.
                EXPECT_EQ (out.str().find ("Loading Remaining Boards..."), std::string::npos);
                instrument.setPluggedIn (false);
                switchedOffAt = now;
            }
            else if (switchedOffAt != 0.0 && ! switchedOn && now - switchedOffAt > 1500.0)
            {
                EXPECT_EQ (out.str().find ("Loading Remaining Boards..."), std::string::npos) << "went on while off";
                instrument.setPluggedIn (true);
                switchedOn = true;
                // The cycle happens once; without this the timer would go on firing with nothing
                // left to do.
                stopTimer();
            }
        }
    } powerCycle (instrument, out);

    // A real instrument's command line: the power cycle is waited for.
    const auto commandLine = CommandLine::parse ({ "firmware", "--yes", image.getFullPathName() });
    const auto status = CommandRunner (commandLine, instrument, out, err).run();

    EXPECT_EQ (status, 0) << err.str();
    // Without this check a run that succeeded before the instrument came back would pass on its
    // exit status alone.
    EXPECT_TRUE (powerCycle.switchedOn);
    const auto text = out.str();
    EXPECT_NE (text.find ("Waiting for the instrument to go away and come back...\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("Success!\nPower cycle your instrument to complete firmware update.\n"), std::string::npos)
        << text;

    image.getParentDirectory().deleteRecursively();
}

TEST (Commands, MonitorPrintsTheReplayedNotesAndEndsCleanlyOnAnInterrupt)
{
    const auto trace = scratchFile ("played.txt");
    // Each line is direction, milliseconds and bytes in hex. 90 3C 64 is note 60 (C3) at velocity
    // 100, B0 40 7F is controller 64 at 127, and 90 40 50 is note 64 (E3) at velocity 80.
    ASSERT_TRUE (trace.replaceWithText ("IN 300.0 90 3C 64\n"
                                        "IN 400.0 80 3C 00\n"
                                        "IN 500.0 B0 40 7F\n"
                                        "IN 600.0 90 40 50\n"));

    // The monitor runs until it is stopped, so timeout interrupts it after 3 seconds, long after
    // the last event at 600 ms. With --preserve-status the exit status is the tool's own;
    // otherwise timeout would report 124 of its own.
    const auto run =
        runTool ({ "--replay", trace.getFullPathName(), "monitor", "--no-time" }, "timeout --preserve-status -s INT 3");
    EXPECT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;
    EXPECT_EQ (run.out, "Note on    Ch.  1    C3    100\n"
                        "Note off    Ch.  1    C3    0\n"
                        "Sustain    Ch.  1   127\n"
                        "Note on    Ch.  1    E3    80\n");

    // The second run is ended by TERM instead of INT and must exit just as cleanly. Of the four
    // events only the two note-ons pass the filter.
    const auto onlyNotes = runTool ({ "--replay", trace.getFullPathName(), "monitor", "--only", "note-on" },
                                    "timeout --preserve-status -s TERM 3");
    EXPECT_EQ (onlyNotes.exitStatus, 0) << onlyNotes.err;
    const auto lines = juce::StringArray::fromLines (onlyNotes.out.trimEnd());
    ASSERT_EQ (lines.size(), 2) << onlyNotes.out;

    // With its time stamp: "hh:mm:ss.mmm  -  ".
    EXPECT_TRUE (lines[0].matchesWildcard ("00:00:0?.???  -  Note on*C3*100", false)) << lines[0];

    trace.getParentDirectory().deleteRecursively();
}

TEST (Commands, NoInstrumentIsExitStatusThreeWithinTheWait)
{
    // Neither line asks for the virtual instrument or a replay, so there is nothing to answer. The
    // monitor, which otherwise runs until it is stopped, must give up by itself here.
    for (const juce::StringArray arguments :
         { juce::StringArray { "settings", "show", "--wait", "1" }, juce::StringArray { "monitor", "--wait", "1" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitStatus, 3) << run.out << run.err;
        EXPECT_TRUE (run.err.contains ("no instrument within 1 seconds: ")) << run.err;
        EXPECT_TRUE (run.out.isEmpty());
        // Well above the 1 second asked for, to leave room for starting the program on a busy
        // machine, yet low enough to catch a wait that ignores the option.
        EXPECT_LT (run.seconds, 5.0);
    }
}
