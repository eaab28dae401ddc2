#include "monitor/LogText.h"

#include <algorithm>

LogText::LogText()
{
    clear();
}

size_t LogText::append (std::string_view utf8)
{
    const size_t firstChanged = lineStarts.size() - 1;
    text.reserve (text.size() + utf8.size());

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const char c = utf8[i];

        // "\r\n" within one append becomes "\n"; a "\r" ending one append and
        // a "\n" starting the next stay as they are, as in the editor.
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;

        text.push_back (c);

        if (c == '\n')
            lineStarts.push_back ((uint32_t) text.size());
    }

    return firstChanged;
}

void LogText::clear()
{
    // Releases the memory too: a cleared log starts small again.
    std::string().swap (text);
    std::vector<uint32_t> { 0 }.swap (lineStarts);
}

size_t LogText::getLineStart (size_t index) const
{
    return index < lineStarts.size() ? lineStarts[index] : text.size();
}

std::string_view LogText::getLine (size_t index) const
{
    const auto start = getLineStart (index);
    auto end = getLineStart (index + 1);

    if (end > start && index + 1 < lineStarts.size())
        --end; // its "\n"

    return std::string_view (text).substr (start, end - start);
}

size_t LogText::getLineContaining (size_t offset) const
{
    const auto after = std::upper_bound (lineStarts.begin(), lineStarts.end(), (uint32_t) offset);
    return (size_t) (after - lineStarts.begin()) - 1;
}
