// The settings commands: show, save, set and load.

#include "app/CommandRunner.h"

#include "session/SettingsConfirmation.h"

// Only that exact phrase is replaced; text without it passes through unchanged. Both the plain
// listing of showSettings and the old value in loadSettings go through here.
juce::String CommandRunner::valueText (Setting setting) const
{
    // One word for scripts: "12 (out of range)" becomes "12-out-of-range".
    return SettingsFile::valueText (session->model(), setting).replace (" (out of range)", "-out-of-range");
}

// Prints every kept setting first, known or not, and only then judges the result. Values go to out
// and the complaint to err, so JSON on out stays parseable even when the status is failed.
int CommandRunner::showSettings()
{
    if (options.json)
    {
        out << SettingsFile::toJson (session->model()) << std::flush;
    }
    else
    {
        for (auto setting : SettingsFile::keptSettings())
            out << settingInfo (setting).name << " " << valueText (setting) << "\n";

        out << std::flush;
    }

    juce::StringArray unreported;

    // Only settings the instrument reports itself count here; an unknown value of another kept
    // setting does not fail the command.
    for (auto setting : reportedKeptSettings())
        if (! session->model().isKnown (setting))
            unreported.add (settingInfo (setting).name);

    if (unreported.isEmpty())
        return CommandLine::done;

    err << "settings show: the instrument did not report " << unreported.joinIntoString (", ") << std::endl;
    return CommandLine::failed;
}

// Writes the file from the session's model, then accounts for each kept setting. A failed status
// can therefore still leave a written file behind: only a write error returns before the report.
int CommandRunner::saveSettings()
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.file);

    if (const auto error = SettingsFile::write (file, session->model()); error.isNotEmpty())
    {
        err << error << std::endl;
        return CommandLine::failed;
    }

    const auto saved = SettingsFile::reportedValues (session->model());
    juce::StringArray names, missing;

    for (const auto& value : saved)
        names.add (settingInfo (value.setting).name);

    out << "saved to " << file.getFullPathName() << ": " << names.joinIntoString (", ") << "\n";

    for (auto setting : SettingsFile::keptSettings())
    {
        // A kept setting ends in one of three groups: saved, impossible to confirm, or missing.
        // With one of each, the second gets a line on out and only the third makes the status
        // failed.
        if (std::any_of (saved.begin(), saved.end(), [setting] (const auto& v) { return v.setting == setting; }))
            continue;

        if (! SettingsConfirmation::confirmedThrough (setting))
            out << settingInfo (setting).name << ": not saved: the instrument does not report it\n";
        else
            missing.add (settingInfo (setting).name);
    }

    out << std::flush;

    if (missing.isEmpty())
        return CommandLine::done;

    err << file.getFullPathName() << ": saved without " << missing.joinIntoString (", ")
        << ": the instrument did not report them in range" << std::endl;
    return CommandLine::failed;
}

// Sends the values and reports how each one fared; loadSettings ends here too, with its own prefix
// in what. Values that applySettings refuses are named on err and left out of the wait, since no
// answer to them can come.
int CommandRunner::setSettings (const std::vector<SettingValue>& values, const juce::String& what)
{
    const auto refused = session->applySettings (values);
    std::vector<SettingValue> sent;

    for (const auto& value : values)
    {
        if (std::find (refused.begin(), refused.end(), value) != refused.end())
            err << what << ": " << settingInfo (value.setting).name << " "
                << settingInfo (value.setting).textOf (value.value)
                << ": not sent: the other half of the middle-C reference is out of range" << std::endl;
        else
            sent.push_back (value);
    }

    SettingsConfirmation confirmation (*session, sent);

    // False means the time ran out or the user interrupted; finish is then called before the
    // outcomes are read, so they are printed in either case.
    if (! pumpUntil ([&] { return confirmation.isDone(); }, answerTimeoutMs))
        confirmation.finish();

    for (const auto& outcome : confirmation.outcomes())
        out << SettingsConfirmation::describe (outcome) << "\n";

    out << std::flush;

    if (interrupted())
    {
        err << what << ": interrupted before the instrument answered" << std::endl;
        return CommandLine::failed;
    }

    // Refused values are not part of the confirmation, so they are checked separately: with three
    // values, one refused and two confirmed, the status is still failed.
    return confirmation.allConfirmed() && refused.empty() ? CommandLine::done : CommandLine::failed;
}

int CommandRunner::loadSettings (const SettingsFile::Contents& contents)
{
    const auto changes = SettingsFile::differences (session->model(), contents.settings);

    if (changes.empty())
    {
        out << "nothing to change: the instrument holds every value of " << options.file << std::endl;
        return CommandLine::done;
    }

    // This must run before anything is sent, while the model still gives the old value for the
    // left side; the right side comes from the file. If two of five values differ, two lines
    // appear and two values go to setSettings.
    for (const auto& change : changes)
        out << settingInfo (change.setting).name << " " << valueText (change.setting) << " -> "
            << settingInfo (change.setting).textOf (change.value) << "\n";

    if (options.dryRun)
    {
        out << "dry run: nothing sent" << std::endl;
        return CommandLine::done;
    }

    return setSettings (changes, "settings load");
}
