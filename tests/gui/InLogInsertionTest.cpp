#include "monitor/InLogInsertion.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray numberedLines (int count, int width)
{
    juce::StringArray lines;

    for (int i = 0; i < count; ++i)
        lines.add (juce::String (i).paddedLeft ('0', width));

    return lines;
}
} // namespace

TEST (InLogInsertion, OneInsertionLeavesWhatTheLinesLeaveOneByOne)
{
    struct Case
    {
        const char* what;
        int charsInLog;
        juce::StringArray lines;
        bool clearFirst;
        juce::String text;
    };

    const Case cases[] = {
        { "plain lines", 10, { "a", "b" }, false, "a\nb\n" },
        { "exactly 2000: kept", 2000, { "a" }, false, "a\n" },
        { "2001: emptied first", 2001, { "a", "b" }, true, "a\nb\n" },
        { "dots stay on one line", 0, { ".", ".", "done" }, false, "..done\n" },
        { "a dotted line with its own end",
          0,
          { "... 3 messages not shown\r\n", "x" },
          false,
          "... 3 messages not shown\nx\n" },
        // 1990 + 11 = 2001 after the first line: the second empties the log.
        { "crossing once", 1990, { "0123456789", "abcdefghij", "ABCDEFGHIJ" }, true, "abcdefghij\nABCDEFGHIJ\n" },
        { "nothing", 2500, {}, false, "" },
        // Line ends inside a line count once each, as the editor keeps them.
        // 1988 + 9 + 3 = exactly 2000 before "y": kept.
        { "inner line ends count as one character",
          1988,
          { "ab\r\ncd\r\nef", "x\r", "y" },
          false,
          "ab\ncd\nef\nx\r\ny\n" },
        { "a dotted line's inner line end", 1990, { ".\r\n.\r\n12345", "z" }, false, ".\n.\n12345z\n" },
        // Characters, not bytes: 1996 + 3 = 1999 before "x" (in bytes, 2001).
        { "a letter of two bytes counts once",
          1996,
          { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9")), "x" },
          false,
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9\nx\n")) },
    };

    for (const auto& c : cases)
    {
        const auto insertion = InLogInsertion::plan (c.charsInLog, c.lines);
        EXPECT_EQ (insertion.clearFirst, c.clearFirst) << c.what;
        EXPECT_EQ (insertion.text, c.text) << c.what;
    }
}

// 1000 lines of 40 characters: the log empties itself before every 52nd
// line, so only the last 1000 mod 51 = 31 lines remain.
TEST (InLogInsertion, AFloodLeavesOnlyTheLinesAfterTheLastClear)
{
    const auto lines = numberedLines (1000, 39);
    const auto insertion = InLogInsertion::plan (0, lines);

    juce::StringArray expected;

    for (int i = 1000 - 31; i < 1000; ++i)
        expected.add (lines[i]);

    EXPECT_TRUE (insertion.clearFirst);
    EXPECT_EQ (insertion.text, expected.joinIntoString ("\n") + "\n");
}
