#pragma once

#include "app/LaunchOptions.h"
#include "session/SettingsFile.h"

#include <optional>
#include <ostream>

/** The tool's command line. One table of commands and one of options drive
    the parsing, the --help text and the man page's sections: a new option
    or command is one more row in CommandLine.cpp. Without a command the
    tool opens its window; with one it does that job without any window. */
struct CommandLine
{
    enum class Action
    {
        run,
        command,
        showHelp,
        showVersion,
        showManPageSections,
        fail
    };

    enum class Command
    {
        none,
        ports,
        settingsShow,
        settingsSet,
        settingsSave,
        settingsLoad,
        firmware,
        monitor
    };

    /** What a command was given besides the global options. */
    struct CommandOptions
    {
        /** --wait SECONDS: how long to wait for the instrument. */
        double waitSeconds = 5.0;
        bool json = false;
        bool dryRun = false;
        bool yes = false;
        bool noTime = false;
        /** --only KINDS: the monitor's filter names, empty for every kind. */
        juce::StringArray onlyKinds;
        /** The file of settings save / load and of firmware. */
        juce::String file;
        /** settings set NAME=VALUE... in the order given. */
        std::vector<SettingValue> assignments;
    };

    Action action = Action::run;
    Command command = Command::none;
    LaunchOptions options;
    CommandOptions commandOptions;
    /** For fail: one line saying what is wrong. */
    juce::String error;

    /** The arguments after the program name. */
    static CommandLine parse (const juce::StringArray& arguments);

    /** The --help text: usage, commands, options, settings, exit status. */
    static juce::String usage();
    /** The usage lines alone, shown after a bad command line. */
    static juce::String synopsis();

    /** The man page's COMMANDS, OPTIONS, SETTINGS and EXIT STATUS sections
        in roff, made from the same tables (the build puts them into the page). */
    static juce::String manPageSections();

    /** "Quillon MIDI Control System" and the version. */
    static juce::String versionText();

    /** The monitor's kinds for --only, as the monitor window's filters name them. */
    static const juce::StringArray& monitorKinds();

    /** Exit statuses of the commands. */
    enum ExitStatus
    {
        done = 0,
        failed = 1,
        badUsageExitCode = 2,
        noInstrument = 3
    };

    /** Handles what must not start the window system: --help, --version, a
        bad command line, and the commands, which run without any window.
        Empty when the tool should open its window. */
    static std::optional<int> handleWithoutWindows (int argc, const char* const* argv, std::ostream& out,
                                                    std::ostream& err);
};
