/*
 * Checks a turning ring of twelve grey spokes by painting it into images and reading single
 * pixels. Most checks call paint and the timer callback directly, so they need neither a window
 * nor real time. The last test puts the spinner in a window on the desktop and follows how its
 * timer starts and stops with visibility.
 */
#include "dialogs/CustomSpinner.h"

#include "PixelProbe.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

namespace
{
/** The spinner drawn on a transparent image of its own size (at least 1 x 1). */
juce::Image render (CustomSpinner& spinner)
{
    // An image needs at least one pixel each way, so a spinner of size 0 is still given something
    // to leave blank.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, spinner.getWidth()), juce::jmax (1, spinner.getHeight()),
                       true);
    juce::Graphics g (image);
    spinner.paint (g);
    return image;
}

// Steps the animation without waiting for the timer. The cast reaches timerCallback through
// juce::Timer, where it is public, whatever access the spinner gives it.
void advance (CustomSpinner& spinner, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        static_cast<juce::Timer&> (spinner).timerCallback();
}

// Compares alpha and red only, which is enough for greys, where red, green and blue are equal.
// Image b must be at least as large as a.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getAlpha() - q.getAlpha()) > tolerance || std::abs (p.getRed() - q.getRed()) > tolerance)
                ++count;
        }

    return count;
}

// Gives -1 where the pixel is less than about four fifths opaque, so gaps and faint, smoothed
// edges count as not drawn.
int greyAt (const juce::Image& image, int x, int y)
{
    const auto p = image.getPixelAt (x, y);
    return p.getAlpha() < 200 ? -1 : p.getRed();
}
} // namespace

TEST (CustomSpinner, ZeroSizeDrawsNothing)
{
    CustomSpinner spinner;
    spinner.setSize (0, 0);
    const auto image = render (spinner);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

    // A width alone is not enough: the smaller side sets the radii.
    spinner.setSize (120, 0);
    juce::Image wide (juce::Image::ARGB, 120, 4, true);
    {
        juce::Graphics g (wide);
        spinner.paint (g);
    }

    for (int y = 0; y < wide.getHeight(); ++y)
        for (int x = 0; x < wide.getWidth(); ++x)
            ASSERT_EQ (wide.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

// 200 x 100: radii 25 and 37.5 around (100, 50). Spoke 0 points right and is
// white; spoke 3 points down at brightness 0.75; spoke 9 up at 0.25.
TEST (CustomSpinner, NonSquareSpinnerUsesTheSmallerSide)
{
    CustomSpinner spinner;
    spinner.setSize (200, 100);
    const auto image = render (spinner);

    // x = 131 is 31 from the centre, between the radii; 120 and 140 are 20 and 40 away, outside
    // them. Brightness 0.75 * 255 is about 191 and 0.25 * 255 about 64.
    EXPECT_EQ (greyAt (image, 131, 50), 255);
    EXPECT_EQ (greyAt (image, 120, 50), -1) << "inside the inner radius";
    EXPECT_EQ (greyAt (image, 140, 50), -1) << "outside the outer radius";
    EXPECT_NEAR (greyAt (image, 100, 81), 191, 2);
    EXPECT_EQ (greyAt (image, 100, 70), -1);
    EXPECT_NEAR (greyAt (image, 100, 19), 64, 2);
    EXPECT_EQ (greyAt (image, 100, 10), -1);
    EXPECT_EQ (greyAt (image, 100, 50), -1) << "nothing at the centre";
}

// 120 x 120: radii 30 and 45 around (60, 60). Points on the spokes at
// radius 37.5: at 0 degrees, and at 30 degrees (one spoke on, clockwise).
TEST (CustomSpinner, TurnsClockwiseOneSpokeInFiveTicksAndRepeatsAfterSixty)
{
    CustomSpinner spinner;
    spinner.setSize (120, 120);
    const juce::Point<int> atZero { 97, 60 };
    const juce::Point<int> atThirty { 92, 78 }; // (60 + 37.5 cos 30, 60 + 37.5 sin 30)

    const auto start = render (spinner);
    EXPECT_EQ (greyAt (start, atZero.x, atZero.y), 255) << "spoke 0, white";
    EXPECT_NEAR (greyAt (start, atThirty.x, atThirty.y), 234, 3) << "spoke 1, brightness 11/12";

    // Sixty ticks make 360 degrees, so one tick is 6 and five are 30, the gap between two spokes.
    // Spoke 11 moves from 330 degrees to 0 with brightness 1/12, about 21.
    advance (spinner, 5);
    const auto oneSpokeOn = render (spinner);
    EXPECT_EQ (greyAt (oneSpokeOn, atThirty.x, atThirty.y), 255) << "the white spoke moved clockwise";
    EXPECT_NEAR (greyAt (oneSpokeOn, atZero.x, atZero.y), 21, 3) << "spoke 11, the darkest, follows it";

    advance (spinner, 55);
    EXPECT_EQ (spinner.getFrameCounter(), 60);
    EXPECT_EQ (differingPixels (start, render (spinner), 2), 0) << "a full turn in 60 ticks";
    // Guards the check above it: a spinner that never changed would also match its start.
    EXPECT_GT (differingPixels (start, oneSpokeOn, 8), 100);
}

// Hidden, the spinner draws nothing, so its timer does not run.
TEST (CustomSpinner, AnimatesOnlyWhileShowing)
{
    CustomSpinner spinner;
    spinner.setBounds (420, 70, 120, 120);
    EXPECT_FALSE (spinner.isAnimating()) << "not on a window yet";

    juce::Component window;
    window.setSize (600, 300);
    window.addAndMakeVisible (spinner);
    EXPECT_FALSE (spinner.isAnimating()) << "the window is not on the desktop";

    window.addToDesktop (0);
    window.setVisible (true);
    EXPECT_TRUE (spinner.isAnimating());

    const auto before = spinner.getFrameCounter();
    pumpMessages (200);
    // A loose lower limit, since timer callbacks may come late on a busy machine.
    EXPECT_GT (spinner.getFrameCounter(), before + 3);

    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isAnimating());
    const auto hiddenAt = spinner.getFrameCounter();
    pumpMessages (100);
    EXPECT_EQ (spinner.getFrameCounter(), hiddenAt);

    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isAnimating());

    window.setVisible (false);
    EXPECT_FALSE (spinner.isAnimating()) << "a hidden window hides the spinner";
    window.setVisible (true);
    EXPECT_TRUE (spinner.isAnimating());

    window.removeChildComponent (&spinner);
    EXPECT_FALSE (spinner.isAnimating());

    // A screenshot of the spinner as the calibration dialog shows it.
    window.addAndMakeVisible (spinner);
    // No messages are pumped from here on, so the running timer adds no ticks of its own and the
    // picture stays the same from run to run.
    advance (spinner, 7);
    juce::Image shot (juce::Image::RGB, 600, 300, true);
    {
        juce::Graphics g (shot);
        // A plain Component paints no background, so the backdrop has to be filled in first.
        g.fillAll (juce::Colour (0xff2e3333));
        window.paintEntireComponent (g, true);
    }
    ASSERT_TRUE (PixelProbe::saveScreenshot (shot, "custom-spinner"));
    window.removeFromDesktop();
}
