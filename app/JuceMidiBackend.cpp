#include "app/JuceMidiBackend.h"

namespace
{
class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> output) : device (std::move (output)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

JuceMidiBackend::JuceMidiBackend (juce::AudioDeviceManager& manager) : deviceManager (manager)
{
}

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

void JuceMidiBackend::setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled)
{
    deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
}

bool JuceMidiBackend::isMidiInputDeviceEnabled (const juce::String& identifier)
{
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

void JuceMidiBackend::addMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    deviceManager.addMidiInputDeviceCallback (identifier, callback);
}

void JuceMidiBackend::removeMidiInputDeviceCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    deviceManager.removeMidiInputDeviceCallback (identifier, callback);
}

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return {};

    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutputPort> (std::move (device));

    return {};
}
