#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the tool's dark scheme, shared by every panel and dialog. */
namespace DarkScheme
{
inline const juce::Colour background { 0xff2e3333 };
inline const juce::Colour text { 0xffd3d3d3 };
inline const juce::Colour frame { 0xff808080 };
inline const juce::Colour darkFrame { 0xff555555 };
inline const juce::Colour onText { 0xff90ee90 };
inline const juce::Colour accent { 0xffde6a40 };
} // namespace DarkScheme
