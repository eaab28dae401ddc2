#include "protocol/MidiMessageFormatter.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

juce::String controllerName (int number)
{
    const juce::String name (juce::MidiMessage::getControllerName (number));
    return name.isNotEmpty() ? name : juce::String (number);
}

juce::String channelPrefix (const char* kind, int channel)
{
    return juce::String (kind) + "    Ch.  " + juce::String (channel);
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
    const juce::String valueText = "   " + juce::String (value);

    switch (number)
    {
        case 123:
            return "All notes off";
        case 120:
            return "All sound off";
        case 7:
            return channelPrefix ("Main volume", channel) + valueText;
        case 11:
            return channelPrefix ("Expression", channel) + valueText;
        case 67:
            return channelPrefix ("Soft Pedal", channel) + valueText;

        case 64:
            return channelPrefix ("Sustain", channel) + valueText;

        default:
            return "Controller  " + controllerName (number) + " Ch.  " + juce::String (channel) + valueText;
    }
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
    const juce::String gap ("    ");

    switch (kind)
    {
        case 0x90:
            if (d2 > 0)
                return channelPrefix ("Note on", channel) + gap + noteName (d1) + gap + juce::String (d2);

            return channelPrefix ("Note off", channel) + gap + noteName (d1) + gap + "0";

        case 0x80:
            return channelPrefix ("Note off", channel) + gap + noteName (d1) + gap + juce::String (d2);
        case 0xC0:
            return channelPrefix ("Program change", channel) + gap + juce::String (d1);
        case 0xE0:
            return channelPrefix ("Pitch wheel", channel) + gap + juce::String (d2 * 128 + d1);
        case 0xA0:
            return channelPrefix ("Poly Pressure", channel) + gap + noteName (d1) + ": " + juce::String (d2);
        case 0xD0:
            return channelPrefix ("Channel pressure", channel) + gap + juce::String (d1);
        default:
            return describeControlChange (channel, d1, d2);
    }
}
