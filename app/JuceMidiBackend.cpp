#include "app/JuceMidiBackend.h"

#include <alsa/asoundlib.h>

#include <cstdarg>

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

/** The last complaint of the ALSA library on the message thread, which is
    where the ports are listed; other threads' complaints are dropped. */
juce::String lastAlsaError;

void keepAlsaError (const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    char text[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof (text), format, arguments);
    va_end (arguments);

    lastAlsaError = juce::String (text);

    if (error != 0)
        lastAlsaError << ": " << snd_strerror (error);

    juce::ignoreUnused (file, line, function);
}
} // namespace

JuceMidiBackend::JuceMidiBackend (juce::AudioDeviceManager& manager) : deviceManager (manager)
{
    snd_lib_error_set_handler (&keepAlsaError);
}

JuceMidiBackend::~JuceMidiBackend()
{
    for (auto& [key, adapter] : adapters)
        deviceManager.removeMidiInputDeviceCallback (key.first, adapter.get());

    snd_lib_error_set_handler (nullptr);
}

template<typename Listing>
juce::Array<MidiPortInfo> JuceMidiBackend::listPorts (Listing&& listDevices)
{
    // Without a sequencer every listing has the C library try to open it
    // again, once a second from the presence poll: after the first failure,
    // nothing is listed again until the device is there.
    if (systemError.isNotEmpty() && ! juce::File (sequencerDevice).exists())
        return {};

    lastAlsaError.clear();
    juce::Array<MidiPortInfo> ports;

    for (const auto& device : listDevices())
        ports.add ({ device.name, device.identifier });

    systemError = lastAlsaError;
    return ports;
}

juce::Array<MidiPortInfo> JuceMidiBackend::getAvailableInputs()
{
    return listPorts ([] { return juce::MidiInput::getAvailableDevices(); });
}

juce::Array<MidiPortInfo> JuceMidiBackend::getAvailableOutputs()
{
    return listPorts ([] { return juce::MidiOutput::getAvailableDevices(); });
}

void JuceMidiBackend::setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled)
{
    deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
}

bool JuceMidiBackend::isMidiInputDeviceEnabled (const juce::String& identifier)
{
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

void JuceMidiBackend::addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver)
{
    if (receiver == nullptr)
        return;

    auto& adapter = adapters[{ identifier, receiver }];

    if (adapter == nullptr)
        adapter = std::make_unique<ReceiverAdapter> (*receiver);

    deviceManager.addMidiInputDeviceCallback (identifier, adapter.get());
}

void JuceMidiBackend::removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* receiver)
{
    const auto found = adapters.find ({ identifier, receiver });

    if (found == adapters.end())
        return;

    // The device manager waits for a callback in flight before it returns.
    deviceManager.removeMidiInputDeviceCallback (identifier, found->second.get());
    adapters.erase (found);
}

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return {};

    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutputPort> (std::move (device));

    return {};
}
