#pragma once

#include "core/PortFakes.h"
#include "session/InstrumentSession.h"

#include <atomic>
#include <map>

/** The owner's timers, run by the test: it fires them when it likes. */
class ManualTimers : public InstrumentSession::Timers
{
public:
    void startSessionTimer (int id, int milliseconds) override { running[id] = milliseconds; }
    void stopSessionTimer (int id) override { running.erase (id); }
    bool isSessionTimerRunning (int id) const override { return running.count (id) != 0; }

    std::map<int, int> running; // timer id -> period
};

/** The instrument's ports, whose input the test plays as a MIDI driver
    would: on the test's own thread, or on one it starts. */
class DrivenPorts : public FakePorts
{
public:
    DrivenPorts()
    {
        inputs.add ({ "Vardel Quillon", "quillon-in" });
        outputs.add ({ "Vardel Quillon", "quillon-out" });
    }

    void addMidiInputDeviceCallback (const juce::String&, MidiInputReceiver* r) override { receiver.store (r); }
    void removeMidiInputDeviceCallback (const juce::String&, MidiInputReceiver* r) override
    {
        receiver.compare_exchange_strong (r, nullptr);
    }

    std::atomic<MidiInputReceiver*> receiver { nullptr };
};
