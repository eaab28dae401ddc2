#pragma once

#include "app/JuceBox.h"
#include "app/MainContentComponent.h"
#include "core/PortFakes.h"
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

inline std::vector<uint8_t> bytesOf (std::initializer_list<int> values)
{
    std::vector<uint8_t> result;

    for (auto v : values)
        result.push_back ((uint8_t) v);

    return result;
}
