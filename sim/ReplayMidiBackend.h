#pragma once

#include "session/MidiPortBackend.h"
#include "sim/ReplayTrace.h"

#include <atomic>
#include <memory>
#include <vector>

/** MIDI ports that play back what an instrument once sent: an input and an
    output named "Vardel Quillon (replay)". The input delivers the IN
    messages of a MIDI trace at their recorded times, counted from when the
    backend was made, as the recorded instrument sent them; messages that
    fall due while the input is not enabled wait for it, in order. What the
    tool sends to the output goes nowhere and nothing answers it.

    Threads: everything is called on the message thread, except that the
    input's callback runs on a thread of this backend, which sleeps until the
    next message is due. The same lifetime rules as VirtualMidiBackend hold:
    once removeMidiInputDeviceCallback() has returned, the removed callback is
    not called again; the destructor stops the thread. */
class ReplayMidiBackend : public MidiPortBackend, private juce::Thread
{
public:
    static constexpr const char* portName = "Vardel Quillon (replay)";
    static constexpr const char* inputIdentifier = "quillon-replay-input";
    static constexpr const char* outputIdentifier = "quillon-replay-output";

    explicit ReplayMidiBackend (std::vector<ReplayTrace::Event> events);
    ~ReplayMidiBackend() override;

    juce::Array<MidiPortInfo> getAvailableInputs() override;
    juce::Array<MidiPortInfo> getAvailableOutputs() override;
    void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) override;
    bool isMidiInputDeviceEnabled (const juce::String& identifier) override;
    void addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback) override;
    void removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** How many of the trace's messages have been delivered (any thread). */
    size_t getDeliveredCount() const { return delivered.load(); }
    size_t getEventCount() const { return events.size(); }
    bool isFinished() const { return getDeliveredCount() == getEventCount(); }

private:
    void run() override;
    bool canDeliver() const;
    bool isDeliveryThread() const;

    const std::vector<ReplayTrace::Event> events;
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    std::atomic<MidiInputReceiver*> inputCallback { nullptr };
    std::atomic<bool> inputEnabled { false };
    std::atomic<bool> delivering { false };
    std::atomic<size_t> delivered { 0 };
};
