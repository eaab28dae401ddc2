#pragma once

#include "sim/VirtualMidiBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** In the demo mode, Ctrl+Shift+U unplugs the virtual instrument and plugs
    it in again, so that the presence poll can be watched, and Ctrl+Shift+P
    switches it off and on again (its ports come back by themselves), as
    the firmware update asks the player to.

    Added to the main window as a key listener. A modal dialog takes the
    keys from the main window, so the key also listens in every window that
    gets the keyboard focus (a calibration dialog, say): the instrument can
    be unplugged in the middle of any work. */
class PlugToggleKey : public juce::KeyListener, private juce::FocusChangeListener
{
public:
    explicit PlugToggleKey (VirtualMidiBackend& backend);
    ~PlugToggleKey() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    VirtualMidiBackend& ports;
    std::vector<juce::Component::SafePointer<juce::Component>> windows; // that it listens in
};
