#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

/** What one run of the tool left: its exit status and what it printed. */
struct ToolRun
{
    int exitStatus = -1;
    juce::String out, err;
    double seconds = 0.0;
};

/** Runs the built tool with arguments and without a display, so a run that
    tried to open a window could not; `timeout` ends a run that hangs.
    prefix: words put before the tool, such as "timeout --preserve-status
    -s INT 3" to interrupt it. */
inline ToolRun runTool (const juce::StringArray& arguments, const juce::String& prefix = "timeout 60")
{
    const juce::TemporaryFile outFile, errFile;
    juce::String command ("env -u DISPLAY -u WAYLAND_DISPLAY ");
    command << prefix << " " << juce::String (QUILLON_TOOL_PATH).quoted();

    for (const auto& argument : arguments)
        command << " '" << argument.replace ("'", "'\\''") << "'";

    command << " < /dev/null > " << outFile.getFile().getFullPathName().quoted() << " 2> "
            << errFile.getFile().getFullPathName().quoted();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const int status = std::system (command.toRawUTF8());
    ToolRun run;
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = outFile.getFile().loadFileAsString();
    run.err = errFile.getFile().loadFileAsString();
    return run;
}

inline juce::String firstLine (const juce::String& text)
{
    return text.upToFirstOccurrenceOf ("\n", false, false);
}
