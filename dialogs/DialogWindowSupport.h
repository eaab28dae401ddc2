#pragma once

#include "ui/DarkScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

// What the small settings dialogs share: a window without a visible title
// bar that is dragged by its content's background, and the content's frame.

/** Hides the title bar (height 0, not native) and lets the window be dragged
    but not resized. */
inline void hideDialogTitleBar (juce::DocumentWindow& window)
{
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setDraggable (true);
    window.setResizable (false, false);
}

/** Whether (x, y) lies on one of the visible controls: everywhere else the
    content lets clicks through to the window, which then drags. */
inline bool isOverControl (int x, int y, std::initializer_list<const juce::Component*> controls)
{
    for (auto* control : controls)
        if (control->isVisible() && control->getBounds().contains (x, y))
            return true;

    return false;
}

/** The dark background with a 2-pixel outline around the whole content. */
inline void paintDialogBackground (juce::Graphics& g, const juce::Component& content)
{
    g.fillAll (DarkScheme::background);
    g.setColour (DarkScheme::darkFrame);
    g.drawRect (content.getLocalBounds(), 2);
}

/** The content's name as its title, centred along the top. */
inline void paintDialogTitle (juce::Graphics& g, const juce::Component& content)
{
    g.setColour (DarkScheme::text);
    g.setFont (juce::Font (20.0f));
    g.drawText (content.getName(), juce::Rectangle<int> (10, 5, content.getWidth() - 20, 30),
                juce::Justification::centred);
}
