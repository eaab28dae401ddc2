#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives every text button of an alert window the look-and-feel. */
inline void setAlertButtonsLookAndFeel (juce::AlertWindow& window, juce::LookAndFeel* lookAndFeel)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setLookAndFeel (lookAndFeel);
}

/** Detaches the window's and its buttons' look-and-feels, which belong to the
    panel that opened it: done when the window is dismissed. */
inline void detachAlertLookAndFeels (juce::AlertWindow& window)
{
    setAlertButtonsLookAndFeel (window, nullptr);
    window.setLookAndFeel (nullptr);
}
