/*
 * Draws sliders as a plate, a sunken groove and a cap, with a layout that does not depend on the
 * slider passed in. drawLinearSlider paints from back to front and calls the thumb method last, so
 * the cap lies on top. The indicator bar instead paints two flat zones that meet at the slider's
 * position, with no cap.
 */
#include "ui/VardelCustomSliders.h"

namespace juce
{
Slider::SliderLayout VardelCustomSliders::getSliderLayout (Slider&)
{
    Slider::SliderLayout layout;
    layout.sliderBounds = sliderBounds;
    layout.textBoxBounds = textBoxBounds;
    return layout;
}

void VardelCustomSliders::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, Slider::SliderStyle style,
                                            Slider& slider)
{
    g.setColour (Colour (0x64505050));
    g.fillRoundedRectangle (Rectangle<int> (x - 10, y, width + plateExtra, height).toFloat(), 6.0f);

    // The groove is a tenth of the height and centred: with y 0 and height 40 it runs from y 18 to
    // 22, and the edge strips below are 0.8 high.
    const float grooveHeight = 0.1f * (float) height;
    const float grooveY = (float) y + ((float) height - grooveHeight) / 2.0f;
    const Rectangle<float> groove ((float) (x + grooveLeft), grooveY, (float) (width + grooveExtra), grooveHeight);
    const auto track = slider.findColour (Slider::trackColourId);

    g.setGradientFill (
        ColourGradient::vertical (track.darker (0.5f), groove.getY(), track.brighter (0.1f), groove.getBottom()));
    g.fillRect (groove);

    // Shade below, light above: the groove looks cut into the plate.
    const float edge = 0.2f * grooveHeight;
    g.setColour (Colours::black.withAlpha (0.15f));
    // withTop moves the top edge and keeps the bottom, leaving the lowest strip; withHeight keeps
    // the top edge, leaving the highest.
    g.fillRect (groove.withTop (groove.getBottom() - edge));
    g.setColour (Colours::white.withAlpha (0.15f));
    g.fillRect (groove.withHeight (edge));

    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void VardelCustomSliders::drawLinearSliderThumb (Graphics& g, int, int y, int, int height, float sliderPos, float,
                                                 float, Slider::SliderStyle, Slider&)
{
    // sliderPos marks the middle of the cap, hence the shift by half its width.
    const float tx = sliderPos - 0.5f * (float) capWidth;
    const float ty = (float) y + (float) (height - capHeight) / 2.0f;
    const Colour capBody = Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 1.0f);
    // Measured from ty, the cap is an end strip at 0 to 5, the body at 5 to 30 and another strip
    // at 30 to 35. These offsets are fixed, so changing capHeight alone moves the cap but does not
    // resize its parts.
    const Rectangle<float> body (tx, ty + 5.0f, (float) capWidth, 25.0f);

    DropShadow (Colours::black, 5, { -4, 6 }).drawForRectangle (g, { (int) tx, (int) ty, capWidth, capHeight });

    g.setColour (capBody);
    g.fillRoundedRectangle (body, 4.0f);

    g.setColour (Colour (capEndColour));
    g.fillRect (Rectangle<float> (tx, ty, (float) capWidth, 5.0f));
    g.fillRect (Rectangle<float> (tx, ty + 30.0f, (float) capWidth, 5.0f));

    // A second coat over the body: translucent white fading into the opaque body colour. The
    // gradient starts at ty, 5 pixels above the body, so the white has already faded a little at
    // the body's top edge.
    g.setGradientFill (ColourGradient::vertical (Colours::white.withAlpha (0.3f), ty, capBody, ty + (float) capHeight));
    g.fillRoundedRectangle (body, 4.0f);
}

void VardelKeySplitIndicatorBar::drawLinearSlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                   float, float, Slider::SliderStyle, Slider&)
{
    g.setColour (Colour (upperZoneColour));
    g.fillRect (x, y, width, height);

    // Lower zone: from the bar's left edge to the slider's position.
    g.setColour (Colour (lowerZoneColour));
    // Painted over the upper zone, which already fills the bar. With x 10 and sliderPos 60.7 the
    // lower zone is 50 wide; a position left of x gives width 0 rather than a negative one.
    g.fillRect (x, y, jmax (0, (int) sliderPos - x), height);
}
} // namespace juce
