/*
 * Drives the modal advanced parameter dialog of a running tool and follows values to the
 * instrument and back. A plus button opens the dialog in one of two modes; moving a slider or
 * pressing Default sends messages and writes lines to the OUT log. The sliders are refreshed at
 * intervals from the values the instrument last reported, not from those last sent. A test that
 * expects a new value to stay therefore waits for the report first and for a refresh after it.
 */
#include "PanelTestSupport.h"

#include "dialogs/AdvancedParameterCtrl.h"
#include "protocol/MessageCatalogue.h"

namespace
{
using Lines = std::vector<std::string>;
using Hex = std::vector<std::string>;

struct AdvancedParameterDialog : SettledTool
{
    // Returns null if no dialog appears in time or it has another type, so callers assert on the
    // result. The window is not the caller's to delete, and the pointer is dangling once the
    // dialog has closed.
    AdvancedParameterCtrlWindow* openFrom (juce::Button& plusButton)
    {
        plusButton.triggerClick();
        pumpUntil ([&] { return controls().getAdvancedParameterWindow() != nullptr; });
        return dynamic_cast<AdvancedParameterCtrlWindow*> (controls().getAdvancedParameterWindow());
    }

    /** Pumps past the dialog's next refresh from the reported values. */
    static void waitForRefresh() { pumpMessages (AdvancedParameterCtrl::refreshIntervalMs + 100); }
};

/** The point of the window over (x, y) of its content. */
juce::Point<int> inWindow (AdvancedParameterCtrlWindow& window, int x, int y)
{
    return window.getLocalPoint (&window.getContent(), juce::Point<int> (x, y));
}
} // namespace

TEST_F (AdvancedParameterDialog, EachPlusButtonOpensItsModeModallyAndOkDeletesIt)
{
    struct Case
    {
        juce::Button* plusButton;
        int mode;
        int windowHeight;
        const char* screenshot;
    };

    const Case cases[] = { { &controls().velocityCurveButton, velocityCurveMode, 220, "advanced-parameters-curve" },
                           { &controls().pressureParametersButton, afterPressureMode, 340,
                             "advanced-parameters-pressure" } };
    // Closing has to bring the count back to this number, which shows that no desktop window is
    // left behind.
    const int desktopWindowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screenshot);
        auto* window = openFrom (*c.plusButton);
        ASSERT_NE (window, nullptr);

        auto& content = window->getContent();
        EXPECT_EQ (content.mode, c.mode);
        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_EQ (window->getTitleBarHeight(), 0);
        EXPECT_EQ (window->getWidth(), 400);
        EXPECT_EQ (window->getHeight(), c.windowHeight);

        // The mode decides only which sliders are visible; all three hold their reported values in
        // both modes, as the checks below show.
        const bool curve = c.mode == velocityCurveMode;
        EXPECT_EQ (content.velocityCurveSlider.isVisible(), curve);
        EXPECT_EQ (content.velocityCurveTitle.isVisible(), curve);
        EXPECT_EQ (content.resolutionSlider.isVisible(), ! curve);
        EXPECT_EQ (content.blackKeyOffsetSlider.isVisible(), ! curve);
        // The button starts 60 pixels above the bottom in both modes: 220 - 160 and 340 - 280.
        EXPECT_EQ (content.okButton.getY(), curve ? 160 : 280);

        // The factory settings the instrument reported at start-up.
        EXPECT_EQ (content.velocityCurveSlider.getValue(), 12.0);
        EXPECT_EQ (content.resolutionSlider.getValue(), 2.0);
        EXPECT_EQ (content.blackKeyOffsetSlider.getValue(), -3.0);

        // Dragged by the background: only the controls take clicks.
        EXPECT_EQ (window->getComponentAt (inWindow (*window, 10, 10)), window);
        // Same height range as the OK button but far to its right: in curve mode this is (390,
        // 165), while (110, 170) hits the button.
        EXPECT_EQ (window->getComponentAt (inWindow (*window, 390, content.okButton.getY() + 5)), window);
        EXPECT_EQ (window->getComponentAt (inWindow (*window, 110, content.okButton.getY() + 10)), &content.okButton);

        pumpMessages (100);
        saveSnapshot (*window, c.screenshot);

        // Taken before the click because the content reference dangles afterwards; a SafePointer
        // turns null when its component is deleted.
        juce::Component::SafePointer<juce::Component> contentWatch (&content);
        content.okButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return controls().getAdvancedParameterWindow() == nullptr; }));
        EXPECT_EQ (contentWatch, nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore);
    }
}

TEST_F (AdvancedParameterDialog, WindowManagerCloseTakesTheSamePath)
{
    auto* window = openFrom (controls().pressureParametersButton);
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<juce::Component> contentWatch (&window->getContent());

    // JUCE calls this handler when the window system asks a window to close. The loop runs before
    // the checks, so the deletion may come later than the call.
    window->userTriedToCloseWindow();
    pumpMessages (30);

    EXPECT_EQ (controls().getAdvancedParameterWindow(), nullptr);
    EXPECT_EQ (contentWatch, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (AdvancedParameterDialog, VelocityCurveReachesTheInstrumentAndComesBackThroughTheRefresh)
{
    auto* window = openFrom (controls().velocityCurveButton);
    ASSERT_NE (window, nullptr);
    auto& slider = window->getContent().velocityCurveSlider;

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // send falls within the recorded action.
    const auto record = recordAction (*this, [&] { slider.setValue (16.0, juce::sendNotificationSync); });
    // The value 16 is 10 in hexadecimal and stands four times before the closing F7; the factory
    // value 12 shows up as 0C in the same places in the Default test.
    EXPECT_EQ (hexOf (record.sent), Hex { "F009001D0110101010F7" });
    EXPECT_EQ (linesOf (record.outLines), Lines { "Velocity Curve: 16" });

    // The instrument takes it and answers; the refresh keeps the slider there.
    ASSERT_TRUE (
        pumpUntil ([&] { return (int) tool->session().model().reportedOr (Setting::velocityCurve, 0) == 16; }));
    EXPECT_EQ (settingsAfterEverythingSent().velocityCurveShape, 16);
    // Moves the slider away without telling anyone, so nothing is sent, and only a refresh from
    // the reported value can bring 16 back.
    slider.setValue (3.0, juce::dontSendNotification);
    waitForRefresh();
    EXPECT_EQ (slider.getValue(), 16.0);
}

TEST_F (AdvancedParameterDialog, UnansweredValueGoesBackUntilTheInstrumentReportsIt)
{
    auto* window = openFrom (controls().pressureParametersButton);
    ASSERT_NE (window, nullptr);
    auto& resolution = window->getContent().resolutionSlider;
    auto& offset = window->getContent().blackKeyOffsetSlider;

    const auto record = recordAction (*this,
                                      [&]
                                      {
                                          resolution.setValue (7.0, juce::sendNotificationSync);
                                          offset.setValue (15.0, juce::sendNotificationSync);
                                      });
    // One message for each slider, in the order they were moved; the two first differ in the
    // eighth byte, 0D against 0E.
    EXPECT_EQ (hexOf (record.sent), (Hex { "F00934024030790D000E000000F7", "F00934024030790E081E000000F7" }));
    EXPECT_EQ (linesOf (record.outLines),
               (Lines { "After Touch Pressure Resolution: 7", "After Touch Pressure Sharp Offset: 15" }));
    waitForQuiet();
    // The instrument already has the 7, although the dialog will show 2 again until a report
    // arrives.
    EXPECT_EQ (settingsAfterEverythingSent().afterPressureResolution, 7);

    // The instrument does not report a set on its own: the sliders go back
    // to the last reported values at the next refresh ...
    waitForRefresh();
    EXPECT_EQ (resolution.getValue(), 2.0);
    EXPECT_EQ (offset.getValue(), -3.0);

    // ... and show the new ones once the instrument is asked.
    tool->session().queryParameters();
    // The fallback 0 differs from both 7 and 15, so a setting that was never reported cannot end
    // the wait.
    ASSERT_TRUE (pumpUntil ([&] { return tool->session().model().reportedOr (Setting::pressureResolution, 0) == 7; }));
    ASSERT_TRUE (pumpUntil ([&] { return tool->session().model().reportedOr (Setting::blackKeyOffset, 0) == 15; }));
    // The reports change the model first; the sliders follow only at the next refresh.
    waitForRefresh();
    EXPECT_EQ (resolution.getValue(), 7.0);
    EXPECT_EQ (offset.getValue(), 15.0);
}

TEST_F (AdvancedParameterDialog, DefaultSendsTheFactoryValuesEvenWhenTheyAreShown)
{
    struct Case
    {
        juce::Button* plusButton;
        Hex bytes;
        Lines lines;
    };

    // These are the values the sliders already show. A JUCE slider set to its current value
    // notifies nobody, so the test would fail if Default relied on a change to send them.
    const Case cases[] = {
        { &controls().pressureParametersButton,
          { "F00934024030790D0004000000F7", "F00934024030790E007A000000F7" },
          { "After Touch Pressure Resolution: 2", "After Touch Pressure Sharp Offset: -3" } },
        { &controls().velocityCurveButton, { "F009001D010C0C0C0CF7" }, { "Velocity Curve: 12" } },
    };

    for (const auto& c : cases)
    {
        auto* window = openFrom (*c.plusButton);
        ASSERT_NE (window, nullptr);

        // Called directly and not through triggerClick, whose click would arrive later through the
        // message loop.
        const auto record =
            recordAction (*this, [&] { window->getContent().buttonClicked (&window->getContent().defaultButton); });
        EXPECT_EQ (hexOf (record.sent), c.bytes);
        EXPECT_EQ (linesOf (record.outLines), c.lines);

        // The dialog must be gone before the next case, since openFrom stops waiting at any open
        // dialog and would return this one.
        window->closeButtonPressed();
        pumpMessages (30);
        // Lets remaining traffic finish, so that none of it lands in the next recording.
        waitForQuiet();
    }
}
