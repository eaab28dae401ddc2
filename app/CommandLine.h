#pragma once

#include "app/LaunchOptions.h"

#include <optional>
#include <ostream>

/** The tool's command line. One table of options drives both the parsing
    and the --help text: a new option is one more row in CommandLine.cpp. */
struct CommandLine
{
    enum class Action
    {
        run,
        showHelp,
        showVersion,
        fail
    };

    Action action = Action::run;
    LaunchOptions options;
    /** For fail: one line saying what is wrong. */
    juce::String error;

    /** The arguments after the program name. */
    static CommandLine parse (const juce::StringArray& arguments);

    /** The --help text: a usage line and one line per option. */
    static juce::String usage();

    /** "Quillon MIDI Control System" and the version. */
    static juce::String versionText();

    /** Exit status of a bad command line, as getopt programs use. */
    static constexpr int badUsageExitCode = 2;

    /** Handles what must not start the window system: --help, --version and
        a bad command line print their text and give the exit status. Empty
        when the tool should start. */
    static std::optional<int> handleWithoutWindows (int argc, const char* const* argv, std::ostream& out,
                                                    std::ostream& err);
};
