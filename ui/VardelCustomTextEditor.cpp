/*
 * Works out the thumb's rectangle along the bar's direction and fills it with the hover or the
 * normal colour; nothing else is painted.
 */
#include "ui/VardelCustomTextEditor.h"

namespace juce
{
void VardelCustomTextEditor::drawScrollbar (Graphics& g, ScrollBar&, int x, int y, int width, int height,
                                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                            bool isMouseOver, bool)
{
    // A thumb 1 pixel long gives jmax (0, -1) = 0 instead of a negative size.
    const auto thumb =
        isScrollbarVertical
            ? Rectangle<int> (x + 1, thumbStartPosition + 1, jmax (0, width - 2), jmax (0, thumbSize - 2))
            : Rectangle<int> (thumbStartPosition + 1, y + 1, jmax (0, thumbSize - 2), jmax (0, height - 2));

    g.setColour (Colour (isMouseOver ? thumbHoverColour : thumbColour));
    g.fillRoundedRectangle (thumb.toFloat(), 4.0f);
}
} // namespace juce
