/*
 * Turns trace text into timed MIDI messages plus a list of the lines it rejected. load() reads the
 * whole file and hands its text to parse(), which checks each line's direction, time and bytes in
 * that order and leaves the line at the first failure, so a line adds at most one problem. Lines
 * don't affect each other, and event times are neither sorted nor compared.
 */
#include "sim/ReplayTrace.h"

#include <cmath>

namespace
{
/** Why bytes are not one whole MIDI message, or empty when they are. */
juce::String checkMessage (const std::vector<uint8_t>& bytes)
{
    // Needs at least one byte: parse() has already turned away lines without bytes or with an
    // unreadable one.
    const auto first = bytes.front();

    if (first < 0x80)
        return "the first byte is not a status byte";

    if (first == 0xF0)
    {
        if (bytes.size() < 2 || bytes.back() != 0xF7)
            return "a System Exclusive message must end with F7";

        // Stops short of the closing F7, which is itself above 7F; F0 F7 alone passes with no
        // data.
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            if (bytes[i] >= 0x80)
                return "a System Exclusive message carries a byte above 7F";

        return {};
    }

    // 90 3C 40 passes because status 90 calls for three bytes; 90 3C does not.
    if ((int) bytes.size() != juce::MidiMessage::getMessageLengthFromFirstByte (first))
        return "wrong number of bytes for the status byte";

    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i] >= 0x80)
            return "a data byte above 7F";

    return {};
}

/** Two hex digits, or -1. */
int hexByte (const juce::String& token)
{
    // Checked first because getHexValue32() skips characters that are not hex digits instead of
    // failing.
    if (token.length() != 2 || ! token.containsOnly ("0123456789abcdefABCDEF"))
        return -1;

    return token.getHexValue32();
}
} // namespace

ReplayTrace ReplayTrace::parse (const juce::String& text)
{
    ReplayTrace trace;
    const auto lines = juce::StringArray::fromLines (text);

    for (int index = 0; index < lines.size(); ++index)
    {
        const int lineNumber = index + 1;
        const auto line = lines[index].trim();

        if (line.isEmpty())
            continue;

        // Only records the problem; the caller must still continue to the next line.
        auto fail = [&] (const juce::String& reason) { trace.problems.push_back ({ lineNumber, reason }); };

        juce::StringArray tokens;
        tokens.addTokens (line, " \t", {});
        tokens.removeEmptyStrings();

        const auto& direction = tokens[0];

        if (direction != "IN" && direction != "OUT")
        {
            fail ("expected IN or OUT");
            continue;
        }

        // StringArray gives an empty string past its end, so a lone "IN" is reported as lacking
        // its time.
        const auto& timeText = tokens[1];

        // Hundreds of digits read as infinity: no time the replay can wait for.
        if (timeText.isEmpty() || ! timeText.containsOnly ("0123456789.") ||
            timeText.indexOfChar ('.') != timeText.lastIndexOfChar ('.') || timeText == "." ||
            ! std::isfinite (timeText.getDoubleValue()))
        {
            fail ("expected the time in milliseconds");
            continue;
        }

        if (tokens.size() < 3)
        {
            fail ("no bytes");
            continue;
        }

        std::vector<uint8_t> bytes;
        juce::String badToken;

        for (int t = 2; t < tokens.size(); ++t)
        {
            const int value = hexByte (tokens[t]);

            if (value < 0)
            {
                badToken = tokens[t];
                break;
            }

            bytes.push_back ((uint8_t) value);
        }

        // Empty tokens were removed above, so an empty badToken can only mean that every byte was
        // read.
        if (badToken.isNotEmpty())
        {
            fail ("'" + badToken + "' is not a byte in hex");
            continue;
        }

        if (const auto problem = checkMessage (bytes); problem.isNotEmpty())
        {
            fail (problem);
            continue;
        }

        if (direction == "IN")
            trace.events.push_back (
                { timeText.getDoubleValue(), juce::MidiMessage (bytes.data(), (int) bytes.size()) });
    }

    return trace;
}

std::optional<ReplayTrace> ReplayTrace::load (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! file.existsAsFile() || stream.failedToOpen())
        return std::nullopt;

    const auto text = stream.readEntireStreamAsString();

    // A read that broke off partway would otherwise pass as a shorter trace.
    if (stream.getStatus().failed())
        return std::nullopt;

    return parse (text);
}
