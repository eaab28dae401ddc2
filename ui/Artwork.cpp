/*
 * Turns the font and image data linked into the program into JUCE objects. The main typeface is
 * kept for the whole process, while the title typeface and logo are rebuilt on each call, so code
 * that paints often should hold on to its copies.
 */
#include "ui/Artwork.h"

#include <BinaryData.h>

namespace Artwork
{
juce::Typeface::Ptr mainTypeface()
{
    // A function-local static: the first caller creates it, any others wait.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::InterRegular_otf, (size_t) BinaryData::InterRegular_otfSize);
    return typeface;
}

juce::Typeface::Ptr makeTitleTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::EBGaramond12Regular_otf,
                                                    (size_t) BinaryData::EBGaramond12Regular_otfSize);
}

juce::Image makeLogo()
{
    return juce::ImageFileFormat::loadFrom (BinaryData::Vardel_png, (size_t) BinaryData::Vardel_pngSize);
}
} // namespace Artwork
