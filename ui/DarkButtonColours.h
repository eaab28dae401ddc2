#pragma once

#include "ui/DarkScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark scheme's colours for a text button: the same body whether on or
    off, the text in offText or onText, and a black outline. */
inline void setDarkButtonColours (juce::TextButton& button, juce::Colour body, juce::Colour offText,
                                  juce::Colour onText)
{
    button.setColour (juce::TextButton::buttonColourId, body);
    button.setColour (juce::TextButton::buttonOnColourId, body);
    button.setColour (juce::TextButton::textColourOffId, offText);
    button.setColour (juce::TextButton::textColourOnId, onText);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
}
