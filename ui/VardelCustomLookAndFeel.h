#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** The tool's default look and feel: every font in the embedded typeface,
    and the main window's title bar with the logo, the title in the serif
    title typeface and a round close button as its only button. */
class VardelCustomLookAndFeel : public LookAndFeel_V4
{
public:
    /** Makes this the application's default look and feel. Fonts the
        framework has already looked up are forgotten, so they too come out
        in the embedded typeface from now on. */
    void makeDefault();

    /** The embedded typeface, whatever family, style or height is asked. */
    Typeface::Ptr getTypefaceForFont (const Font&) override;

    void drawDocumentWindowTitleBar (DocumentWindow&, Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const Image* icon, bool drawTitleTextOnLeft) override;

    /** The close button only; no minimise or maximise button. */
    Button* createDocumentWindowButton (int buttonType) override;

    /** The fill of the title bar and the colour of its title. */
    static constexpr uint32 titleBarColour = 0xff6e7465;
    static constexpr uint32 titleTextColour = 0xfffffdfa;

    /** Where the logo sits in a title bar of height h, and how far it pushes
        the title's space to the right. */
    static Rectangle<int> logoArea (int h) { return { 50, (h - 30) / 2 + 3, 132, 30 }; }
    static constexpr int logoTitleShift = 142;

private:
    // Decoded at the first title-bar repaint and kept.
    bool titleArtworkLoaded = false;
    Typeface::Ptr titleTypeface;
    Image logo;

    void loadTitleArtwork();
};
} // namespace juce
