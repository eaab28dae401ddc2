/*
 * Turns two key combinations into actions on the virtual ports, whichever window has the focus.
 * Each focus change registers this listener with the focused top-level window, unless it is
 * already registered there. The windows are held by weak pointers, so the destructor deregisters
 * only from those that still exist.
 */
#include "app/PlugToggleKey.h"

#include <algorithm>

PlugToggleKey::PlugToggleKey (VirtualMidiBackend& backend) : ports (backend)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

PlugToggleKey::~PlugToggleKey()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto& window : windows)
        if (window != nullptr)
            window->removeKeyListener (this);
}

bool PlugToggleKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    // Returning false leaves the key to other listeners.
    if (! (mods.isCtrlDown() && mods.isShiftDown()))
        return false;

    if (code == 'U')
        ports.setPluggedIn (! ports.isPluggedIn());
    else if (code == 'P')
        ports.powerCycle();
    else
        return false;

    return true;
}

void PlugToggleKey::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;

    auto* window = focused->getTopLevelComponent();
    // Closed windows have turned into null pointers and are dropped here.
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return w == nullptr; }),
                   windows.end());

    if (std::find (windows.begin(), windows.end(), window) != windows.end())
        return;

    window->addKeyListener (this);
    windows.emplace_back (window);
}
