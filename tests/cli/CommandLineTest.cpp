/*
 * Checks the tool's options from two sides: as a program run with its output captured, and by
 * calling CommandLine::parse() directly. A table drives the program runs and fixes the exit
 * status, the stream and the first line for each command line. The remaining tests hold the help
 * text against the parser and the simulated instrument's fault names, and check what parsing
 * leaves in the launch options.
 */
#include "app/CommandLine.h"
#include "sim/instrument/VirtualFirmwareTarget.h"

#include <gtest/gtest.h>

#include "RunTool.h"

namespace
{
enum class Stream
{
    out,
    err
};

// One run of the program. A status of 2 also makes the test look for the usage on the line after
// the error.
struct CommandLineCase
{
    std::vector<const char*> arguments;
    int exitStatus;
    /** Where the first line goes; the other stream stays empty. */
    Stream stream;
    juce::String firstLine;
};

const juce::String version ("Quillon MIDI Control System " QUILLON_PROJECT_VERSION);
const juce::String usageLine ("Usage: quillon-midi-control [OPTION]...");

// Covers options that win over others (--help after --version), a word left over because
// --virtual-instrument takes no value, and an option standing where FILE is due, which is not
// taken as the file name.
const CommandLineCase commandLineCases[] = {
    { { "--help" }, 0, Stream::out, usageLine },
    { { "--version" }, 0, Stream::out, version },
    { { "--version", "--help" }, 0, Stream::out, usageLine },
    { { "--frobnicate" }, 2, Stream::err, "quillon-midi-control: unknown option '--frobnicate'" },
    { { "--virtual-instrument", "trace.txt" }, 2, Stream::err, "quillon-midi-control: unknown command 'trace.txt'" },
    { { "--midi-trace" }, 2, Stream::err, "quillon-midi-control: option '--midi-trace' needs FILE" },
    { { "--midi-trace", "--virtual-instrument" },
      2,
      Stream::err,
      "quillon-midi-control: option '--midi-trace' needs FILE" },
    { { "--replay", "no-such-trace.txt" },
      2,
      Stream::err,
      "quillon-midi-control: cannot replay 'no-such-trace.txt': no such file" },
    { { "--replay" }, 2, Stream::err, "quillon-midi-control: option '--replay' needs FILE" },
    { { "--virtual-fault" }, 2, Stream::err, "quillon-midi-control: option '--virtual-fault' needs NAME" },
    { { "--virtual-fault", "pause-stream" },
      2,
      Stream::err,
      "quillon-midi-control: --virtual-fault needs --virtual-instrument" },
    { { "--virtual-instrument", "--virtual-fault", "melt" },
      2,
      Stream::err,
      "quillon-midi-control: unknown fault 'melt' (one of silent, abort, set-position, vanish, "
      "abort-after-last-packet, pause-stream)" },
};
} // namespace

TEST (CommandLine, ExitStatusAndFirstLineOfEachCase)
{
    for (const auto& c : commandLineCases)
    {
        juce::StringArray arguments;

        for (const auto* a : c.arguments)
            arguments.add (a);

        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto run = runTool (arguments);

        EXPECT_EQ (run.exitStatus, c.exitStatus);
        const auto& printed = c.stream == Stream::out ? run.out : run.err;
        const auto& silent = c.stream == Stream::out ? run.err : run.out;
        EXPECT_EQ (firstLine (printed), c.firstLine);
        // Output on the wrong stream fails here even when the expected first line is right; the
        // stray text is printed with the failure.
        EXPECT_TRUE (silent.isEmpty()) << silent;

        // A bad command line shows the usage after its error line.
        if (c.exitStatus == 2)
            EXPECT_EQ (firstLine (printed.fromFirstOccurrenceOf ("\n", false, false)), usageLine);
    }
}

TEST (CommandLine, HelpListsEveryOptionTheParserTakes)
{
    const auto help = runTool ({ "--help" }).out;

    for (const auto* option : { "--help", "--version", "--virtual-instrument", "--midi-trace FILE", "--replay FILE",
                                "--virtual-fault NAME" })
    {
        SCOPED_TRACE (option);
        // The line break and two spaces before, and the space after, tie the match to an entry of
        // the option list; a mention within a sentence would not count.
        EXPECT_TRUE (help.contains (juce::String ("\n  ") + option + " "));

        // Cuts "--replay FILE" down to "--replay"; an option without a value has no space and
        // stays whole.
        const auto word = juce::String (option).upToFirstOccurrenceOf (" ", false, false);
        juce::StringArray arguments { word };

        if (word == "--midi-trace")
            arguments.add ("trace.txt");

        // A trace to replay must exist.
        if (word == "--replay")
            arguments.add (QUILLON_TOOL_PATH);

        // A fault is refused without the virtual instrument, so the pair is needed to get past the
        // parser.
        if (word == "--virtual-fault")
            arguments.addArray ({ "vanish", "--virtual-instrument" });

        EXPECT_NE (CommandLine::parse (arguments).action, CommandLine::Action::fail);
    }
}

TEST (CommandLine, HelpNamesEveryFaultOfTheSimulatedInstrument)
{
    const auto help = CommandLine::usage();

    // The names come from the simulation itself, so a fault added there fails this test until the
    // usage text names it.
    for (const auto& name : VirtualFirmwareTarget::faultNames())
        EXPECT_TRUE (help.contains (name)) << name;
}

TEST (CommandLine, OptionsReachTheLaunchOptions)
{
    const auto parsed =
        CommandLine::parse ({ "--midi-trace", "a.txt", "--virtual-instrument", "--midi-trace", "b.txt" });
    EXPECT_EQ (parsed.action, CommandLine::Action::run);
    EXPECT_TRUE (parsed.options.virtualInstrument);
    // A repeated option is no error: the last one given counts.
    EXPECT_EQ (parsed.options.midiTracePath, "b.txt");

    const auto faulty = CommandLine::parse ({ "--virtual-fault", "abort-after-last-packet", "--virtual-instrument" });
    EXPECT_EQ (faulty.action, CommandLine::Action::run);
    EXPECT_EQ (faulty.options.virtualFault, "abort-after-last-packet");

    // An empty command line is valid and runs with nothing set.
    const auto none = CommandLine::parse ({});
    EXPECT_EQ (none.action, CommandLine::Action::run);
    EXPECT_FALSE (none.options.virtualInstrument);
    EXPECT_TRUE (none.options.midiTracePath.isEmpty());
}
