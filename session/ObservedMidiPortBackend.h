#pragma once

#include "session/MidiPortBackend.h"

#include <functional>

/** Passes every call on to another port backend, and shows each message the
    tool sends through one of its outputs to an observer just before it
    leaves. Tests and benchmarks watch the tool's traffic through it. */
class ObservedMidiPortBackend : public MidiPortBackend
{
public:
    using Observer = std::function<void (const juce::MidiMessage&)>;

    /** inner: not owned, must outlive this backend and its outputs. */
    ObservedMidiPortBackend (MidiPortBackend& inner, Observer observer) : ports (inner), observe (std::move (observer))
    {
    }

    juce::Array<MidiPortInfo> getAvailableInputs() override { return ports.getAvailableInputs(); }
    juce::Array<MidiPortInfo> getAvailableOutputs() override { return ports.getAvailableOutputs(); }
    void setMidiInputDeviceEnabled (const juce::String& id, bool on) override
    {
        ports.setMidiInputDeviceEnabled (id, on);
    }
    bool isMidiInputDeviceEnabled (const juce::String& id) override { return ports.isMidiInputDeviceEnabled (id); }
    void addMidiInputDeviceCallback (const juce::String& id, MidiInputReceiver* receiver) override
    {
        ports.addMidiInputDeviceCallback (id, receiver);
    }
    void removeMidiInputDeviceCallback (const juce::String& id, MidiInputReceiver* receiver) override
    {
        ports.removeMidiInputDeviceCallback (id, receiver);
    }
    juce::String getSystemError() override { return ports.getSystemError(); }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        auto inner = ports.openOutput (identifier);
        return inner == nullptr ? nullptr : std::make_unique<ObservedOutput> (std::move (inner), observe);
    }

private:
    class ObservedOutput : public MidiOutputPort
    {
    public:
        ObservedOutput (std::unique_ptr<MidiOutputPort> output, const Observer& o)
            : inner (std::move (output)), observe (o)
        {
        }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            observe (message);
            inner->sendMessageNow (message);
        }

    private:
        std::unique_ptr<MidiOutputPort> inner;
        const Observer& observe;
    };

    MidiPortBackend& ports;
    const Observer observe;
};
