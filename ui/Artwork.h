#pragma once

#include <juce_graphics/juce_graphics.h>

/** The artwork compiled into the tool (resources/). */
namespace Artwork
{
/** The typeface of all text. Made once, on first use from any thread, and
    kept until the process ends. */
juce::Typeface::Ptr mainTypeface();

/** The title bar's serif typeface, made anew on each call; null when the
    data cannot be read as a typeface. */
juce::Typeface::Ptr makeTitleTypeface();

/** The wide logo of the title bar, decoded anew on each call; invalid when
    the data is no image. */
juce::Image makeLogo();
} // namespace Artwork
