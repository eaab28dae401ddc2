/*
 * Turns the program's arguments into a checked CommandLine value, builds the help and man page
 * texts, and hands commands to CommandRunner. handleWithoutWindows converts argv, calls parse and
 * acts on the resulting action; it returns an exit status, or an empty value when the window
 * should open. parse runs each option's function from optionRows on the result, then finds the
 * command in commandRows and takes its operands. Checks that involve several arguments come after
 * that, since options may stand before or behind the command. The help and roff texts are made
 * from the tables the parser reads.
 */
#include "app/CommandLine.h"

#include "app/CommandRunner.h"
#include "session/SettingAssignment.h"
#include "session/SettingsConfirmation.h"

#include "ProjectVersion.h"
#include "sim/instrument/VirtualFirmwareTarget.h"

#include <cstring>

namespace
{
using Command = CommandLine::Command;

const char* const programName = "quillon-midi-control";

// Gives each command its own bit, so that a set of commands fits in one unsigned: none is 1, ports
// 2, settingsShow 4, up to monitor with 128. The values follow the order of the enum.
constexpr unsigned bit (Command command)
{
    return 1u << (unsigned) command;
}

// Having no command counts as a place of its own, so an option can be allowed or refused in the
// window like in any command.
constexpr unsigned window = bit (Command::none);
// Written out by hand: a command added to the enum must be added here too, or options with this
// scope, such as --wait, are refused for it.
constexpr unsigned everyCommand = bit (Command::ports) | bit (Command::settingsShow) | bit (Command::settingsSet) |
                                  bit (Command::settingsSave) | bit (Command::settingsLoad) | bit (Command::firmware) |
                                  bit (Command::monitor);
constexpr unsigned everywhere = window | everyCommand;

// One command: how it is recognised, how many arguments it takes and what the help says of it.
// takeOperands looks the row up again by its command value, so every command that can be parsed
// needs exactly one row.
struct CommandRow
{
    Command command;
    /** The words that name it: "settings show". */
    const char* words;
    /** Placeholder of its arguments in the help text, or empty. */
    const char* operands;
    int minOperands, maxOperands; // maxOperands -1: any number
    const char* help;
};

// findCommand takes the first row whose words match, and the help and man page list the rows in
// this order. A command whose words begin like another's would have to stand before the shorter
// one.
const CommandRow commandRows[] = {
    { Command::ports, "ports", "", 0, 0,
      "list the MIDI inputs and outputs; '*' marks the instrument's, which the tool opens" },
    { Command::settingsShow, "settings show", "", 0, 0,
      "ask the instrument for its settings and print one 'NAME VALUE' line each ('unknown' for a value it has "
      "not reported); with --json, the settings file's text" },
    { Command::settingsSet, "settings set", "NAME=VALUE...", 1, -1,
      "change each setting, in the order given, as the CONTROLS panel does, then ask the instrument and print what "
      "it confirmed" },
    { Command::settingsSave, "settings save", "FILE", 1, 1,
      "ask the instrument for its settings and save them to FILE (JSON, written whole or not at all)" },
    { Command::settingsLoad, "settings load", "FILE", 1, 1,
      "check FILE, send only the settings that differ from the instrument's, then print what it confirmed; "
      "a file that fails a check sends nothing" },
    { Command::firmware, "firmware", "FILE", 1, 1,
      "update the firmware from FILE, board by board, as the firmware update dialog does: board 1 over MIDI, "
      "then, after the instrument was switched off and on again (or Enter was pressed), the other boards" },
    { Command::monitor, "monitor", "", 0, 0,
      "print the monitor's line for every incoming message, with its time, until interrupted (Ctrl+C or SIGTERM "
      "end it with status 0)" },
};

// One option: its spelling, its argument, where it is allowed and the function that stores it.
// apply is a plain function pointer, so its lambdas cannot capture anything and work on the result
// passed in.
struct OptionRow
{
    const char* name;
    /** Placeholder of the option's argument in the help text, or null for
        an option without one. */
    const char* argument;
    const char* help;
    /** Where the option may be used: the window (no command) and which commands. */
    unsigned scope;
    /** Left out of --help and the man page: for the build. */
    bool hidden;
    /** Stores the option in the result; argument is empty for options
        without one. Returns what is wrong with the argument, or nothing. */
    juce::String (*apply) (CommandLine& result, const juce::String& argument);
};

// Accepts digits with at most one dot: "5", "1.5" and ".5" pass, while "1.2.3", "." and "86401"
// are refused. "-1" gets here too, because parse only takes words with two dashes for a missing
// argument, and fails on the minus sign.
juce::String parseSeconds (CommandLine& r, const juce::String& text)
{
    constexpr double longestWait = 24 * 3600.0;

    // Without a dot both searches return -1 and so agree; they differ only when there are two dots
    // or more. The characters are checked before the number is read, since getDoubleValue would
    // quietly stop at the first letter of "5x" and return 5.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.') ||
        text == "." || text.getDoubleValue() > longestWait)
        return "option '--wait' needs SECONDS, a number from 0 to 86400, not '" + text + "'";

    r.commandOptions.waitSeconds = text.getDoubleValue();
    return {};
}

juce::String parseKinds (CommandLine& r, const juce::String& text)
{
    // Blanks around the commas are dropped, so a quoted "note-on, sysex" gives the same two kinds
    // as "note-on,sysex".
    auto kinds = juce::StringArray::fromTokens (text, ",", "");
    kinds.trim();

    // The comparison is case-sensitive: "Sysex" is refused, and the message lists the accepted
    // spellings.
    for (const auto& kind : kinds)
        if (! CommandLine::monitorKinds().contains (kind))
            return "unknown kind '" + kind + "' for '--only' (" + CommandLine::monitorKinds().joinIntoString (",") +
                   ")";

    // Stored only once every kind has passed. A second --only replaces the list of the first
    // rather than adding to it.
    r.commandOptions.onlyKinds = kinds;
    return {};
}

// Order matters only for the help and the man page; lookup is by exact name. The functions run in
// the order of the arguments, so for an option given twice the last value stays: "--wait 3 --wait
// 7" waits 7 seconds.
const OptionRow optionRows[] = {
    { "--help", nullptr, "print the commands, options and settings and exit", everywhere, false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          // Set without a condition, while --version and --man-page-sections look at the current
          // action first. That makes help win over version, and version over the man page, in
          // whatever order they are given.
          r.action = CommandLine::Action::showHelp;
          return {};
      } },
    { "--version", nullptr, "print the version and exit", everywhere, false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          if (r.action != CommandLine::Action::showHelp)
              r.action = CommandLine::Action::showVersion;
          return {};
      } },
    { "--virtual-instrument", nullptr,
      "play against a simulated instrument on ports of its own, named \"Vardel Quillon (virtual)\"; in the "
      "window Ctrl+Shift+U unplugs it and plugs it in again",
      everywhere, false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          r.options.virtualInstrument = true;
          return {};
      } },
    { "--midi-trace", "FILE",
      "append one line per MIDI message sent or received to FILE, flushed at once: OUT or IN, milliseconds since "
      "start, the bytes in hex; an unwritable FILE is reported and the tool goes on without a trace",
      everywhere, false,
      [] (CommandLine& r, const juce::String& file) -> juce::String
      {
          r.options.midiTracePath = file;
          return {};
      } },
    { "--replay", "FILE",
      "play the instrument's side of a MIDI trace (its IN lines) at their recorded times on ports named "
      "\"Vardel Quillon (replay)\"",
      everywhere, false,
      [] (CommandLine& r, const juce::String& file) -> juce::String
      {
          r.options.replayPath = file;
          return {};
      } },
    { "--virtual-fault", "NAME",
      "with --virtual-instrument: the simulated instrument's next firmware update goes wrong this way (one of "
      "abort-after-last-packet, pause-stream, abort, set-position, silent, vanish)",
      everywhere, false,
      [] (CommandLine& r, const juce::String& name) -> juce::String
      {
          // Only stored here. parse checks the name after all options are read, because
          // --virtual-instrument, which it depends on, may come later on the line.
          r.options.virtualFault = name;
          return {};
      } },
    { "--wait", "SECONDS", "how long a command waits for the instrument to appear (default 5)", everyCommand, false,
      &parseSeconds },
    { "--json", nullptr, "print the settings file's text instead of one line per setting", bit (Command::settingsShow),
      false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          r.commandOptions.json = true;
          return {};
      } },
    { "--dry-run", nullptr, "check the file and print what would change (old -> new); send nothing",
      bit (Command::settingsLoad), false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          r.commandOptions.dryRun = true;
          return {};
      } },
    { "--yes", nullptr,
      "do not read Enter at the power-cycle step: wait for the instrument to go away and come back; with "
      "--virtual-instrument the simulated instrument is switched off and on for it",
      bit (Command::firmware), false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          r.commandOptions.yes = true;
          return {};
      } },
    { "--no-time", nullptr, "print the lines without their time stamps", bit (Command::monitor), false,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          r.commandOptions.noTime = true;
          return {};
      } },
    { "--only", "KINDS",
      "show only these kinds, comma-separated, as the monitor window's filters name them: "
      "note-on,note-off,pressure,controllers,sustain,sysex (sustain is shown among the controllers); other "
      "messages always show",
      bit (Command::monitor), false, &parseKinds },
    { "--man-page-sections", nullptr, "print the man page's generated sections in roff and exit", everywhere, true,
      [] (CommandLine& r, const juce::String&) -> juce::String
      {
          // Takes effect only if no other action was chosen yet; a later --help or --version still
          // replaces it.
          if (r.action == CommandLine::Action::run)
              r.action = CommandLine::Action::showManPageSections;
          return {};
      } },
};

juce::String faultNameList()
{
    juce::StringArray names;

    for (const auto& name : VirtualFirmwareTarget::faultNames())
        names.add (name);

    return names.joinIntoString (", ");
}

// Compares the whole word, so there are no abbreviations and no "--wait=5" form: that word is
// looked up as it stands and reported as unknown. Null means no such option.
const OptionRow* findOption (const juce::String& name)
{
    for (const auto& row : optionRows)
        if (name == row.name)
            return &row;

    return nullptr;
}

// Finds the row of a command value already known. Null comes back only for a value without a row,
// such as none, so callers that dereference the result must have a real command.
const CommandRow* findCommand (Command command)
{
    for (const auto& row : commandRows)
        if (row.command == command)
            return &row;

    return nullptr;
}

/** The command the first words name, and how many words it took; nothing
    (with the error) when they name none. */
std::optional<std::pair<Command, int>> findCommand (const juce::StringArray& words, juce::String& error)
{
    // Compares word by word with the start of the list. For "settings save a.json" the row
    // "settings save" matches and 2 is returned, which leaves "a.json" as the operand. A row with
    // more words than were given cannot match, which also keeps the index in range.
    for (const auto& row : commandRows)
    {
        const auto rowWords = juce::StringArray::fromTokens (row.words, " ", "");
        bool matches = rowWords.size() <= words.size();

        for (int i = 0; matches && i < rowWords.size(); ++i)
            matches = words[i] == rowWords[i];

        if (matches)
            return std::make_pair (row.command, rowWords.size());
    }

    // Needs at least one word, which parse makes sure of. "settings" alone is told what may follow
    // it, "settings sho" names both words as unknown, and anything else names just the first word.
    if (words[0] == "settings")
        error = words.size() == 1 ? "'settings' needs show, set, save or load"
                                  : "unknown command 'settings " + words[1] + "'";
    else
        error = "unknown command '" + words[0] + "'";

    return std::nullopt;
}

// Describes a scope for the help and for error messages. An empty text means the option is allowed
// everywhere, and the callers then leave out the remark. For a single bit such as that of
// settingsShow it gives "'settings show'".
juce::String scopeText (unsigned scope)
{
    if (scope == everywhere)
        return {};

    if (scope == everyCommand)
        return "the commands";

    juce::StringArray names;

    for (const auto& row : commandRows)
        if ((scope & bit (row.command)) != 0)
            names.add ("'" + juce::String (row.words) + "'");

    return names.joinIntoString (", ");
}

// Starts from a fresh CommandLine, so nothing that was stored before the error, such as half of
// the assignments, reaches the caller.
CommandLine failure (const juce::String& error)
{
    CommandLine result;
    result.action = CommandLine::Action::fail;
    result.error = error;
    return result;
}

/** Checks a command's arguments and stores them. */
juce::String takeOperands (CommandLine& result, const juce::StringArray& operands)
{
    // The dereference relies on parse having set result.command from a row of the same table.
    const auto& row = *findCommand (result.command);

    if (operands.size() < row.minOperands)
        return "'" + juce::String (row.words) + "' needs " + row.operands;

    // Names the first argument too many: for "settings save a b" the limit is 1 and operands[1] is
    // "b". With -1 the test is skipped, and with a limit of 0 the first operand is already one too
    // many.
    if (row.maxOperands >= 0 && operands.size() > row.maxOperands)
        return "unexpected argument '" + operands[row.maxOperands] + "'";

    if (result.command == Command::settingsSet)
    {
        // Stops at the first operand that does not parse. Assignments pushed before it do no harm,
        // as parse then returns a failure without them.
        for (const auto& operand : operands)
        {
            const auto parsed = SettingAssignment::parse (operand);

            if (! parsed.assignment)
                return parsed.error;

            result.commandOptions.assignments.push_back (*parsed.assignment);
        }
    }
    else if (! operands.isEmpty())
    {
        // The remaining commands with operands take exactly one, a file; the count was checked
        // above.
        result.commandOptions.file = operands[0];
    }

    return {};
}

/** A setting's values and what the tool can tell of it, for the help. */
juce::String settingNote (const SettingInfo& info)
{
    auto text = info.describeValues();

    if (! SettingsConfirmation::confirmedThrough (info.setting))
        text << "; sent, never reported back: not kept in a settings file";
    else if (info.setting == Setting::pressureMode)
        text << "; off holds the pressure gain at 0, on brings it back";
    else if (info.setting == Setting::keySplit)
        text << " (C3 is middle C, 60)";

    return text;
}

// Pairs of status and meaning, printed by both usage and manPageSections. The numbers have to
// agree with the ExitStatus values in the header, since nothing ties the two together.
const char* const exitStatusLines[][2] = {
    { "0", "done; every value the instrument reports back was confirmed (resolution and cc-transmit count as done "
           "once sent)" },
    { "1", "the instrument refused or did not confirm a value, the firmware update failed, or a file was refused" },
    { "2", "bad command line" },
    { "3", "no instrument within --wait" },
};

// The left column of an option in the help, such as "--wait SECONDS". usage measures it for the
// column width and prints it, so both must go through this function.
juce::String optionLeft (const OptionRow& row)
{
    juce::String left (row.name);

    if (row.argument != nullptr)
        left << " " << row.argument;

    return left;
}

juce::String commandLeft (const CommandRow& row)
{
    return juce::String (row.words) + (juce::String (row.operands).isEmpty() ? "" : " " + juce::String (row.operands));
}

/** Escapes text for roff: backslashes, minus signs, and a dot or quote that
    would start a request. */
juce::String roff (const juce::String& text)
{
    // Backslashes go first. In the other order the backslashes put before the minus signs would
    // themselves be escaped. "--wait" becomes "\-\-wait", which prints real minus signs instead of
    // hyphens.
    auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-");

    // "\&" prints nothing, but it keeps the dot or quote from being the first character of the
    // line, where roff would read it as a request.
    if (escaped.startsWithChar ('.') || escaped.startsWithChar ('\''))
        escaped = "\\&" + escaped;

    return escaped;
}

// Makes a help text, written in lower case and without a final stop, into a sentence for the man
// page: "bad command line" becomes "Bad command line.".
juce::String sentence (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1) + ".";
}
} // namespace

// The single list of names that --only accepts. CommandRunner::monitor asks for these same strings
// one by one, so a name changed here must change there as well. Being a static local, the list
// outlives the returned reference's users.
const juce::StringArray& CommandLine::monitorKinds()
{
    static const juce::StringArray kinds { "note-on", "note-off", "pressure", "controllers", "sustain", "sysex" };
    return kinds;
}

// Works in two passes: the loop stores options and collects the other words, then the command, the
// scopes and the combinations are checked. The first problem found is the one reported, and any
// problem turns the whole result into a failure.
CommandLine CommandLine::parse (const juce::StringArray& arguments)
{
    CommandLine result;
    juce::StringArray words;
    // Remembered because an option's scope can only be judged once the command is known: in
    // "--wait 3 ports" the option comes first.
    std::vector<const OptionRow*> used;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];

        // A lone "-" is an ordinary word. Everything else with a leading dash must be a known
        // option, so a file named "-x" has to be given to a command as "./-x".
        if (! word.startsWith ("-") || word == "-")
        {
            words.add (word);
            continue;
        }

        const auto* row = findOption (word);

        if (row == nullptr)
            return failure ("unknown option '" + word + "'");

        juce::String argument;

        if (row->argument != nullptr)
        {
            // An option word in the argument's place means the argument was
            // left out, not a file named like an option.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || arguments[i + 1].startsWith ("--"))
                return failure ("option '" + word + "' needs " + row->argument);

            // Moves the index on, so the argument is not read again as a word or an option.
            argument = arguments[++i];
        }

        if (const auto problem = row->apply (result, argument); problem.isNotEmpty())
            return failure (problem);

        used.push_back (row);
    }

    // These actions ignore the words, so "--help nonsense" still prints the help. An unknown
    // option or a bad option argument has already failed in the loop, even next to --help.
    if (result.action == Action::showHelp || result.action == Action::showVersion ||
        result.action == Action::showManPageSections)
        return result;

    if (! words.isEmpty())
    {
        juce::String error;
        const auto found = findCommand (words, error);

        if (! found)
            return failure (error);

        result.command = found->first;
        result.action = Action::command;
        // Drops the words that named the command; what is left are its operands.
        words.removeRange (0, found->second);

        if (const auto problem = takeOperands (result, words); problem.isNotEmpty())
            return failure (problem);
    }

    // With no command the bit is that of the window. "--json" alone therefore fails with "option
    // '--json' is only for 'settings show'", and "--wait 3" alone is only for "the commands".
    for (const auto* row : used)
        if ((row->scope & bit (result.command)) == 0)
            return failure ("option '" + juce::String (row->name) + "' is only for " + scopeText (row->scope));

    // Told before anything starts; a file that exists but cannot be read
    // is reported when the tool loads it.
    if (result.options.replayPath.isNotEmpty() &&
        ! juce::File::getCurrentWorkingDirectory().getChildFile (result.options.replayPath).existsAsFile())
        return failure ("cannot replay '" + result.options.replayPath + "': no such file");

    if (result.options.replayPath.isNotEmpty() && result.options.virtualInstrument)
        return failure ("--replay and --virtual-instrument cannot be used together");

    // The name is checked before the missing --virtual-instrument, so a misspelt fault is reported
    // first, with the list of names that exist.
    if ((result.action == Action::run || result.action == Action::command) && result.options.virtualFault.isNotEmpty())
    {
        if (! VirtualFirmwareTarget::faultNamed (result.options.virtualFault.toStdString()).has_value())
            return failure ("unknown fault '" + result.options.virtualFault + "' (one of " + faultNameList() + ")");

        if (! result.options.virtualInstrument)
            return failure ("--virtual-fault needs --virtual-instrument");
    }

    return result;
}

juce::String CommandLine::synopsis()
{
    return juce::String ("Usage: ") + programName + " [OPTION]...\n" + "       " + programName +
           " [OPTION]... COMMAND [ARGUMENT]...\n";
}

juce::String CommandLine::usage()
{
    juce::StringArray lines;
    lines.addLines (synopsis().trimEnd());
    lines.addArray ({ "Configure and service a Vardel Quillon over USB MIDI. Without a command the tool opens its",
                      "window; a command does its job without any window (no display needed) and ends.", "" });

    // One column width for the whole text, taken from the longest left part. "settings set
    // NAME=VALUE..." has 26 characters; if no setting's name is longer, the help texts start after
    // 30 characters. Hidden options count too, though they are not listed.
    int width = 0;

    for (const auto& row : commandRows)
        width = juce::jmax (width, commandLeft (row).length());

    for (const auto& row : optionRows)
        width = juce::jmax (width, optionLeft (row).length());

    for (const auto& info : allSettings())
        width = juce::jmax (width, (int) strlen (info.name));

    // Help texts wrap at word boundaries, under their own column.
    constexpr int lineWidth = 100;
    // Matches what entry prints in front of a help text: two blanks of indent, then the left part
    // padded to width + 2.
    const int helpColumn = width + 4;

    // Adds one item to lines, breaking its help text as needed. It captures by reference, so it
    // appends to the list that usage returns.
    const auto entry = [&] (const juce::String& left, const juce::String& help)
    {
        auto line = "  " + left.paddedRight (' ', width + 2);
        bool lineHasWord = false;

        for (const auto& word : juce::StringArray::fromTokens (help, " ", ""))
        {
            // The 1 is the blank before the word. A line gets its first word whatever the length,
            // so a word wider than the column stands alone and the loop cannot produce empty
            // lines.
            if (lineHasWord && line.length() + 1 + word.length() > lineWidth)
            {
                lines.add (line);
                line = juce::String::repeatedString (" ", helpColumn);
                lineHasWord = false;
            }

            line << (lineHasWord ? " " : "") << word;
            lineHasWord = true;
        }

        lines.add (line);
    };

    lines.add ("Commands:");

    for (const auto& row : commandRows)
        entry (commandLeft (row), row.help);

    lines.addArray ({ "", "Options:" });

    for (const auto& row : optionRows)
    {
        if (row.hidden)
            continue;

        const auto scope = scopeText (row.scope);
        entry (optionLeft (row), scope.isEmpty() ? juce::String (row.help) : "(" + scope + ") " + row.help);
    }

    lines.addArray ({ "", "Settings, for settings set NAME=VALUE and the keys of a settings file:" });

    // Lists the kept settings, whereas the width above was measured over all settings.
    for (auto setting : SettingsFile::keptSettings())
        entry (settingInfo (setting).name, settingNote (settingInfo (setting)));

    lines.addArray ({ "", "Exit status of a command:" });

    for (const auto& line : exitStatusLines)
        entry (line[0], line[1]);

    return lines.joinIntoString ("\n") + "\n";
}

// Each item is three lines in a fixed order: ".TP", the tag, the description. roff takes the line
// right after ".TP" as the tag, so nothing may be put between them.
juce::String CommandLine::manPageSections()
{
    juce::StringArray lines { ".SH COMMANDS" };

    for (const auto& row : commandRows)
    {
        lines.add (".TP");
        // ".BI" sets its arguments in bold and italic by turns and joins them without blanks. The
        // blank between command and operand therefore has to be inside the quotes.
        lines.add (juce::String (row.operands).isEmpty() ? ".B " + roff (row.words)
                                                         : ".BI \"" + roff (row.words) + " \" " + roff (row.operands));
        lines.add (roff (sentence (row.help)));
    }

    lines.add (".SH OPTIONS");

    for (const auto& row : optionRows)
    {
        if (row.hidden)
            continue;

        lines.add (".TP");
        lines.add (row.argument == nullptr ? ".B " + roff (row.name)
                                           : ".BI " + roff (row.name) + " \" " + roff (row.argument) + "\"");
        const auto scope = scopeText (row.scope);
        // The scope follows as a sentence of its own, "For 'settings load'.", where the help text
        // puts it in front in parentheses.
        lines.add (roff (sentence (row.help)) + (scope.isEmpty() ? "" : " For " + roff (scope) + "."));
    }

    lines.add (".SH SETTINGS");
    lines.add ("The names of the settings are the same for");
    lines.add (".B settings set");
    lines.add ("and in a settings file.");

    for (auto setting : SettingsFile::keptSettings())
    {
        lines.add (".TP");
        lines.add (".B " + roff (settingInfo (setting).name));
        lines.add (roff (settingNote (settingInfo (setting))));
    }

    lines.add (".SH EXIT STATUS");
    lines.add ("Without a command: 0 on a normal end and after");
    // Passed to roff as it stands, so the minus signs are escaped by hand here instead of through
    // roff().
    lines.add (".B \\-\\-help");
    lines.add ("or");
    lines.add (".BR \\-\\-version ;");
    lines.add ("2 for a bad command line. A command ends with:");

    for (const auto& line : exitStatusLines)
    {
        lines.add (".TP");
        lines.add (".B " + juce::String (line[0]));
        lines.add (roff (sentence (line[1])));
    }

    return lines.joinIntoString ("\n") + "\n";
}

juce::String CommandLine::versionText()
{
    return juce::String ("Quillon MIDI Control System ") + ProjectVersion::text;
}

// Has to be called before the window system is started. A command runs to its end inside this
// call, which can take as long as the monitor is left running.
std::optional<int> CommandLine::handleWithoutWindows (int argc, const char* const* argv, std::ostream& out,
                                                      std::ostream& err)
{
    juce::StringArray arguments;
    std::optional<int> notText;

    for (int i = 1; i < argc; ++i)
    {
        // The framework's strings read past the end of bytes that are no
        // UTF-8: such an argument is refused before it becomes one.
        if (! isUtf8Text (argv[i], strlen (argv[i])))
        {
            // Keeps the position of the first bad argument, counted from 1 after the program name.
            // Later ones do not overwrite it.
            notText = notText.value_or (i);
            continue;
        }

        arguments.add (juce::CharPointer_UTF8 (argv[i]));
    }

    auto commandLine = parse (arguments);

    // Overrides whatever parse made of the remaining arguments, even --help: with one argument
    // left out, the result may mean something the user did not type.
    if (notText)
    {
        commandLine.action = Action::fail;
        commandLine.error = "argument " + juce::String (*notText) + " is not UTF-8 text";
    }

    switch (commandLine.action)
    {
        case Action::showHelp:
            out << usage() << std::flush;
            return 0;
        case Action::showVersion:
            out << versionText() << std::endl;
            return 0;
        case Action::showManPageSections:
            out << manPageSections() << std::flush;
            return 0;
        case Action::fail:
            // The reason and the usage lines go to err, so that out stays empty for a caller that
            // reads it.
            err << programName << ": " << commandLine.error << "\n"
                << synopsis() << "Run '" << programName << " --help' for the commands, options and settings.\n"
                << std::flush;
            return badUsageExitCode;
        case Action::command:
            // The runner's result is the program's exit status, with the meanings listed in
            // exitStatusLines.
            return CommandRunner (commandLine, out, err).run();
        case Action::run:
            break;
    }

    // An empty result tells the caller to open the window. It evaluates the arguments for that
    // itself, as the parsed command line is not passed on.
    return std::nullopt;
}
