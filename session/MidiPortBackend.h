#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One MIDI port as the system lists it. */
struct MidiPortInfo
{
    juce::String name;
    juce::String identifier;

    bool operator== (const MidiPortInfo& other) const { return name == other.name && identifier == other.identifier; }
};

/** Receives what an enabled MIDI input delivers, on the input's own thread. */
class MidiInputReceiver
{
public:
    virtual ~MidiInputReceiver() = default;
    virtual void handleIncomingMidiMessage (const juce::MidiMessage& message) = 0;
};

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
    message thread; an enabled input calls its receiver on a thread of its own. */
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    virtual juce::Array<MidiPortInfo> getAvailableInputs() = 0;
    virtual juce::Array<MidiPortInfo> getAvailableOutputs() = 0;

    virtual void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) = 0;
    virtual bool isMidiInputDeviceEnabled (const juce::String& identifier) = 0;

    /** Registers the receiver for an input; registering the same pair again
        replaces the earlier registration. */
    virtual void addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver) = 0;
    virtual void removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver) = 0;

    /** Opens an output; empty when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** Why the system's MIDI ports could not be listed at the last listing,
        or empty when they could (or the backend cannot tell). */
    virtual juce::String getSystemError() { return {}; }
};
