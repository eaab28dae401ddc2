#pragma once

#include "ui/DarkScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Paints what the CONTROLS and SETUP panels share: the dark background and
    the frame 5 pixels inside the edge. Returns where the panels' column
    separators end: above the on-screen keyboard while it is shown. */
inline float paintPanelFrame (juce::Graphics& g, const juce::Component& panel, bool keyboardVisible)
{
    const int width = panel.getWidth();
    const int height = panel.getHeight();

    g.fillAll (DarkScheme::background);
    g.setColour (DarkScheme::frame);
    g.drawRect (juce::Rectangle<int> (5, 5, juce::jmax (0, width - 10), juce::jmax (0, height - 10)), 3);

    return (float) (height - (keyboardVisible ? 130 : 40));
}
