#pragma once

#include "monitor/Monitor.h"

/** "Monitor View": a window without a visible title bar, dragged by the
    empty parts of its Monitor. */
class MonitorWindow : public juce::DocumentWindow
{
public:
    /** filters: the flags the monitor's toggles write. */
    explicit MonitorWindow (MonitorFilters* filters);
    ~MonitorWindow() override;

    Monitor* getMonitor() const { return monitor; }

private:
    Monitor* monitor = nullptr; // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindow)
};
