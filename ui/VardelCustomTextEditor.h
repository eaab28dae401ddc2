#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** The monitor's logs: scroll bars show only a rounded thumb, no track and
    no buttons; it lightens while the mouse is over the bar. */
class VardelCustomTextEditor : public LookAndFeel_V4
{
public:
    void drawScrollbar (Graphics&, ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    static constexpr uint32 thumbColour = 0xff555555;
    static constexpr uint32 thumbHoverColour = 0xff64695b;
};

/** The firmware update's progress bar: drawn as the framework draws it. */
class VardelCustomProgressBar : public LookAndFeel_V4
{};
} // namespace juce
