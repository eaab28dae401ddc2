#pragma once

#include "session/MidiPortBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

/** The operating system's MIDI ports through JUCE: inputs are enabled in the
    AudioDeviceManager, which calls the registered receiver on the driver's
    thread; outputs are JUCE MidiOutputs. This is what ships to users.

    On a machine without a MIDI system (no ALSA sequencer) every listing
    fails; the backend keeps the C library's complaint off standard error and
    reports it through getSystemError() instead, and lists nothing more until
    the sequencer's device appears. */
class JuceMidiBackend : public MidiPortBackend
{
public:
    explicit JuceMidiBackend (juce::AudioDeviceManager& deviceManager);
    ~JuceMidiBackend() override;

    juce::Array<MidiPortInfo> getAvailableInputs() override;
    juce::Array<MidiPortInfo> getAvailableOutputs() override;
    void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) override;
    bool isMidiInputDeviceEnabled (const juce::String& identifier) override;
    void addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver) override;
    void removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    juce::String getSystemError() override { return systemError; }

    /** The ALSA sequencer's device node, which every listing opens. */
    static constexpr const char* sequencerDevice = "/dev/snd/seq";

private:
    /** Hands JUCE's input callback on to one receiver. */
    struct ReceiverAdapter : juce::MidiInputCallback
    {
        explicit ReceiverAdapter (MidiInputReceiver& r) : receiver (r) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            receiver.handleIncomingMidiMessage (message);
        }
        MidiInputReceiver& receiver;
    };

    juce::AudioDeviceManager& deviceManager;
    std::map<std::pair<juce::String, MidiInputReceiver*>, std::unique_ptr<ReceiverAdapter>> adapters;
    juce::String systemError;

    template<typename Listing>
    juce::Array<MidiPortInfo> listPorts (Listing&& listDevices);
};
