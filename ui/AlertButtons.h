#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Places an alert window's buttons: the first text buttons among its
    children, in child order, get these bounds one each. */
inline void placeAlertButtons (juce::AlertWindow& window, std::initializer_list<juce::Rectangle<int>> bounds)
{
    auto next = bounds.begin();

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && next != bounds.end())
            button->setBounds (*next++);
}
