#include "PanelTestSupport.h"
#include "PixelProbe.h"

#include "ui/AlertFace.h"

using PixelProbe::boundsOf;
using PixelProbe::count;
using PixelProbe::near;
using PixelProbe::saveScreenshot;
using PixelProbe::snapshot;

namespace
{
bool isAccent (juce::Colour c)
{
    return c.getRed() > 150 && c.getRed() - c.getGreen() > 50 && c.getRed() - c.getBlue() > 80;
}

bool isTextGrey (juce::Colour c)
{
    return c.getRed() > 110 && std::abs (c.getRed() - c.getGreen()) < 12 && std::abs (c.getGreen() - c.getBlue()) < 12;
}

bool isWhite (juce::Colour c)
{
    return c.getRed() > 0xf0 && c.getGreen() > 0xf0 && c.getBlue() > 0xf0;
}

/** The tool on the virtual instrument, its look on screen. */
struct ToolLook : SettledTool
{
    juce::DocumentWindow& window() { return *tool->window; }

    /** Where the content component's point lies in the window. */
    juce::Point<int> inWindow (int x, int y) { return window().getLocalPoint (&content(), juce::Point<int> (x, y)); }

    /** A button's gradient body: lighter at the top than at the bottom. */
    static void expectGradientBody (juce::Button& button)
    {
        const auto image = snapshot (button);
        const int x = image.getWidth() / 2 + image.getWidth() / 4; // off any centred text
        EXPECT_GT (image.getPixelAt (x, 2).getBrightness(), image.getPixelAt (x, image.getHeight() - 3).getBrightness())
            << button.getName() << " " << button.getButtonText();
    }

    /** The face's two runs in an open alert window: the title run above the
        accent run, both centred above the button row; no other text. */
    static void expectTwoRunFace (juce::AlertWindow& window)
    {
        SCOPED_TRACE (window.getName().toStdString());
        const auto image = snapshot (window);
        const auto textArea = AlertFace::textArea (window.getWidth(), window.getHeight()).toNearestInt();

        const auto first = boundsOf (image, textArea, isTextGrey);
        const auto second = boundsOf (image, textArea, isAccent);
        ASSERT_FALSE (first.isEmpty());
        ASSERT_FALSE (second.isEmpty());
        EXPECT_LT (first.getBottom(), second.getY());
        EXPECT_NEAR (first.getCentreX(), window.getWidth() / 2, 4);
        EXPECT_NEAR (second.getCentreX(), window.getWidth() / 2, 4);
        // The framework would draw the message in white; the face does not.
        EXPECT_EQ (count (image, textArea, isWhite), 0);

        // Frame and background.
        EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colour (AlertFace::frameColour), 1));
        EXPECT_TRUE (
            near (image.getPixelAt (5, window.getHeight() / 2), juce::Colour (AlertFace::backgroundColour), 1));
    }
};
} // namespace

TEST_F (ToolLook, MainWindowTitleBarLogoAndSplitIndicator)
{
    auto& w = window();
    EXPECT_NE (w.getCloseButton(), nullptr);
    EXPECT_EQ (w.getMinimiseButton(), nullptr);
    EXPECT_EQ (w.getMaximiseButton(), nullptr);

    // A split at middle C: red (lower zone) up to its place, green after.
    controls().keySplitSlider.setValue (60, juce::sendNotificationSync);
    pumpMessages (50);

    const auto image = snapshot (w);
    ASSERT_TRUE (saveScreenshot (image, "main-window-controls"));

    const auto titleBar = w.getLocalBounds().withTrimmedTop (1).withHeight (45);
    EXPECT_TRUE (near (image.getPixelAt (20, titleBar.getY() + 5), juce::Colour (0xff6e7465), 1));

    // The logo: off-white letters and the accent rule at (50, 10, 132, 30)
    // of the title bar.
    const juce::Rectangle<int> logo (titleBar.getX() + 50, titleBar.getY() + 10, 132, 30);
    EXPECT_GT (count (image, logo, [] (juce::Colour c) { return c.getBrightness() > 0.85f; }), 100);
    EXPECT_GT (count (image, logo, isAccent), 10);

    // The title, off-white at 0.7 over the bar, right of the logo.
    const auto title = boundsOf (image, titleBar.withTrimmedLeft (200).withTrimmedRight (60),
                                 [] (juce::Colour c) { return near (c, juce::Colour (0xffd3d4cd), 14); });
    ASSERT_FALSE (title.isEmpty());
    EXPECT_GT (title.getWidth(), 200);

    const auto redAt = inWindow (148 + 200, 260);
    const auto greenAt = inWindow (148 + 700, 260);
    const auto red = image.getPixelAt (redAt.x, redAt.y);
    const auto green = image.getPixelAt (greenAt.x, greenAt.y);
    EXPECT_GT (red.getRed(), red.getGreen() + 20);
    EXPECT_GT (green.getGreen(), green.getRed() + 20);

    for (int i = 0; i < 4; ++i)
        expectGradientBody (content().getMenuButton (i));

    expectGradientBody (controls().refreshPortsButton);
}

TEST_F (ToolLook, SetupPanelPowerButtonsAndMonitor)
{
    content().getMenuButton (1).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return content().setup.isVisible(); }));
    pumpMessages (50);
    ASSERT_TRUE (saveScreenshot (snapshot (window()), "main-window-setup"));

    auto& button = *content().setup.findButton ("GetSWStat");
    const auto image = snapshot (button);
    // The power symbol's bar in the middle column, in the symbol's grey.
    EXPECT_GT (count (image, { 19, 2, 3, 6 }, [] (juce::Colour c) { return near (c, juce::Colour (0xff808080), 40); }),
               0);

    content().getMenuButton (2).triggerClick();
    auto& monitor = tool->monitor();
    ASSERT_TRUE (pumpUntil ([&] { return content().getMonitorWindow()->isVisible(); }));
    expectGradientBody (*monitor.findButton ("NtOn"));
    expectGradientBody (*monitor.findButton ("ClrMidiMonitor"));
}

TEST_F (ToolLook, AlertWindowsWearTheirFaces)
{
    auto& setup = content().setup;
    content().getMenuButton (1).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.isVisible(); }));

    // Confirmation: the title run, then "Are you absolutely sure?".
    setup.findButton ("factoryReset")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.getOpenAlertWindow() != nullptr; }));
    auto* confirmation = setup.getOpenAlertWindow();
    expectTwoRunFace (*confirmation);
    expectGradientBody (*alertButton (*confirmation, "Yes"));
    pressKey (*confirmation, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return setup.getOpenAlertWindow() == nullptr; }));

    // Version window.
    setup.findButton ("GetSWStat")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setup.getOpenAlertWindow() != nullptr; }));
    auto* version = setup.getOpenAlertWindow();
    expectTwoRunFace (*version);
    expectGradientBody (*alertButton (*version, "OK"));
    ASSERT_TRUE (saveScreenshot (snapshot (*version), "version-window"));
    pressKey (*version, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return setup.getOpenAlertWindow() == nullptr; }));

    // Key split picker.
    content().getMenuButton (0).triggerClick();
    controls().keySplitPickButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return controls().getKeySplitPicker() != nullptr; }));
    auto* picker = controls().getKeySplitPicker();
    expectTwoRunFace (*picker);
    expectGradientBody (*alertButton (*picker, "Middle C"));
    pressKey (*picker, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return controls().getKeySplitPicker() == nullptr; }));
}
