#pragma once

#include "monitor/Monitor.h"

/** "Monitor View": a window without a visible title bar, dragged by the
    empty parts of its Monitor. */
class MonitorWindow : public juce::DocumentWindow
{
public:
    /** writeFilter: how the monitor's toggles write their flags. */
    explicit MonitorWindow (Monitor::FilterWriter writeFilter);
    ~MonitorWindow() override;

    Monitor* getMonitor() const { return monitor; }

private:
    Monitor* monitor = nullptr; // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindow)
};
