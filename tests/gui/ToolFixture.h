#pragma once

#include "app/JuceBox.h"
#include "app/MainContentComponent.h"
#include "monitor/MonitorWindow.h"
#include "sim/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** Runs the message loop for a while. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        pumpMessages (5);
    }

    return true;
}

/** One message the tool sent, with the time it left. */
struct SentMessage
{
    double timeMs;
    std::vector<uint8_t> bytes;
};

/** Wraps a port backend and records everything the tool sends through it. */
class RecordingPorts : public MidiPortBackend
{
public:
    explicit RecordingPorts (MidiPortBackend& inner) : ports (inner) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return ports.getAvailableInputs(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return ports.getAvailableOutputs(); }
    void setMidiInputDeviceEnabled (const juce::String& id, bool on) override
    {
        ports.setMidiInputDeviceEnabled (id, on);
    }
    bool isMidiInputDeviceEnabled (const juce::String& id) override { return ports.isMidiInputDeviceEnabled (id); }
    void addMidiInputDeviceCallback (const juce::String& id, juce::MidiInputCallback* c) override
    {
        ports.addMidiInputDeviceCallback (id, c);
    }
    void removeMidiInputDeviceCallback (const juce::String& id, juce::MidiInputCallback* c) override
    {
        ports.removeMidiInputDeviceCallback (id, c);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        auto inner = ports.openOutput (identifier);
        return inner == nullptr ? nullptr : std::make_unique<RecordingOutput> (std::move (inner), sent);
    }

    std::vector<SentMessage> sent;

    /** Messages sent at or after a time, optionally only those equal to bytes. */
    std::vector<SentMessage> sentSince (double timeMs) const
    {
        std::vector<SentMessage> result;

        for (const auto& m : sent)
            if (m.timeMs >= timeMs)
                result.push_back (m);

        return result;
    }

private:
    class RecordingOutput : public MidiOutputPort
    {
    public:
        RecordingOutput (std::unique_ptr<MidiOutputPort> o, std::vector<SentMessage>& log)
            : inner (std::move (o)), sentLog (log)
        {
        }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            const auto* data = message.getRawData();
            sentLog.push_back ({ juce::Time::getMillisecondCounterHiRes(), { data, data + message.getRawDataSize() } });
            inner->sendMessageNow (message);
        }

    private:
        std::unique_ptr<MidiOutputPort> inner;
        std::vector<SentMessage>& sentLog;
    };

    MidiPortBackend& ports;
};

/** Port lists made up by a test; outputs named in failingOutputs cannot be
    opened, inputs in failingInputs cannot be enabled. */
class FakePorts : public MidiPortBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    juce::StringArray failingOutputs, failingInputs, enabledInputs;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return outputs; }

    void setMidiInputDeviceEnabled (const juce::String& id, bool on) override
    {
        enabledInputs.removeString (id);

        if (on && id.isNotEmpty() && ! failingInputs.contains (id))
            enabledInputs.add (id);
    }

    bool isMidiInputDeviceEnabled (const juce::String& id) override { return enabledInputs.contains (id); }
    void addMidiInputDeviceCallback (const juce::String&, juce::MidiInputCallback*) override {}
    void removeMidiInputDeviceCallback (const juce::String&, juce::MidiInputCallback*) override {}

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
};

/** The whole tool in its main window, on the given ports. */
struct RunningTool
{
    explicit RunningTool (MidiPortBackend& ports, MidiTrace* trace = nullptr)
        : window (std::make_unique<JuceBox::MainWindow> ("VardelQuillonMidiCS_Projucer", &ports, trace))
    {
    }

    ~RunningTool()
    {
        window = nullptr;
        // Lines and notifications still posted for the deleted tool run into nothing.
        pumpMessages (20);
    }

    MainContentComponent& content() { return *dynamic_cast<MainContentComponent*> (window->getContentComponent()); }
    Monitor& monitor() { return *content().getMonitorWindow()->getMonitor(); }
    juce::String inLog() { return monitor().inLog.getText(); }
    juce::String outLog() { return monitor().outLog.getText(); }

    std::unique_ptr<JuceBox::MainWindow> window;
};

inline std::vector<uint8_t> bytesOf (std::initializer_list<int> values)
{
    std::vector<uint8_t> result;

    for (auto v : values)
        result.push_back ((uint8_t) v);

    return result;
}
