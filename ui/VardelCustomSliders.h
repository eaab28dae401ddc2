#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** Horizontal sliders of the CONTROLS panel and the keyboard setup dialog: a
    translucent plate, a thin groove in the slider's track colour and a fader
    cap, laid out at fixed places whatever the slider's size. */
class VardelCustomSliders : public LookAndFeel_V4
{
public:
    VardelCustomSliders() : VardelCustomSliders (sliderArea(), textBoxArea(), 20, 1, -2) {}

    Slider::SliderLayout getSliderLayout (Slider&) override;
    void drawLinearSlider (Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, Slider::SliderStyle, Slider&) override;
    void drawLinearSliderThumb (Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, Slider::SliderStyle, Slider&) override;

    /** Where the slider and its text box go, whatever the slider's size. */
    static Rectangle<int> sliderArea() { return { 10, 0, 130, 42 }; }
    static Rectangle<int> textBoxArea() { return { 170, 8, 40, 25 }; }

    /** The fader cap. */
    static constexpr int capWidth = 15;
    static constexpr int capHeight = 35;
    static constexpr uint32 capEndColour = 0xffd3d3d3;

protected:
    /** plateExtraWidth: how much wider than the slider area the plate is
        (starting 10 pixels left of it); grooveInset and grooveExtraWidth:
        the groove's left inset and its width beyond the slider area's. */
    VardelCustomSliders (Rectangle<int> slider, Rectangle<int> textBox, int plateExtraWidth, int grooveInset,
                         int grooveExtraWidth)
        : sliderBounds (slider), textBoxBounds (textBox), plateExtra (plateExtraWidth), grooveLeft (grooveInset),
          grooveExtra (grooveExtraWidth)
    {
    }

private:
    const Rectangle<int> sliderBounds, textBoxBounds;
    const int plateExtra, grooveLeft, grooveExtra;
};

/** The longer sliders of the advanced parameter dialog. */
class VardelCustomSlidersLong : public VardelCustomSliders
{
public:
    VardelCustomSlidersLong() : VardelCustomSliders (sliderArea(), textBoxArea(), 25, 3, 1) {}

    static Rectangle<int> sliderArea() { return { 15, 0, 255, 42 }; }
    static Rectangle<int> textBoxArea() { return { 310, 8, 40, 25 }; }
};

/** The key-split bar under the on-screen keyboard: red (the lower zone) up
    to the slider's position, green (the upper zone) after it, both
    translucent over the keyboard. */
class VardelKeySplitIndicatorBar : public LookAndFeel_V4
{
public:
    void drawLinearSlider (Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, Slider::SliderStyle, Slider&) override;

    static constexpr uint32 upperZoneColour = 0x64337f33;
    static constexpr uint32 lowerZoneColour = 0x64c83333;
};
} // namespace juce
