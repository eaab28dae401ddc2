#pragma once

#include "SessionTestPeer.h"
#include "app/JuceBox.h"
#include "app/MainContentComponent.h"
#include "core/PortFakes.h"
#include "monitor/MonitorWindow.h"
#include "sim/VirtualMidiBackend.h"
#include "sim/instrument/VirtualInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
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
    InstrumentSession& session() { return content().getSession(); }
    Monitor& monitor() { return *content().getMonitorWindow()->getMonitor(); }
    juce::String inLog() { return monitor().inLog.getText(); }
    juce::String outLog() { return monitor().outLog.getText(); }

    std::unique_ptr<JuceBox::MainWindow> window;
};

/** Pumps until the tool and the virtual instrument have stopped talking: the
    instrument has answered everything sent so far, the tool has handled the
    answers, and handling them (a reply moves a control, whose handler may
    send again) sent nothing more. A quiet spell is not enough on a loaded
    machine, where an answer can take longer than any spell. */
inline ::testing::AssertionResult waitUntilQuiet (VirtualMidiBackend& instrument, InstrumentSession& session)
{
    for (int round = 0; round < 50; ++round)
    {
        const auto sentBefore = instrument.getMessagesSentByTool();

        // Runs on the backend's thread after it has fed the instrument
        // everything sent so far and passed on the answers.
        auto answered = std::make_shared<std::atomic<bool>> (false);

        if (! instrument.changeInstrument ([answered] (VirtualInstrument&) { answered->store (true); }))
            return ::testing::AssertionFailure() << "the virtual instrument took no change";

        if (! pumpUntil ([&] { return answered->load() && ! session.hasTickWork(); }, 4000))
            return ::testing::AssertionFailure() << "the instrument's answers were not handled";

        // The controls' asynchronous change notifications.
        pumpMessages (30);

        if (instrument.getMessagesSentByTool() == sentBefore)
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "the tool and the instrument kept talking";
}

inline std::vector<uint8_t> bytesOf (std::initializer_list<int> values)
{
    std::vector<uint8_t> result;

    for (auto v : values)
        result.push_back ((uint8_t) v);

    return result;
}
