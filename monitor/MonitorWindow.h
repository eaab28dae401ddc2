#pragma once

#include "monitor/Monitor.h"

class MainContentComponent;

/** "Monitor View": a window without a visible title bar, dragged by the
    empty parts of its Monitor. */
class MonitorWindow : public juce::DocumentWindow
{
public:
    explicit MonitorWindow (MainContentComponent* owner);
    ~MonitorWindow() override;

    Monitor* getMonitor() const { return monitor; }

private:
    MainContentComponent* owner;
    Monitor* monitor = nullptr; // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindow)
};
