#include "monitor/InLogInsertion.h"

namespace
{
bool goesInAsItStands (const juce::String& line)
{
    return line.startsWith (".");
}

juce::String pieceFor (const juce::String& line)
{
    return (goesInAsItStands (line) ? line : line + "\r\n").replace ("\r\n", "\n");
}

/** pieceFor (line).length(), without building it. */
int pieceLength (const juce::String& line)
{
    int lineEnds = 0;

    for (int at = line.indexOf ("\r\n"); at >= 0; at = line.indexOf (at + 2, "\r\n"))
        ++lineEnds;

    return line.length() - lineEnds + (goesInAsItStands (line) ? 0 : 1);
}
} // namespace

InLogInsertion InLogInsertion::plan (int charsInLog, const juce::StringArray& lines)
{
    // Under a flood most lines are emptied away again within the same plan:
    // the lengths alone find the last clear, and only what follows it is
    // built.
    InLogInsertion insertion;
    int firstKept = 0;
    int chars = charsInLog;

    for (int i = 0; i < lines.size(); ++i)
    {
        if (chars > maxCharsBeforeClear)
        {
            insertion.clearFirst = true;
            firstKept = i;
            chars = 0;
        }

        chars += pieceLength (lines[i]);
    }

    juce::StringArray pieces;

    for (int i = firstKept; i < lines.size(); ++i)
        pieces.add (pieceFor (lines[i]));

    insertion.text = pieces.joinIntoString ({});
    return insertion;
}
