#pragma once

#include <juce_core/juce_core.h>

/** The "MIDI IN Activity" log's rule for a line: a log holding more than
    maxCharsBeforeClear characters is emptied first; a line that begins with
    "." goes in as it stands (a run of progress dots stays on one line), any
    other line gets "\r\n". The log is a multi-line text editor, which keeps
    "\r\n" as "\n".

    Under a flood the editor cannot take one insertion per line, so the
    lines that wait are planned together: one optional clear and one
    insertion that leave exactly the text the lines would have left one at a
    time. */
struct InLogInsertion
{
    static constexpr int maxCharsBeforeClear = 2000;

    bool clearFirst = false;
    juce::String text; // line ends already "\n"

    /** charsInLog: what the log holds now. */
    static InLogInsertion plan (int charsInLog, const juce::StringArray& lines);
};
