#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Small helpers for tests that look at rendered pixels. */
namespace PixelProbe
{
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Within tolerance per channel (alpha ignored). */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The smallest rectangle holding every pixel of area that matches; empty
    when none does. */
inline juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Rectangle<int> area,
                                      const std::function<bool (juce::Colour)>& matches)
{
    juce::Rectangle<int> found;
    bool any = false;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

inline int count (const juce::Image& image, juce::Rectangle<int> area,
                  const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += matches (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

/** Pixels of either image that match with no matching pixel in the other
    on the same row within slack columns. Text drawn twice can land a
    fraction of a pixel apart (the renderer's glyph cache may have made the
    glyph snapped to whole pixels or not), so pictures of the same text are
    compared by where their text lies rather than by exact colour. */
inline int unmatched (const juce::Image& a, const juce::Image& b, const std::function<bool (juce::Colour)>& matches,
                      int slack = 1)
{
    const auto area = a.getBounds().getIntersection (b.getBounds());
    auto hasMatchNear = [&] (const juce::Image& image, int x, int y)
    {
        for (int nx = juce::jmax (area.getX(), x - slack); nx <= juce::jmin (area.getRight() - 1, x + slack); ++nx)
            if (matches (image.getPixelAt (nx, y)))
                return true;

        return false;
    };
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (matches (a.getPixelAt (x, y)) && ! hasMatchNear (b, x, y))
                ++n;

            if (matches (b.getPixelAt (x, y)) && ! hasMatchNear (a, x, y))
                ++n;
        }

    return n;
}

/** Writes image as build/screenshots/<name>.png for people to look at;
    false when it cannot be written. */
inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (QUILLON_SCREENSHOT_DIR);

    if (! folder.createDirectory())
        return false;

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace PixelProbe
