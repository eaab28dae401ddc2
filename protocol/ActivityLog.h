#pragma once

#include <juce_core/juce_core.h>

/** Where protocol code writes its lines: the monitor's two logs. The
    application posts them to the message thread; tests collect them. */
class ActivityLog
{
public:
    virtual ~ActivityLog() = default;

    /** A line for the "MIDI IN Activity" log. */
    virtual void postInActivityLine (const juce::String& text) = 0;

    /** A line for the "MIDI OUT Activity" log. */
    virtual void postOutActivityLine (const juce::String& text) = 0;

    /** Text added to the end of the "MIDI OUT Activity" log as it stands,
        without a line end: the firmware progress dots. */
    virtual void appendOutActivityText (const juce::String& text) = 0;
};

/** Where protocol code sends bytes to the instrument: one MIDI message, sent
    at once; nothing is sent while no output is open. */
class MidiSender
{
public:
    virtual ~MidiSender() = default;
    virtual void sendRawMessage (const uint8_t* bytes, size_t length) = 0;
};
