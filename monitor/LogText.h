#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** The text of a log that only grows until it is cleared: UTF-8 in one
    buffer, plus where each line starts (4 bytes a line). Appending costs
    the appended bytes only. "\r\n" is kept as "\n", as a multi-line text
    editor keeps it. Offsets are 32-bit: a log stays far below 4 GB. Lines are separated by "\n"; text after the last "\n"
    (possibly none) is the last line, so there is always at least one. */
class LogText
{
public:
    LogText();

    /** Appends utf8; returns the index of the first line it changed (the
        line that was last before, since the text continues it). */
    size_t append (std::string_view utf8);

    void clear();

    const std::string& getText() const { return text; }
    size_t getNumLines() const { return lineStarts.size(); }

    /** Byte offset of the start of line index; the text's size for index
        getNumLines(). */
    size_t getLineStart (size_t index) const;

    /** Line index without its "\n". */
    std::string_view getLine (size_t index) const;

    /** The line holding the byte at offset (the last line for the end). */
    size_t getLineContaining (size_t offset) const;

    /** Bytes kept, counting the capacity of both buffers. */
    size_t getBytesReserved() const { return text.capacity() + lineStarts.capacity() * sizeof (uint32_t); }

private:
    std::string text;
    std::vector<uint32_t> lineStarts;
};
