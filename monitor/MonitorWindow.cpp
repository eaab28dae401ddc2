/*
 * Hosts a Monitor in a fixed-size, centred window that owns it as content, so the pointer from
 * getMonitor() must not outlive the window.
 */
#include "monitor/MonitorWindow.h"

MonitorWindow::MonitorWindow (Monitor::FilterWriter writeFilter)
    : juce::DocumentWindow ("Monitor View", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true)
{
    monitor = new Monitor (std::move (writeFilter));
    setContentOwned (monitor, true);
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    centreWithSize (1000, 300);
}

MonitorWindow::~MonitorWindow()
{
    clearContentComponent();
}
