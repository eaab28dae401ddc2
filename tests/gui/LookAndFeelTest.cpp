/*
 * Checks the tool's drawing classes without starting the tool: components are rendered into images
 * and single pixels, colour bounds and layout rectangles are compared with values worked out
 * beforehand. Where a mouse state or a thumb position matters, the draw method is called directly
 * with it; elsewhere the look is attached to a component and a snapshot is taken. The default
 * look-and-feel and the typeface cache are shared by the whole process, so the typeface test
 * resets them itself. Looks are declared before the components that use them, so they outlive
 * them.
 */
#include "PixelProbe.h"

#include "ui/AlertFace.h"
#include "ui/Artwork.h"
#include "ui/SoftwareVersion.h"
#include "ui/VardelAlertWindows.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomLookAndFeel.h"
#include "ui/VardelCustomSliders.h"
#include "ui/VardelCustomTextEditor.h"

#include <gtest/gtest.h>

using PixelProbe::boundsOf;
using PixelProbe::near;
using PixelProbe::snapshot;

namespace
{
/** Makes a look-and-feel the default for one test and puts the framework's
    back afterwards. */
struct DefaultLookAndFeel
{
    // The object passed in must outlive this guard, so declare it first; locals are destroyed in
    // reverse order.
    explicit DefaultLookAndFeel (juce::VardelCustomLookAndFeel& lookAndFeel) { lookAndFeel.makeDefault(); }
    // Runs on an early return from a failed ASSERT as well, so the next test does not inherit a
    // default look that has been destroyed.
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

/** A component filled with one opaque colour, to see translucent children
    against. */
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};
} // namespace

//==============================================================================
TEST (VardelTypeface, EveryFontComesOutInTheEmbeddedTypeface)
{
    const auto embedded = Artwork::mainTypeface();
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (embedded->getName(), "Inter");
    // Real outlines, not an empty face from unreadable data.
    juce::Array<int> glyphs;
    // Filled by getGlyphPositions() along with the glyph numbers; this test needs just the latter,
    // to fetch the outline.
    juce::Array<float> offsets;
    embedded->getGlyphPositions ("Q", glyphs, offsets);
    // An ASSERT, because glyphs[0] below needs an entry to read.
    ASSERT_EQ (glyphs.size(), 1);
    juce::Path outline;
    embedded->getOutlineForGlyph (glyphs[0], outline);
    EXPECT_FALSE (outline.isEmpty());

    // Fonts looked up before the tool's look became the default must not stay
    // in the framework's cache with another typeface.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    // Does two jobs: it puts a foreign typeface into the freshly cleared cache, and it shows that
    // the embedded one is not what the framework picks by itself. Without it the checks below
    // could pass with no work done by the look.
    EXPECT_NE (juce::Font (15.0f).getTypefacePtr(), embedded);

    juce::VardelCustomLookAndFeel lookAndFeel;
    DefaultLookAndFeel scope (lookAndFeel);

    // Default, styled, named, serif and monospaced fonts, since each asks for its typeface by a
    // different name or style.
    const juce::Font fonts[] = { juce::Font (15.0f),
                                 juce::Font (9.0f, juce::Font::bold),
                                 juce::Font (24.0f, juce::Font::italic | juce::Font::underlined),
                                 juce::Font ("Courier New", 12.0f, juce::Font::plain),
                                 juce::Font (juce::Font::getDefaultSerifFontName(), 40.0f, juce::Font::bold),
                                 juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain) };

    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.toString().toStdString());
        // Compares the typeface objects, not their names, so bold and italic fonts must also
        // resolve to the one embedded instance.
        EXPECT_EQ (font.getTypefacePtr(), embedded);
    }
}

//==============================================================================
TEST (VardelButtons, BodyIsARoundedVerticalGradientThatFollowsTheMouse)
{
    // Expected colours worked out by hand from the base colour 0x406080:
    // darker by 0.1, brighter by 0.1 under the mouse, darker by 0.2 while
    // down; then the gradient from brighter by 0.2 to darker by 0.2.
    struct Case
    {
        bool over, down;
        juce::uint32 top, bottom;
    };
    // The shifts add up, each rounding down. Red in the first row: 0x40 is 64, 64 / 1.1 gives 58;
    // the top is 255 - (255 - 58) / 1.2 = 90 (0x5a), the bottom 58 / 1.2 = 48 (0x30). The pressed
    // rows apply the darkening by 0.2 on top of the first shift.
    const Case cases[] = { { false, false, 0xff5a738b, 0xff304860 },
                           { false, true, 0xff52667a, 0xff283c50 },
                           { true, false, 0xff697f95, 0xff3e556a },
                           { true, true, 0xff5e7182, 0xff334658 } };

    juce::VardelCustomButtons lookAndFeel;
    juce::TextButton button;
    // The same size as the image below, so that rows 0 and 39 are the first and last rows of the
    // body.
    button.setSize (100, 40);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "over " << c.over << ", down " << c.down);
        // The true clears the image, so pixels left unpainted keep alpha 0; the corner check
        // relies on that.
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        {
            // The inner block ends the Graphics object, and with it any pending drawing, before
            // the pixels are read.
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, juce::Colour (0xff406080), c.over, c.down);
        }

        EXPECT_TRUE (near (image.getPixelAt (50, 0), juce::Colour (c.top)));
        EXPECT_TRUE (near (image.getPixelAt (50, 39), juce::Colour (c.bottom)));

        for (int y = 1; y < 40; ++y)
            EXPECT_LE (image.getPixelAt (50, y).getBrightness(), image.getPixelAt (50, y - 1).getBrightness());

        // Rounded corners: the very corner stays clear, the edge beside it not.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 255);
    }
}

TEST (VardelButtons, PowerSymbolOnlyOnGenericButtonsWithItsGapAtTheTop)
{
    juce::VardelCustomButtons lookAndFeel;

    // A null argument leaves the property unset, which lets an absent "generic" be told apart from
    // one that is false.
    auto render = [&] (const juce::var* generic)
    {
        juce::TextButton button;
        button.setSize (120, 80);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff263238));

        if (generic != nullptr)
            button.getProperties().set ("generic", *generic);

        button.setLookAndFeel (&lookAndFeel);
        auto image = snapshot (button);
        button.setLookAndFeel (nullptr);
        return image;
    };

    const juce::var off (false), on (true);
    const auto missing = render (nullptr);
    const auto plain = render (&off);
    const auto generic = render (&on);

    // True as soon as one pixel in the square around (x, y) differs by more than the tolerance of
    // 8. The side is 2 * radius + 1, so radius 0 compares a single pixel and radius 1 nine of
    // them.
    auto differs = [] (const juce::Image& a, const juce::Image& b, int x, int y, int radius)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (! near (a.getPixelAt (x + dx, y + dy), b.getPixelAt (x + dx, y + dy), 8))
                    return true;

        return false;
    };

    // All 120 * 80 pixels are compared: a false property must draw exactly what a missing one
    // draws, up to the tolerance.
    int plainDifferences = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            plainDifferences += differs (missing, plain, x, y, 0) ? 1 : 0;
    EXPECT_EQ (plainDifferences, 0);

    // Ring of radius min(120, 80) / 2 - 4 = 36 round (60, 40); angles
    // clockwise from 12 o'clock.
    auto ringPoint = [] (float degrees)
    {
        // Sine goes to x and minus cosine to y because y grows downwards: 90 degrees gives (96,
        // 40) and 180 degrees gives (60, 76).
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<int> (juce::roundToInt (60.0f + 36.0f * std::sin (a)),
                                 juce::roundToInt (40.0f - 36.0f * std::cos (a)));
    };

    // Steps of 45 degrees, leaving out 0, which lies in the gap. The radius of 1 below absorbs the
    // rounding of the ring points to whole pixels.
    for (float degrees : { 45.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f, 315.0f })
    {
        const auto p = ringPoint (degrees);
        EXPECT_TRUE (differs (missing, generic, p.x, p.y, 1)) << "ring missing at " << degrees << " degrees";
    }

    // The gap reaches at least 18 degrees to either side of the top; at 18 degrees the point is
    // (71, 6).
    for (float degrees : { -18.0f, -10.0f, 10.0f, 18.0f })
    {
        const auto p = ringPoint (degrees);
        EXPECT_FALSE (differs (missing, generic, p.x, p.y, 1)) << "ring drawn in the gap at " << degrees << " degrees";
    }

    // The bar stands in the gap, from above the ring's top to near the centre.
    EXPECT_TRUE (differs (missing, generic, 60, 20, 0));
    EXPECT_TRUE (differs (missing, generic, 60, 35, 0));
    // Row 8 of the same column equals the plain button, so the bar starts below it and has begun
    // by row 20.
    EXPECT_FALSE (differs (missing, generic, 60, 8, 0));
}

//==============================================================================
namespace
{
/** The columns of a cap end row: where the fader cap's light top strip is. */
float capCentre (const juce::Image& image, int row, int beforeX)
{
    // The search stops at beforeX, the text box's left edge, so that no pixel of the box can be
    // taken for the cap.
    const auto cap =
        boundsOf (image, { 0, row, beforeX, 1 },
                  [] (juce::Colour c) { return near (c, juce::Colour (juce::VardelCustomSliders::capEndColour), 6); });
    // With no cap found, -100 is far from every expected position, so the caller's comparison
    // fails instead of matching by chance.
    return cap.isEmpty() ? -100.0f : (float) cap.getX() + (float) cap.getWidth() / 2.0f;
}

// Runs the same checks on any look that offers static sliderArea() and textBoxArea(). ASSERT
// returns from this function only, and needs it to be void.
template<typename LookAndFeel>
void checkFixedLayout (std::initializer_list<juce::Point<int>> sizes)
{
    LookAndFeel lookAndFeel;
    const auto sliderArea = LookAndFeel::sliderArea();
    const auto textBoxArea = LookAndFeel::textBoxArea();

    for (auto size : sizes)
    {
        SCOPED_TRACE (testing::Message() << "slider of " << size.x << " x " << size.y);
        // The slider asks for its text box on the left, but the looks place it to the right of the
        // slider area; the request must have no effect.
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
        slider.setRange (-16.0, 16.0, 1.0);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSize (size.x, size.y);

        // Keeps the first Label among the children; once one is found, later children are passed
        // over.
        juce::Label* textBox = nullptr;
        for (auto* child : slider.getChildren())
            textBox = textBox != nullptr ? textBox : dynamic_cast<juce::Label*> (child);

        ASSERT_NE (textBox, nullptr);
        // Holds for the smallest sizes too: the box keeps its place and is not squeezed into a
        // slider of 60 x 20.
        EXPECT_EQ (textBox->getBounds(), textBoxArea);

        // The cap's top strip: 35 high, centred in the 42-pixel slider area,
        // so rows 4 to 8; its middle sits on the slider's position.
        if (size.y >= 42 && size.x >= sliderArea.getRight() + 8)
        {
            // The range of -16 to 16 puts the two ends and the middle of the area at -16, 16 and
            // 0. Row 6 is the middle of the strip, and it is used for taller sliders too, so the
            // cap must not move down with the height.
            slider.setValue (-16.0);
            EXPECT_NEAR (capCentre (snapshot (slider), 6, textBoxArea.getX()), sliderArea.getX(), 1.0f);
            slider.setValue (16.0);
            EXPECT_NEAR (capCentre (snapshot (slider), 6, textBoxArea.getX()), sliderArea.getRight(), 1.0f);
            slider.setValue (0.0);
            EXPECT_NEAR (capCentre (snapshot (slider), 6, textBoxArea.getX()), sliderArea.getCentreX(), 1.0f);
        }

        slider.setLookAndFeel (nullptr);
    }
}
} // namespace

TEST (VardelSliders, SliderAndTextBoxSitAtFixedPlacesWhateverTheSize)
{
    // 400 x 80 has room to spare, while 60 x 20 is too low for the cap checks and tests the text
    // box alone.
    checkFixedLayout<juce::VardelCustomSliders> ({ { 245, 42 }, { 210, 42 }, { 400, 80 }, { 60, 20 } });
}

TEST (VardelSliders, LongSlidersHaveTheirOwnFixedPlaces)
{
    checkFixedLayout<juce::VardelCustomSlidersLong> ({ { 360, 42 }, { 500, 60 }, { 100, 30 } });
}

TEST (VardelSliders, SplitIndicatorIsRedUpToThePositionAndGreenAfterIt)
{
    // The bar is inset by one pixel, so its columns are 1 to 978 and the
    // slider's position runs from 1 (value 0) to 979 (value 10).
    struct Case
    {
        double value;
        int firstGreenColumn;
        bool boundaryBetweenPixels; // the column at the boundary may be either
    };
    // The position is 1 + 978 * value / 10. For 4.43611 that is about 434.85, inside column 434,
    // which therefore mixes both colours; columns 433 to 435 are skipped. For 10.0 the first green
    // column would be 979, past the loop, so all columns must be red.
    const Case cases[] = { { 0.0, 1, false }, { 4.43611, 434, true }, { 10.0, 979, false } };

    juce::VardelKeySplitIndicatorBar lookAndFeel;
    // White behind the bar gives its translucent colours a known base; white itself counts as
    // neither red nor green below.
    Backdrop backdrop (juce::Colours::white);
    backdrop.setSize (980, 10);
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange (0.0, 10.0);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (backdrop.getLocalBounds());
    backdrop.addAndMakeVisible (bar);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        bar.setValue (c.value, juce::dontSendNotification);
        const auto image = snapshot (backdrop);

        // Columns 0 and 979 are the one-pixel inset and are left out.
        for (int x = 1; x < 979; ++x)
        {
            if (c.boundaryBetweenPixels && std::abs (x - c.firstGreenColumn) <= 1)
                continue;

            const auto pixel = image.getPixelAt (x, 5);
            const bool red = pixel.getRed() > pixel.getGreen() + 20;
            const bool green = pixel.getGreen() > pixel.getRed() + 20;
            // An ASSERT, so one wrong position reports its first bad column instead of hundreds.
            ASSERT_TRUE (x < c.firstGreenColumn ? red : green) << "column " << x;
        }
    }

    bar.setLookAndFeel (nullptr);
}

TEST (VardelTextEditor, ScrollBarShowsOnlyItsThumb)
{
    juce::VardelCustomTextEditor lookAndFeel;
    juce::ScrollBar bar (true);
    bar.setSize (12, 200);

    struct Case
    {
        bool over;
        juce::uint32 colour;
    };

    for (const auto& c : { Case { false, juce::VardelCustomTextEditor::thumbColour },
                           Case { true, juce::VardelCustomTextEditor::thumbHoverColour } })
    {
        juce::Image image (juce::Image::ARGB, 12, 200, true);
        {
            juce::Graphics g (image);
            // The thumb starts at 50 and is 60 long; the last two arguments are mouse over and
            // mouse down.
            lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 200, true, 50, 60, c.over, false);
        }

        // One pixel is left free on each side of the thumb: 12 - 2 = 10 wide and 60 - 2 = 58 high,
        // from (1, 51). A painted track or arrow would enlarge these bounds.
        EXPECT_EQ (boundsOf (image, image.getBounds(), [] (juce::Colour p) { return p.getAlpha() > 0; }),
                   juce::Rectangle<int> (1, 51, 10, 58));
        EXPECT_TRUE (near (image.getPixelAt (6, 80), juce::Colour (c.colour), 1));
    }
}

//==============================================================================
TEST (VardelAlertFaces, TwoRunsOfTextPerFace)
{
    struct Case
    {
        std::unique_ptr<AlertFace> face;
        const char* title;
        const char* firstRun;
        const char* secondRun;
        float secondHeight;
    };
    // The second run is the face's own text, as the windows below all carry "--" for a message.
    // The version face also replaces the title: "Current Version" becomes "Current Software
    // Version".
    Case cases[] = {
        { std::make_unique<juce::VardelCustomAlertWindow>(), "Factory Restore", "Factory Restore\n\n",
          "Are you absolutely sure?", 22.0f },
        { std::make_unique<juce::VardelVersionAlertWindow>(), "Current Version", "Current Software Version\n\n",
          "v1.3.0 | 17-4-2025", 16.0f },
        { std::make_unique<juce::VardelKeySplitWindow>(), "Set Keyboard Split Note", "Set Keyboard Split Note\n\n",
          "Press a note on the keyboard then press OK,\nor select another option.", 16.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        juce::AlertWindow window (c.title, "--", juce::MessageBoxIconType::NoIcon);
        const auto text = c.face->faceText (window);

        EXPECT_EQ (text.getText(), juce::String (c.firstRun) + c.secondRun);
        EXPECT_EQ (text.getJustification(), juce::Justification::centred);
        ASSERT_EQ (text.getNumAttributes(), 2);

        const auto& first = text.getAttribute (0);
        // The line breaks belong to the first run, so the two ranges together cover the whole
        // text.
        EXPECT_EQ (first.range.getLength(), juce::String (c.firstRun).length());
        EXPECT_EQ (first.font.getHeight(), 24.0f);
        EXPECT_EQ (first.colour, juce::Colour (0xffd3d3d3));

        const auto& second = text.getAttribute (1);
        EXPECT_EQ (second.range.getLength(), juce::String (c.secondRun).length());
        EXPECT_EQ (second.font.getHeight(), c.secondHeight);
        EXPECT_EQ (second.colour, juce::Colour (0xffde6a40));
    }

    // Three version numbers, then day, month and year. Single digits get no leading zero, and
    // two-digit parts are written in full.
    EXPECT_EQ (SoftwareVersion ({ 10, 0, 12, 1, 12, 2031 }).text(), "v10.0.12 | 1-12-2031");
}

namespace
{
// The accent 0xde6a40 passes with red 222, 116 above green and 158 above blue. The channels are
// promoted to int, so a negative difference simply fails the test.
bool isAccent (juce::Colour c)
{
    return c.getRed() > 150 && c.getRed() - c.getGreen() > 50 && c.getRed() - c.getBlue() > 80;
}

// The title's 0xd3d3d3 has equal channels and passes; the accent fails, its red and green being
// 116 apart. The floor of 110 leaves out dark greys.
bool isTextGrey (juce::Colour c)
{
    return c.getRed() > 110 && std::abs (c.getRed() - c.getGreen()) < 12 && std::abs (c.getGreen() - c.getBlue()) < 12;
}
} // namespace

TEST (VardelAlertFaces, LongTitleWrapsWithinTheWindow)
{
    juce::VardelKeySplitWindow face;
    juce::AlertWindow window ("Set the Keyboard Split Note for the lower and the upper zone", "--",
                              juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (&face);
    // Sets the size by hand, so the wrapping is tested at a known width and textArea() below can
    // be asked for the same numbers.
    window.setSize (350, 180);

    const auto image = snapshot (window);
    const auto textArea = AlertFace::textArea (350, 180).toNearestInt();
    const auto title = boundsOf (image, textArea, isTextGrey);
    const auto hint = boundsOf (image, textArea, isAccent);

    EXPECT_GT (title.getHeight(), 40) << "two lines at height 24";
    EXPECT_GE (title.getX(), 1);
    EXPECT_LE (title.getRight(), 349);
    // Strictly greater, so at least one row stays free between the wrapped title and the hint.
    EXPECT_GT (hint.getY(), title.getBottom());
    window.setLookAndFeel (nullptr);
}

TEST (VardelLookAndFeel, TitleBarHasOnlyARoundCloseButton)
{
    juce::VardelCustomLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton), nullptr);
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton), nullptr);

    // The factory method hands over a raw pointer that the caller owns.
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (dynamic_cast<juce::ShapeButton*> (close.get()), nullptr);
    EXPECT_EQ (close->getName(), "close");
    EXPECT_FLOAT_EQ (close->getAlpha(), 0.6f);
}

TEST (VardelAlertFaces, CreatedWindowsCarryTheFaceAndPlainButtons)
{
    juce::VardelCustomAlertWindow face;

    // Includes 0, where the window must still be created with its face and the loop over the
    // buttons has nothing to do.
    for (int numButtons : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (numButtons);
        std::unique_ptr<juce::AlertWindow> window (
            face.createAlertWindow ("Factory Restore", "Are You Absolutely Sure?", "Yes", "No", "Later",
                                    juce::MessageBoxIconType::NoIcon, numButtons, nullptr));

        ASSERT_NE (window, nullptr);
        // The window uses this very object, so the face has to live as long as the window does.
        EXPECT_EQ (&window->getLookAndFeel(), &face);
        ASSERT_EQ (window->getNumButtons(), numButtons);

        juce::Array<juce::TextButton*> buttons;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button);

        ASSERT_EQ (buttons.size(), numButtons);

        for (int i = 0; i < numButtons; ++i)
        {
            auto* button = buttons[i];
            EXPECT_EQ (button->getButtonText(), juce::StringArray ({ "Yes", "No", "Later" })[i]);
            // Yes gives 1, No 2 and Later 3; no button gives 0.
            EXPECT_EQ (button->getCommandID(), i + 1) << "the result the button gives";
            // Neither key may be bound to a button, so Return and Escape are left for the window
            // to handle.
            EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
            EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
        }

        window->setLookAndFeel (nullptr);
    }
}
