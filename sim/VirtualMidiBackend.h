#pragma once

#include "session/MidiPortBackend.h"
#include "sim/MidiMessageRing.h"
#include "sim/instrument/VirtualInstrument.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** MIDI ports with a virtual instrument behind them, for the tests and the
    demo mode: an input and an output named "Vardel Quillon (virtual)", listed
    before the ports of an optional fallback backend, to which every call
    about another port is handed on.

    Threads: everything here is called on the message thread, except that the
    virtual input's callback runs on a thread of this backend, as a MIDI
    driver's would. Messages the tool sends to the virtual output, and
    messages injected with instrumentPlays(), each travel to that thread
    through a single-producer single-consumer ring; the thread feeds the
    tool's messages to the instrument and delivers the instrument's replies
    and played messages to the registered callback, in the order they were
    produced, while the input is enabled and the instrument plugged in.
    The same thread runs the instrument's clock, waking when a calibration
    routine has its next message due; the keys press themselves during key
    calibration.

    Lifetime rules:
    - removeMidiInputDeviceCallback() returns only after a delivery in flight
      has finished; from then on the removed callback is never called again.
      So a callback object may be destroyed as soon as it has been removed,
      and must not be destroyed before it has been removed or the backend
      has been destroyed.
    - The callback must not wait for the message thread (for example through
      a MessageManagerLock): removal waits for the callback on that thread.
    - The destructor stops the thread once it has handled what was sent
      before: nothing is delivered after it has returned. An output that
      outlives the backend drops what it is sent. */
class VirtualMidiBackend : public MidiPortBackend, private juce::Thread
{
public:
    static constexpr const char* portName = "Vardel Quillon (virtual)";
    static constexpr const char* inputIdentifier = "quillon-virtual-input";
    static constexpr const char* outputIdentifier = "quillon-virtual-output";

    /** fallback: the system's own ports, listed after the virtual ones; not
        owned, may be null, must outlive this backend. */
    explicit VirtualMidiBackend (MidiPortBackend* fallback = nullptr, BoardLayout boardLayout = {});
    ~VirtualMidiBackend() override;

    juce::Array<MidiPortInfo> getAvailableInputs() override;
    juce::Array<MidiPortInfo> getAvailableOutputs() override;
    void setMidiInputDeviceEnabled (const juce::String& identifier, bool enabled) override;
    bool isMidiInputDeviceEnabled (const juce::String& identifier) override;
    void addMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback) override;
    void removeMidiInputDeviceCallback (const juce::String& identifier, MidiInputReceiver* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** Unplugged, the virtual ports vanish from the lists, the input is
        disabled, messages sent to the virtual output are dropped and nothing
        is delivered. Plugged in again, the ports are listed again and the
        input can be enabled again; the instrument keeps its settings. */
    void setPluggedIn (bool shouldBePluggedIn);
    bool isPluggedIn() const { return pluggedIn.load(); }

    /** The instrument switched off and, offMs later, on again: its ports
        vanish as when it is unplugged, the work it was doing ends
        (VirtualInstrument::powerCycle) and the ports come back by
        themselves. setPluggedIn meanwhile cancels the return. Message
        thread. */
    void powerCycle (double offMs = defaultPowerCycleOffMs);
    static constexpr double defaultPowerCycleOffMs = 2500.0;

    /** Messages the tool sent to a virtual output while unplugged: lost, as
        on a port that is gone. Message thread. */
    int getMessagesSentWhileUnplugged() const { return sentWhileUnplugged; }
    /** Messages the tool sent to a virtual output, plugged in or not.
        Message thread. */
    int getMessagesSentByTool() const { return sentByTool; }
    /** Virtual outputs the tool holds open. Message thread. */
    int getOpenOutputCount() const { return openOutputs; }

    /** The instrument sends message on its own (a key, pressure, a pedal):
        it reaches the callback like a reply. False when it was dropped
        (unplugged, or more than the ring holds are waiting). */
    bool instrumentPlays (const juce::MidiMessage& message);

    /** Runs change on the backend's thread, the only one that touches the
        instrument: a test's way to set the instrument's knobs (failing rests,
        automatic presses) or to press its keys. It runs after every message
        the tool sent before it. Message thread only. False, and nothing
        done, when more than the ring holds are waiting. */
    using InstrumentChange = std::function<void (VirtualInstrument&)>;
    bool changeInstrument (InstrumentChange change);
    /** The image of the last firmware update the instrument accepted, handed
        over once per update by the delivery thread; empty while none is
        waiting. Message thread. */
    std::optional<std::vector<uint8_t>> takeInstalledFirmware();

private:
    class VirtualOutput;

    /** Shared with the open outputs, which reach the backend through it
        until the backend goes (message thread only). */
    struct OutputLink
    {
        VirtualMidiBackend* backend;
    };

    void run() override;
    void handleWaitingMessages();
    void sendToInstrument (const juce::MidiMessage& message);
    void deliver (const uint8_t* data, size_t size);
    bool isDeliveryThread() const;

    MidiPortBackend* const fallback;
    VirtualInstrument instrument; // touched only by the delivery thread once it runs

    MidiMessageRing fromTool, playedByInstrument;

    /** Changes on their way to the backend's thread: one producer (the
        message thread), one consumer. */
    static constexpr int changeCapacity = 64;
    juce::AbstractFifo changeFifo { changeCapacity + 1 };
    std::array<InstrumentChange, changeCapacity + 1> changes;
    juce::WaitableEvent workAvailable;

    std::atomic<MidiInputReceiver*> inputCallback { nullptr };
    std::atomic<bool> inputEnabled { false };
    std::atomic<bool> pluggedIn { true };
    /** When a power cycle brings the ports back (high-resolution
        milliseconds); 0 when none is under way. */
    std::atomic<double> powerBackAtMs { 0.0 };
    std::atomic<bool> delivering { false };
    int sentWhileUnplugged = 0; // message thread
    int sentByTool = 0;         // message thread
    int openOutputs = 0;        // message thread

    // A one-slot handover of the installed image: the delivery thread fills
    // installedCopy only while installedCopyReady is down and then raises it
    // (release); the message thread takes it only while the flag is up
    // (acquire) and then lowers it.
    std::vector<uint8_t> installedCopy;
    std::atomic<bool> installedCopyReady { false };
    int updatesPublished = 0; // delivery thread only
    void publishInstalledFirmware();
    const std::shared_ptr<OutputLink> outputLink = std::make_shared<OutputLink> (OutputLink { this });
};
