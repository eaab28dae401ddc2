#include "monitor/MonitorWindow.h"

MonitorWindow::MonitorWindow (MainContentComponent* o)
    : juce::DocumentWindow ("Monitor View", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true),
      owner (o)
{
    monitor = new Monitor (owner);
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
