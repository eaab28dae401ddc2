#pragma once

#include "ui/DarkScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Adds one of the panels' captions: 200 x 30 at (x, y), plain font of the
    given height, in the scheme's text colour. */
inline juce::Label& addPanelLabel (juce::Component& parent, juce::OwnedArray<juce::Label>& labels,
                                   const juce::String& text, int x, int y, float fontHeight)
{
    auto* label = labels.add (new juce::Label());
    label->setText (text, juce::dontSendNotification);
    label->setFont (juce::Font (fontHeight));
    label->setColour (juce::Label::textColourId, DarkScheme::text);
    label->setBounds (x, y, 200, 30);
    parent.addAndMakeVisible (label);
    return *label;
}
