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

/** pieceFor (line).length(), without building it: one pass over the UTF-8
    bytes, counting those that begin a character, less one for each "\r\n"
    (the editor keeps it as one "\n"). */
int pieceLength (const juce::String& line)
{
    int length = 0;
    char previous = 0;

    for (const auto* byte = line.toRawUTF8(); *byte != 0; ++byte)
    {
        if ((static_cast<unsigned char> (*byte) & 0xC0) != 0x80)
            ++length;

        if (previous == '\r' && *byte == '\n')
            --length;

        previous = *byte;
    }

    return length + (goesInAsItStands (line) ? 0 : 1);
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
