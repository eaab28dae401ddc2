/*
 * Acts as the application-wide look: font lookups are answered with one embedded typeface, and the
 * main title bar is painted by hand. The title artwork is loaded by the first paint that gets past
 * the early exit, then reused. The framework does not take ownership of a default look, so this
 * object must live as long as it is in use.
 */
#include "ui/VardelCustomLookAndFeel.h"

#include "ui/Artwork.h"

namespace juce
{
void VardelCustomLookAndFeel::makeDefault()
{
    LookAndFeel::setDefaultLookAndFeel (this);
    // Cleared after the switch, so the lookups that refill the cache already go through this look.
    Typeface::clearTypefaceCache();
}

Typeface::Ptr VardelCustomLookAndFeel::getTypefaceForFont (const Font&)
{
    return Artwork::mainTypeface();
}

void VardelCustomLookAndFeel::loadTitleArtwork()
{
    if (titleArtworkLoaded)
        return;

    // Set before loading, so artwork that fails to decode is not tried again at every repaint; the
    // drawing code copes with a null typeface and an invalid image.
    titleArtworkLoaded = true;
    titleTypeface = Artwork::makeTitleTypeface();
    logo = Artwork::makeLogo();
}

void VardelCustomLookAndFeel::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g, int w, int h,
                                                          int titleSpaceX, int titleSpaceW, const Image* icon,
                                                          bool drawTitleTextOnLeft)
{
    // A repaint below the title bar still calls this, with nothing of the
    // bar in the clip: no need to lay out its text.
    if (w * h == 0 || g.isClipEmpty())
        return;

    loadTitleArtwork();
    g.fillAll (Colour (titleBarColour));

    // At h 40 the title is 30 high in the serif typeface, or 24 in the fallback font.
    const auto font = titleTypeface != nullptr
                          ? Font (titleTypeface).withHeight (jlimit (0.1f, 10000.0f, 0.75f * (float) h))
                          : Font (0.6f * (float) h);

    if (logo.isValid())
    {
        const auto area = logoArea (h);
        g.drawImage (logo, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, logo.getWidth(),
                     logo.getHeight());
        titleSpaceX += logoTitleShift;
    }

    const int iconHeight = (int) font.getHeight();
    // The icon takes the font's height and keeps its proportions: a 64 x 32 icon beside a font 30
    // high becomes 60 wide.
    const int iconWidth = icon != nullptr && icon->isValid()
                              ? (int) ((float) icon->getWidth() * (float) iconHeight / (float) icon->getHeight())
                              : 0;

    int textW = (int) std::ceil (font.getStringWidthFloat (window.getName())) + (iconWidth > 0 ? iconWidth + 4 : 0);
    textW = jmin (titleSpaceW, textW);

    // Centred on the whole bar unless that would start left of the title's space. With w 800 and
    // textW 200 the centred start is 300: a titleSpaceX of 192 gives 300, one of 320 gives 320.
    int textX = drawTitleTextOnLeft || titleSpaceX >= (w - textW) / 2 ? titleSpaceX : (w - textW) / 2;

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconWidth > 0)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconHeight) / 2, iconWidth, iconHeight, RectanglePlacement::centred,
                           false);
        textX += iconWidth;
        textW -= iconWidth;
    }

    g.setColour (Colour (titleTextColour).withAlpha (0.7f));
    g.setFont (font);
    g.drawText (window.getName(), textX + 75, 2, textW, h, Justification::centredLeft, true);
}

Button* VardelCustomLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType != DocumentWindow::closeButton)
        return nullptr;

    // The caller takes ownership of the button.
    auto* button = new ShapeButton ("close", Colour (0xff8b0000), Colour (0xff8b0000), Colour (0xff000000));
    Path circle;
    circle.addEllipse (0.0f, 0.0f, 30.0f, 30.0f);
    // Maintaining proportions keeps the circle round whatever bounds the title bar gives the
    // button.
    button->setShape (circle, true, true, false);
    button->setAlpha (0.6f);
    button->setOutline (Colour::fromFloatRGBA (0.4f, 0.4f, 0.4f, 0.2f), 30.0f);
    return button;
}
} // namespace juce
