#pragma once

#include "app/MidiPortBackend.h"

/** The operating system's MIDI ports through JUCE: inputs are enabled in the
    AudioDeviceManager, which calls the registered callback on the driver's
    thread; outputs are JUCE MidiOutputs. This is what ships to users. */
class JuceMidiBackend : public MidiPortBackend
{
public:
    explicit JuceMidiBackend (juce::AudioDeviceManager& deviceManager);

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) override;
    bool isMidiInputDeviceEnabled (const juce::String& identifier) override;
    void addMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    juce::AudioDeviceManager& deviceManager;
};
