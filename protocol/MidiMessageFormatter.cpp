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

juce::String hexDump (const uint8_t* data, int size)
{
    return juce::String::toHexString (data, size, 1);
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

juce::String controllerName (int number)
{
    const juce::String name (juce::MidiMessage::getControllerName (number));
    return name.isNotEmpty() ? name : juce::String (number);
}

/** "<kind>    Ch.  <channel>", with room for the rest of the line, which
    the caller appends with << (no temporary strings, one allocation). */
juce::String channelPrefix (const char* kind, int channel)
{
    juce::String line;
    line.preallocateBytes (64);
    line << kind << "    Ch.  " << channel;
    return line;
}

/** Bytes a channel message needs, status included. */
int channelMessageSize (int kind)
{
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

juce::String describeSysex (const uint8_t* data, int size)
{
    // The data bytes lie between F0 and the closing F7; a message cut off
    // before its F7 shows all the bytes it has.
    const int dataBytes = size - 1 - (size > 1 && data[size - 1] == sysexEndByte ? 1 : 0);
    const juce::String text = "Sysex " + hexDump (data + 1, juce::jmin (dataBytes, longestSysexShown));

    if (dataBytes <= longestSysexShown)
        return text;

    return text + " ... (" + juce::String (dataBytes) + " bytes)";
}

juce::String describeControlChange (int channel, int number, int value)
{
    const char* named = nullptr;

    switch (number)
    {
        case 123:
            return "All notes off";
        case 120:
            return "All sound off";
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
        auto line = channelPrefix (named, channel);
        line << "   " << value;
        return line;
    }

    juce::String line;
    line.preallocateBytes (64);
    line << "Controller  " << controllerName (number) << " Ch.  " << channel << "   " << value;
    return line;
}
} // namespace

juce::String describeMidiMessage (const uint8_t* data, int size)
{
    if (size <= 0)
        return {};

    const int status = data[0];

    if (status == sysexStatus)
        return describeSysex (data, size);

    if (status == metaEventStatus)
        return "Meta event";

    const int kind = status & 0xF0;

    // System messages, stray data bytes and channel messages that lack their
    // data bytes are shown as they came.
    if (kind < 0x80 || kind == 0xF0 || size < channelMessageSize (kind))
        return hexDump (data, size);

    const int channel = (status & 0x0F) + 1;
    const int d1 = data[1];
    const int d2 = kind == 0xC0 || kind == 0xD0 ? 0 : data[2];
    const char* const gap = "    ";
    juce::String line;

    switch (kind)
    {
        case 0x90:
            line = channelPrefix (d2 > 0 ? "Note on" : "Note off", channel);
            line << gap << noteName (d1) << gap << d2;
            return line;
        case 0x80:
            line = channelPrefix ("Note off", channel);
            line << gap << noteName (d1) << gap << d2;
            return line;
        case 0xC0:
            line = channelPrefix ("Program change", channel);
            line << gap << d1;
            return line;
        case 0xE0:
            line = channelPrefix ("Pitch wheel", channel);
            line << gap << (d2 * 128 + d1);
            return line;
        case 0xA0:
            line = channelPrefix ("Poly Pressure", channel);
            line << gap << noteName (d1) << ": " << d2;
            return line;
        case 0xD0:
            line = channelPrefix ("Channel pressure", channel);
            line << gap << d1;
            return line;
        default:
            return describeControlChange (channel, d1, d2);
    }
}
