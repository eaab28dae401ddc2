#pragma once

#include "sim/VirtualMidiBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** In the demo mode, Ctrl+Shift+U unplugs the virtual instrument and plugs
    it in again, so that the presence poll can be watched. */
class PlugToggleKey : public juce::KeyListener
{
public:
    explicit PlugToggleKey (VirtualMidiBackend& backend) : ports (backend) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

private:
    VirtualMidiBackend& ports;
};
