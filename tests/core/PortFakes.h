#pragma once

#include "session/MidiPortBackend.h"
#include "session/ObservedMidiPortBackend.h"

#include <vector>

/** One message the tool sent, with the time it left. */
struct SentMessage
{
    double timeMs;
    std::vector<uint8_t> bytes;
};

/** Wraps a port backend and records everything the tool sends through it. */
class RecordingPorts : public ObservedMidiPortBackend
{
public:
    explicit RecordingPorts (MidiPortBackend& inner)
        : ObservedMidiPortBackend (inner,
                                   [this] (const juce::MidiMessage& message)
                                   {
                                       const auto* data = message.getRawData();
                                       sent.push_back ({ juce::Time::getMillisecondCounterHiRes(),
                                                         { data, data + message.getRawDataSize() } });
                                   })
    {
    }

    std::vector<SentMessage> sent;

    /** Messages sent at or after a time. */
    std::vector<SentMessage> sentSince (double timeMs) const
    {
        std::vector<SentMessage> result;

        for (const auto& m : sent)
            if (m.timeMs >= timeMs)
                result.push_back (m);

        return result;
    }
};

/** Port lists made up by a test; outputs named in failingOutputs cannot be
    opened, inputs in failingInputs cannot be enabled. */
class FakePorts : public MidiPortBackend
{
public:
    juce::Array<MidiPortInfo> inputs, outputs;
    juce::StringArray failingOutputs, failingInputs, enabledInputs;
    juce::String systemError; // as a system without MIDI would say

    juce::Array<MidiPortInfo> getAvailableInputs() override { return inputs; }
    juce::Array<MidiPortInfo> getAvailableOutputs() override { return outputs; }

    void setMidiInputDeviceEnabled (const juce::String& id, bool on) override
    {
        enabledInputs.removeString (id);

        if (on && id.isNotEmpty() && ! failingInputs.contains (id))
            enabledInputs.add (id);
    }

    bool isMidiInputDeviceEnabled (const juce::String& id) override { return enabledInputs.contains (id); }
    void addMidiInputDeviceCallback (const juce::String&, MidiInputReceiver*) override {}
    void removeMidiInputDeviceCallback (const juce::String&, MidiInputReceiver*) override {}

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        struct NullOutput : MidiOutputPort
        {
            void sendMessageNow (const juce::MidiMessage&) override {}
        };

        if (identifier.isEmpty() || failingOutputs.contains (identifier))
            return nullptr;

        return std::make_unique<NullOutput>();
    }

    juce::String getSystemError() override { return systemError; }
};
