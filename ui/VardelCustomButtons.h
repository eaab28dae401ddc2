#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** Buttons of all panels and dialogs: a rounded body with a vertical
    gradient, lighter under the mouse and darker while held down. A button
    whose component property "generic" is true also shows a power symbol;
    the framework draws the button's own text on top. */
class VardelCustomButtons : public LookAndFeel_V4
{
public:
    void drawButtonBackground (Graphics&, Button&, const Colour& backgroundColour, bool isMouseOver,
                               bool isButtonDown) override;

    /** The body's colour before the gradient is applied. */
    static Colour bodyColour (Colour backgroundColour, bool isMouseOver, bool isButtonDown);

    /** The power symbol's colour. */
    static constexpr uint32 powerSymbolColour = 0xff808080;

    /** The power symbol's ring, in radians clockwise from 12 o'clock: it
        runs back from powerRingFrom to powerRingTo through 6 o'clock, leaving
        0.3 pi open at the top for the bar. */
    static constexpr float powerRingFrom = 5.8119469f;
    static constexpr float powerRingTo = 0.4712389f;
};

/** The look kept for a refresh button: the same body as VardelCustomButtons
    without the power symbol. */
class VardelCustomRefreshButton : public LookAndFeel_V4
{
public:
    void drawButtonBackground (Graphics&, Button&, const Colour& backgroundColour, bool isMouseOver,
                               bool isButtonDown) override;
};
} // namespace juce
