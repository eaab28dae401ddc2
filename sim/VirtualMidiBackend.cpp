#include "sim/VirtualMidiBackend.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Long enough for any callback to finish; stopping must never kill the thread.
constexpr int threadStopTimeoutMs = 10000;
} // namespace

/** The virtual output: hands every message to the delivery thread. */
class VirtualMidiBackend::VirtualOutput : public MidiOutputPort
{
public:
    explicit VirtualOutput (std::shared_ptr<OutputLink> linkToBackend) : link (std::move (linkToBackend))
    {
        if (link->backend != nullptr)
            ++link->backend->openOutputs;
    }

    ~VirtualOutput() override
    {
        if (link->backend != nullptr)
            --link->backend->openOutputs;
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        if (link->backend != nullptr)
            link->backend->sendToInstrument (message);
    }

private:
    const std::shared_ptr<OutputLink> link;
};

//==============================================================================
VirtualMidiBackend::VirtualMidiBackend (MidiPortBackend* fallbackBackend, BoardLayout boardLayout)
    : juce::Thread ("Virtual Quillon MIDI"), fallback (fallbackBackend),
      instrument ([this] (const uint8_t* data, size_t size) { deliver (data, size); }, boardLayout)
{
    // Nobody can press the virtual instrument's keys: during key
    // calibration they go down by themselves.
    instrument.getKeyCalibration().setAutomaticPresses (true);
    startThread();
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    outputLink->backend = nullptr;

    signalThreadShouldExit();
    workAvailable.signal();
    const bool stopped = stopThread (threadStopTimeoutMs);
    jassertquiet (stopped);
}

//==============================================================================
juce::Array<MidiPortInfo> VirtualMidiBackend::getAvailableInputs()
{
    juce::Array<MidiPortInfo> ports;

    if (pluggedIn.load())
        ports.add ({ portName, inputIdentifier });

    if (fallback != nullptr)
        ports.addArray (fallback->getAvailableInputs());

    return ports;
}

juce::Array<MidiPortInfo> VirtualMidiBackend::getAvailableOutputs()
{
    juce::Array<MidiPortInfo> ports;

    if (pluggedIn.load())
        ports.add ({ portName, outputIdentifier });

    if (fallback != nullptr)
        ports.addArray (fallback->getAvailableOutputs());

    return ports;
}

void VirtualMidiBackend::setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled)
{
    if (identifier == inputIdentifier)
        inputEnabled.store (enabled && pluggedIn.load()); // a vanished port cannot be enabled
    else if (fallback != nullptr)
        fallback->setMidiInputDeviceEnabled (identifier, enabled);
}

bool VirtualMidiBackend::isMidiInputDeviceEnabled (const juce::String& identifier)
{
    if (identifier == inputIdentifier)
        return inputEnabled.load() && pluggedIn.load();

    return fallback != nullptr && fallback->isMidiInputDeviceEnabled (identifier);
}

void VirtualMidiBackend::addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback)
{
    // The virtual input serves one callback: a new one replaces the old.
    if (identifier == inputIdentifier)
        inputCallback.store (callback);
    else if (fallback != nullptr)
        fallback->addMidiInputDeviceCallback (identifier, callback);
}

void VirtualMidiBackend::removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback)
{
    if (identifier != inputIdentifier)
    {
        if (fallback != nullptr)
            fallback->removeMidiInputDeviceCallback (identifier, callback);

        return;
    }

    auto expected = callback;

    if (! inputCallback.compare_exchange_strong (expected, nullptr))
        return;

    // A delivery that read the old pointer raised the flag before reading it,
    // so once the flag is seen down that delivery is over. Removal from
    // within the callback itself has nothing to wait for.
    if (! isDeliveryThread())
        while (delivering.load())
            std::this_thread::yield();
}

std::unique_ptr<MidiOutputPort> VirtualMidiBackend::openOutput (const juce::String& identifier)
{
    if (identifier == outputIdentifier)
        return pluggedIn.load() ? std::make_unique<VirtualOutput> (outputLink) : nullptr;

    return fallback != nullptr ? fallback->openOutput (identifier) : nullptr;
}

//==============================================================================
void VirtualMidiBackend::setPluggedIn (bool shouldBePluggedIn)
{
    powerBackAtMs.store (0.0);
    pluggedIn.store (shouldBePluggedIn);

    if (! shouldBePluggedIn)
        inputEnabled.store (false);
}

void VirtualMidiBackend::powerCycle (double offMs)
{
    setPluggedIn (false);
    changeInstrument ([] (VirtualInstrument& switchedOff) { switchedOff.powerCycle(); });
    powerBackAtMs.store (juce::Time::getMillisecondCounterHiRes() + juce::jmax (0.0, offMs));
    workAvailable.signal();
}

bool VirtualMidiBackend::instrumentPlays (const juce::MidiMessage& message)
{
    if (! pluggedIn.load() || ! playedByInstrument.push (message))
        return false;

    workAvailable.signal();
    return true;
}

bool VirtualMidiBackend::changeInstrument (InstrumentChange change)
{
    {
        // The write is published when the scope ends: before the signal.
        const auto scope = changeFifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        scope.forEach ([&] (int index) { changes[(size_t) index] = std::move (change); });
    }

    workAvailable.signal();
    return true;
}

void VirtualMidiBackend::sendToInstrument (const juce::MidiMessage& message)
{
    ++sentByTool;

    // Like a cable pulled out: whatever is sent meanwhile is lost.
    if (! pluggedIn.load())
        ++sentWhileUnplugged;
    else if (fromTool.push (message))
        workAvailable.signal();
}

//==============================================================================
void VirtualMidiBackend::run()
{
    auto clock = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        // Asleep until the tool sends something, until the instrument has
        // something of its own to send (a calibration routine), or until a
        // power cycle brings the ports back.
        auto wait = instrument.millisecondsUntilNextEvent();
        const auto backAt = powerBackAtMs.load();

        if (backAt > 0.0)
        {
            const auto untilBack = std::max (0.0, backAt - juce::Time::getMillisecondCounterHiRes());
            wait = wait < 0.0 ? untilBack : std::min (wait, untilBack);
        }

        workAvailable.wait (wait < 0.0 ? -1 : (int) std::ceil (wait));

        const auto now = juce::Time::getMillisecondCounterHiRes();
        instrument.advanceClock (now - clock);
        clock = now;

        // Unless the message thread plugged or unplugged it meanwhile.
        auto due = powerBackAtMs.load();

        if (due > 0.0 && now >= due && powerBackAtMs.compare_exchange_strong (due, 0.0))
            pluggedIn.store (true);

        handleWaitingMessages();
    }

    // Whatever was sent before the backend began to go is still handled.
    handleWaitingMessages();
}

void VirtualMidiBackend::handleWaitingMessages()
{
    // Changes counted before the tool's messages are read: whatever the tool
    // sent before a change is then handled before it.
    const auto waitingChanges = changeFifo.read (changeFifo.getNumReady());

    fromTool.drain (
        [this] (const juce::MidiMessage& message)
        {
            if (pluggedIn.load())
                instrument.receive (message.getRawData(), (size_t) message.getRawDataSize());
        });

    waitingChanges.forEach (
        [this] (int index)
        {
            auto change = std::move (changes[(size_t) index]);
            changes[(size_t) index] = nullptr;

            if (change)
                change (instrument);
        });
    publishInstalledFirmware();

    playedByInstrument.drain (
        [this] (const juce::MidiMessage& message)
        {
            if (pluggedIn.load())
                instrument.play (message.getRawData(), (size_t) message.getRawDataSize());
        });
}

void VirtualMidiBackend::publishInstalledFirmware()
{
    const auto& target = instrument.getFirmwareTarget();

    if (target.getUpdatesDone() == updatesPublished || installedCopyReady.load (std::memory_order_acquire))
        return;

    installedCopy = target.getInstalledImage();
    updatesPublished = target.getUpdatesDone();
    installedCopyReady.store (true, std::memory_order_release);
}

std::optional<std::vector<uint8_t>> VirtualMidiBackend::takeInstalledFirmware()
{
    if (! installedCopyReady.load (std::memory_order_acquire))
        return std::nullopt;

    auto image = std::move (installedCopy);
    installedCopy.clear();
    installedCopyReady.store (false, std::memory_order_release);
    return image;
}

void VirtualMidiBackend::deliver (const uint8_t* data, size_t size)
{
    // Raised before the callback pointer is read: removal waits on it.
    delivering.store (true);

    if (pluggedIn.load() && inputEnabled.load())
        if (auto* callback = inputCallback.load())
            callback->handleIncomingMidiMessage (
                juce::MidiMessage (data, (int) size, juce::Time::getMillisecondCounterHiRes() * 0.001));

    delivering.store (false);
}

bool VirtualMidiBackend::isDeliveryThread() const
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}
