#include "app/PlugToggleKey.h"

bool PlugToggleKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (! (mods.isCtrlDown() && mods.isShiftDown() && code == 'U'))
        return false;

    ports.setPluggedIn (! ports.isPluggedIn());
    return true;
}
