#include "protocol/MidiMessageFormatter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace
{
// Long System Exclusive (firmware stream replies) would flood the log:
// the first 255 data bytes are shown, then the full count.
constexpr int longestSysexShown = 255;
constexpr uint8_t sysexStatus = 0xF0;
constexpr uint8_t sysexEndByte = 0xF7;
constexpr uint8_t metaEventStatus = 0xFF;

/** Room for the monitor's longest usual line (time stamp, controller name
    and values), so a line is one allocation. */
constexpr int usualLineBytes = 96;

void appendHexDump (juce::String& line, const uint8_t* data, int size)
{
    line << juce::String::toHexString (data, size, 1);
}

/** Built once: the monitor names a note in almost every line it shows. */
const juce::String& noteName (int note)
{
    static const auto names = []
    {
        std::array<juce::String, 128> all;

        for (int n = 0; n < 128; ++n)
            all[(size_t) n] = juce::MidiMessage::getMidiNoteName (n, true, true, 3);

        return all;
    }();
    static const juce::String none;

    return juce::isPositiveAndBelow (note, 128) ? names[(size_t) note] : none;
}

void appendControllerName (juce::String& line, int number)
{
    const auto* name = juce::MidiMessage::getControllerName (number);

    if (name != nullptr && *name != 0)
        line << name;
    else
        line << number;
}

/** "<kind>    Ch.  <channel>"; the caller appends the rest of the line. */
void appendChannelPrefix (juce::String& line, const char* kind, int channel)
{
    line << kind << "    Ch.  " << channel;
}

/** Bytes a channel message needs, status included. */
int channelMessageSize (int kind)
{
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

void appendSysex (juce::String& line, const uint8_t* data, int size)
{
    // The data bytes lie between F0 and the closing F7; a message cut off
    // before its F7 shows all the bytes it has.
    const int dataBytes = size - 1 - (size > 1 && data[size - 1] == sysexEndByte ? 1 : 0);
    line << "Sysex ";
    appendHexDump (line, data + 1, juce::jmin (dataBytes, longestSysexShown));

    if (dataBytes > longestSysexShown)
        line << " ... (" << dataBytes << " bytes)";
}

void appendControlChange (juce::String& line, int channel, int number, int value)
{
    const char* named = nullptr;

    switch (number)
    {
        case 123:
            line << "All notes off";
            return;
        case 120:
            line << "All sound off";
            return;
        case 7:
            named = "Main volume";
            break;
        case 11:
            named = "Expression";
            break;
        case 67:
            named = "Soft Pedal";
            break;
        case 64:
            named = "Sustain";
            break;
        default:
            break;
    }

    if (named != nullptr)
    {
        appendChannelPrefix (line, named, channel);
        line << "   " << value;
        return;
    }

    line << "Controller  ";
    appendControllerName (line, number);
    line << " Ch.  " << channel << "   " << value;
}

void appendDescription (juce::String& line, const uint8_t* data, int size)
{
    if (size <= 0)
        return;

    const int status = data[0];

    if (status == sysexStatus)
    {
        appendSysex (line, data, size);
        return;
    }

    if (status == metaEventStatus)
    {
        line << "Meta event";
        return;
    }

    const int kind = status & 0xF0;

    // System messages, stray data bytes and channel messages that lack their
    // data bytes are shown as they came.
    if (kind < 0x80 || kind == 0xF0 || size < channelMessageSize (kind))
    {
        appendHexDump (line, data, size);
        return;
    }

    const int channel = (status & 0x0F) + 1;
    const int d1 = data[1];
    const int d2 = kind == 0xC0 || kind == 0xD0 ? 0 : data[2];
    const char* const gap = "    ";

    switch (kind)
    {
        case 0x90:
            appendChannelPrefix (line, d2 > 0 ? "Note on" : "Note off", channel);
            line << gap << noteName (d1) << gap << d2;
            return;
        case 0x80:
            appendChannelPrefix (line, "Note off", channel);
            line << gap << noteName (d1) << gap << d2;
            return;
        case 0xC0:
            appendChannelPrefix (line, "Program change", channel);
            line << gap << d1;
            return;
        case 0xE0:
            appendChannelPrefix (line, "Pitch wheel", channel);
            line << gap << (d2 * 128 + d1);
            return;
        case 0xA0:
            appendChannelPrefix (line, "Poly Pressure", channel);
            line << gap << noteName (d1) << ": " << d2;
            return;
        case 0xD0:
            appendChannelPrefix (line, "Channel pressure", channel);
            line << gap << d1;
            return;
        default:
            appendControlChange (line, channel, d1, d2);
            return;
    }
}
} // namespace

juce::String describeMidiMessage (const uint8_t* data, int size, const char* leading)
{
    juce::String line;
    line.preallocateBytes (usualLineBytes);
    line << leading;
    appendDescription (line, data, size);
    return line;
}
