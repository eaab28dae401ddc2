/*
 * Paints button bodies in two steps: bodyColour adjusts the given colour to the mouse state, then
 * drawBody spreads the result into a vertical gradient. One look adds a power symbol over the body
 * when the button's property asks for it; the other shares both steps and ignores that property.
 */
#include "ui/VardelCustomButtons.h"

namespace juce
{
namespace
{
void drawPowerSymbol (Graphics& g, const Button& button)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    // The shorter side sets the radius, less a margin of 4: a 60 x 40 button gets a ring of radius
    // 16 centred at (30, 20).
    const float r = jmin (width, height) / 2.0f - 4.0f;

    g.setColour (Colour (VardelCustomButtons::powerSymbolColour));

    // Counter-clockwise from 'from' to 'to': everything but the gap at the top.
    Path ring;
    ring.addCentredArc (cx, cy, r, r, 0.0f, VardelCustomButtons::powerRingFrom, VardelCustomButtons::powerRingTo, true);
    g.strokePath (ring, PathStrokeType (1.0f));

    // The bar ends 2 pixels above the centre and scales with the height alone: at height 40 it
    // spans y 5.2 to 18, in the ring's gap.
    g.fillRect (Rectangle<float> (cx - 0.8f, cy - 0.32f * height - 2.0f, 1.6f, 0.32f * height));
}

bool showsPowerSymbol (const Button& button)
{
    return (bool) button.getProperties().getWithDefault ("generic", false);
}

/** The rounded body, lighter at the top and darker at the bottom. */
void drawBody (Graphics& g, const Button& button, Colour body)
{
    const auto height = (float) button.getHeight();
    g.setGradientFill (ColourGradient::vertical (body.brighter (0.2f), 0.0f, body.darker (0.2f), height));
    g.fillRoundedRectangle (Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), height), 6.0f);
}
} // namespace

Colour VardelCustomButtons::bodyColour (Colour backgroundColour, bool isMouseOver, bool isButtonDown)
{
    auto body = backgroundColour.darker (0.1f);

    // The two states stack: a button held under the mouse is brightened first and then darkened.
    if (isMouseOver)
        body = body.brighter (0.1f);

    if (isButtonDown)
        body = body.darker (0.2f);

    return body;
}

void VardelCustomButtons::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                                                bool isMouseOver, bool isButtonDown)
{
    drawBody (g, button, bodyColour (backgroundColour, isMouseOver, isButtonDown));

    if (showsPowerSymbol (button))
        drawPowerSymbol (g, button);
}

void VardelCustomRefreshButton::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                                                      bool isMouseOver, bool isButtonDown)
{
    drawBody (g, button, VardelCustomButtons::bodyColour (backgroundColour, isMouseOver, isButtonDown));
}
} // namespace juce
