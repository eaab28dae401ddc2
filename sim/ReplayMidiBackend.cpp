#include "sim/ReplayMidiBackend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Long enough for any callback to finish; stopping must never kill the thread.
constexpr int threadStopTimeoutMs = 10000;

/** The output: the recorded instrument does not listen. */
class SilentOutput : public MidiOutputPort
{
public:
    void sendMessageNow (const juce::MidiMessage&) override {}
};
} // namespace

ReplayMidiBackend::ReplayMidiBackend (std::vector<ReplayTrace::Event> traceEvents)
    : juce::Thread ("Quillon MIDI replay"), events (std::move (traceEvents))
{
    startThread();
}

ReplayMidiBackend::~ReplayMidiBackend()
{
    signalThreadShouldExit();
    notify();
    const bool stopped = stopThread (threadStopTimeoutMs);
    jassertquiet (stopped);
}

juce::Array<MidiPortInfo> ReplayMidiBackend::getAvailableInputs()
{
    return { MidiPortInfo { portName, inputIdentifier } };
}

juce::Array<MidiPortInfo> ReplayMidiBackend::getAvailableOutputs()
{
    return { MidiPortInfo { portName, outputIdentifier } };
}

void ReplayMidiBackend::setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled)
{
    if (identifier != inputIdentifier)
        return;

    inputEnabled.store (enabled);
    notify(); // messages that waited for the input may be due
}

bool ReplayMidiBackend::isMidiInputDeviceEnabled (const juce::String& identifier)
{
    return identifier == inputIdentifier && inputEnabled.load();
}

void ReplayMidiBackend::addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback)
{
    if (identifier != inputIdentifier)
        return;

    inputCallback.store (callback);
    notify();
}

void ReplayMidiBackend::removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback)
{
    auto expected = callback;

    if (identifier != inputIdentifier || ! inputCallback.compare_exchange_strong (expected, nullptr))
        return;

    // A delivery that read the old pointer raised the flag before reading it,
    // so once the flag is seen down that delivery is over.
    if (! isDeliveryThread())
        while (delivering.load())
            std::this_thread::yield();
}

std::unique_ptr<MidiOutputPort> ReplayMidiBackend::openOutput (const juce::String& identifier)
{
    return identifier == outputIdentifier ? std::make_unique<SilentOutput>() : nullptr;
}

//==============================================================================
bool ReplayMidiBackend::canDeliver() const
{
    return inputEnabled.load() && inputCallback.load() != nullptr;
}

void ReplayMidiBackend::run()
{
    size_t next = 0;

    while (! threadShouldExit() && next < events.size())
    {
        // Asleep until the input can take messages (enabling it wakes us).
        if (! canDeliver())
        {
            wait (-1);
            continue;
        }

        const auto untilDue = startMs + events[next].timeMs - juce::Time::getMillisecondCounterHiRes();

        if (untilDue > 0.0)
        {
            // A message days ahead still waits in steps an int can count.
            wait ((int) std::ceil (std::min (untilDue, (double) std::numeric_limits<int>::max())));
            continue;
        }

        // Raised before the callback pointer is read: removal waits on it.
        delivering.store (true);

        if (inputEnabled.load())
        {
            if (auto* callback = inputCallback.load())
            {
                auto message = events[next].message;
                message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                callback->handleIncomingMidiMessage (message);
                delivered.store (++next);
            }
        }

        delivering.store (false);
    }
}

bool ReplayMidiBackend::isDeliveryThread() const
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}
