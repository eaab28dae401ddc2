#include "monitor/InLogInsertion.h"

InLogInsertion InLogInsertion::plan (int charsInLog, const juce::StringArray& lines)
{
    InLogInsertion insertion;
    juce::StringArray pieces; // those since the last clear
    int chars = charsInLog;

    for (const auto& line : lines)
    {
        if (chars > maxCharsBeforeClear)
        {
            insertion.clearFirst = true;
            pieces.clearQuick();
            chars = 0;
        }

        auto piece = (line.startsWith (".") ? line : line + "\r\n").replace ("\r\n", "\n");
        chars += piece.length();
        pieces.add (std::move (piece));
    }

    insertion.text = pieces.joinIntoString ({});
    return insertion;
}
