#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** An open MIDI output: sends one message at once. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** The operating system's MIDI ports as the tool sees them. The shipped
    backend goes through JUCE's device classes; the virtual backend (sim/)
    stands in for them in tests and in the demo mode. All calls come from the
    message thread; an enabled input calls its callback on a thread of its own. */
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    virtual void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) = 0;
    virtual bool isMidiInputDeviceEnabled (const juce::String& identifier) = 0;

    /** Registers the callback for an input; registering the same pair again
        replaces the earlier registration. */
    virtual void addMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    virtual void removeMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;

    /** Opens an output; empty when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
};
