#include "app/CommandLine.h"

#include "ProjectVersion.h"
#include "sim/instrument/VirtualFirmwareTarget.h"

#include <cstring>

namespace
{
const char* const programName = "quillon-midi-control";

struct OptionRow
{
    const char* name;
    /** Placeholder of the option's argument in the help text, or null for
        an option without one. */
    const char* argument;
    const char* help;
    /** Stores the option in the result; argument is empty for options
        without one. */
    void (*apply) (CommandLine& result, const juce::String& argument);
};

const OptionRow optionRows[] = {
    { "--help", nullptr, "print these options and exit",
      [] (CommandLine& r, const juce::String&) { r.action = CommandLine::Action::showHelp; } },
    { "--version", nullptr, "print the version and exit",
      [] (CommandLine& r, const juce::String&) { r.action = CommandLine::Action::showVersion; } },
    { "--virtual-instrument", nullptr, "play against a simulated instrument on ports of its own",
      [] (CommandLine& r, const juce::String&) { r.options.virtualInstrument = true; } },
    { "--midi-trace", "FILE", "append one line per MIDI message sent or received to FILE",
      [] (CommandLine& r, const juce::String& file) { r.options.midiTracePath = file; } },
    { "--replay", "FILE", "play the instrument's side of a MIDI trace (its IN lines) at their recorded times",
      [] (CommandLine& r, const juce::String& file) { r.options.replayPath = file; } },
    { "--virtual-fault", "NAME",
      "with --virtual-instrument: the simulated instrument's next firmware update goes wrong this way (one of "
      "abort-after-last-packet, pause-stream, abort, set-position, silent, vanish)",
      [] (CommandLine& r, const juce::String& name) { r.options.virtualFault = name; } },
};

juce::String faultNameList()
{
    juce::StringArray names;

    for (const auto& name : VirtualFirmwareTarget::faultNames())
        names.add (name);

    return names.joinIntoString (", ");
}

const OptionRow* findRow (const juce::String& name)
{
    for (const auto& row : optionRows)
        if (name == row.name)
            return &row;

    return nullptr;
}

CommandLine failure (const juce::String& error)
{
    CommandLine result;
    result.action = CommandLine::Action::fail;
    result.error = error;
    return result;
}
} // namespace

CommandLine CommandLine::parse (const juce::StringArray& arguments)
{
    CommandLine result;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];
        const auto* row = findRow (word);

        if (row == nullptr)
            return failure (word.startsWith ("-") ? "unknown option '" + word + "'"
                                                  : "unexpected argument '" + word + "'");

        juce::String argument;

        if (row->argument != nullptr)
        {
            // An option word in the argument's place means the argument was
            // left out, not a file named like an option.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || arguments[i + 1].startsWith ("--"))
                return failure ("option '" + word + "' needs " + row->argument);

            argument = arguments[++i];
        }

        const auto before = result.action;
        row->apply (result, argument);

        // --help wins over --version, whichever comes first.
        if (before == Action::showHelp)
            result.action = Action::showHelp;
    }

    // Told before any window opens; a file that exists but cannot be read
    // is reported when the tool loads it.
    if (result.action == Action::run && result.options.replayPath.isNotEmpty() &&
        ! juce::File::getCurrentWorkingDirectory().getChildFile (result.options.replayPath).existsAsFile())
        return failure ("cannot replay '" + result.options.replayPath + "': no such file");

    if (result.action == Action::run && result.options.replayPath.isNotEmpty() && result.options.virtualInstrument)
        return failure ("--replay and --virtual-instrument cannot be used together");

    if (result.action == Action::run && result.options.virtualFault.isNotEmpty())
    {
        if (! VirtualFirmwareTarget::faultNamed (result.options.virtualFault.toStdString()).has_value())
            return failure ("unknown fault '" + result.options.virtualFault + "' (one of " + faultNameList() + ")");

        if (! result.options.virtualInstrument)
            return failure ("--virtual-fault needs --virtual-instrument");
    }

    return result;
}

juce::String CommandLine::usage()
{
    juce::StringArray lines { juce::String ("Usage: ") + programName + " [OPTION]...",
                              "Configure and service a Vardel Quillon over USB MIDI.", "", "Options:" };
    int width = 0;

    for (const auto& row : optionRows)
        width = juce::jmax (width, (int) juce::String (row.name).length() +
                                       (row.argument != nullptr ? 1 + (int) strlen (row.argument) : 0));

    for (const auto& row : optionRows)
    {
        juce::String left (row.name);

        if (row.argument != nullptr)
            left << " " << row.argument;

        lines.add ("  " + left.paddedRight (' ', width + 2) + row.help);
    }

    return lines.joinIntoString ("\n") + "\n";
}

juce::String CommandLine::versionText()
{
    return juce::String ("Quillon MIDI Control System ") + ProjectVersion::text;
}

std::optional<int> CommandLine::handleWithoutWindows (int argc, const char* const* argv, std::ostream& out,
                                                      std::ostream& err)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto commandLine = parse (arguments);

    switch (commandLine.action)
    {
        case Action::showHelp:
            out << usage() << std::flush;
            return 0;
        case Action::showVersion:
            out << versionText() << std::endl;
            return 0;
        case Action::fail:
            err << programName << ": " << commandLine.error << "\n" << usage() << std::flush;
            return badUsageExitCode;
        case Action::run:
            break;
    }

    return std::nullopt;
}
