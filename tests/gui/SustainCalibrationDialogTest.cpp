/*
 * Opens the sustain calibration window from the SETUP panel and follows it through Start, the
 * sweep of the pedal and Save or one of the ways to cancel. The simulated instrument answers Start
 * with changing pedal values, which reach the session first and the dialog's meter a little later,
 * so the tests wait for them in that order. What was sent is compared as hex text, and each pass
 * closes its window and lets the traffic settle before the next begins.
 */
#include "PanelTestSupport.h"

#include "dialogs/SustainCalibration.h"

namespace
{
using Hex = std::vector<std::string>;

// The two literals join to F0090023400AF7, the same message as below with mode 10.
const std::string calibrationModeMessage = "F009002340"
                                           "0AF7";

// The mode is the one byte that varies: mode 2 gives F00900234002F7.
std::string pedalModeMessage (int mode)
{
    return hexOf (bytesOf ({ 0xF0, 0x09, 0x00, 0x23, 0x40, mode, 0xF7 }));
}

struct SustainCalibrationDialog : SetupShownTool
{
    juce::Button& launcher() { return *setupPanel().findButton ("sustCalib"); }

    // Null if the window does not open in time; dynamic_cast passes a null pointer through.
    SustainCalibrationWindow* open()
    {
        launcher().triggerClick();
        pumpUntil ([&] { return setupPanel().getSustainCalibrationWindow() != nullptr; });
        return dynamic_cast<SustainCalibrationWindow*> (setupPanel().getSustainCalibrationWindow());
    }

    // Also does the waiting, so a true result means that the panel has let go of its window and
    // pointers to it must no longer be used.
    bool closed()
    {
        return pumpUntil ([&] { return setupPanel().getSustainCalibrationWindow() == nullptr; });
    }
};
} // namespace

// Start puts the pedal into its calibration mode; the meter follows the
// controller 64 values the instrument sweeps through; Save sends the mode
// the CONTROLS panel chose (2, "Sustain Smooth", unless changed).
TEST_F (SustainCalibrationDialog, StartSweepsTheMeterAndSaveSendsTheChosenMode)
{
    struct Case
    {
        const char* name;
        int sustainModeItem; // 0: leave the CONTROLS selector alone
        int expectedMode;
    };

    // The order matters: the first case relies on a selector nobody has touched, and the second
    // changes it for the rest of the test.
    for (const auto& c : { Case { "start-up mode", 0, 2 }, Case { "Sustain On/Off", 1, 1 } })
    {
        SCOPED_TRACE (c.name);

        if (c.sustainModeItem != 0)
        {
            // The synchronous notification runs the selector's handler as a user's choice would.
            // Waiting afterwards keeps its traffic out of the messages recorded for Start and
            // Save.
            controls().sustainModeBox.setSelectedId (c.sustainModeItem, juce::sendNotificationSync);
            waitForQuiet();
        }

        auto* window = open();
        ASSERT_NE (window, nullptr);
        auto& dialog = window->getContent();

        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_EQ (window->getTitleBarHeight(), 0);
        EXPECT_EQ (window->getName(), "Sustain Calibration");
        EXPECT_EQ (window->getWidth(), 400);
        EXPECT_EQ (window->getHeight(), 300);
        EXPECT_FALSE (launcher().isEnabled());
        EXPECT_TRUE (dialog.startButton.isVisible());
        EXPECT_FALSE (dialog.saveButton.isVisible());
        EXPECT_EQ (dialog.messageBox.getText(),
                   "Ensure the sustain pedal is in rest position.\n\nWhen ready, press START.\n");
        EXPECT_FALSE (dialog.meter.isEnabled()) << "a display, not a control";
        // The meter opens at the level the session already knows, not at a fixed zero.
        EXPECT_EQ (dialog.meter.getValue(), (double) session().getSustainLevel());

        // Converts a point in the dialog to window coordinates and asks which component a click
        // there would hit.
        const auto at = [&] (int x, int y)
        { return window->getComponentAt (window->getLocalPoint (&dialog, juce::Point<int> (x, y))); };
        EXPECT_EQ (at (320, 100), window) << "the meter cannot be dragged; the window is";
        EXPECT_EQ (at (120, 255), &dialog.startButton);
        EXPECT_EQ (at (270, 255), &dialog.cancelButton);

        if (c.sustainModeItem == 0)
        {
            pumpMessages (60);
            saveSnapshot (*window, "sustain-calibration-start");
        }

        // triggerClick only posts the click, so the pumping must happen inside the recorded
        // action; otherwise the recording could end before the handler has sent anything.
        auto record = recordAction (*this, [&] { dialog.startButton.triggerClick(), pumpMessages (20); });
        EXPECT_EQ (hexOf (record.sent), Hex { calibrationModeMessage });
        EXPECT_TRUE (record.outLines.contains ("Starting Sustain Calibration..."));
        EXPECT_FALSE (dialog.startButton.isVisible());
        EXPECT_TRUE (dialog.saveButton.isVisible());
        EXPECT_EQ (dialog.messageBox.getText(), "Fully depress the pedal and hold for one second.\n\nThen Press SAVE.");

        // The meter shows what the instrument reports, at most 50 ms late.
        ASSERT_TRUE (pumpUntil ([&] { return session().getSustainLevel() == 127; }, 4000));
        // The session has the value first and the meter catches up, hence the short limit of 200
        // ms here after the long one for the sweep itself.
        ASSERT_TRUE (pumpUntil ([&] { return dialog.meter.getValue() == 127.0; }, 200));

        if (c.sustainModeItem == 0)
            saveSnapshot (*window, "sustain-calibration-pedal-down");

        // Waiting for 0 after 127 proves that the meter also follows the pedal back up, not just
        // to its highest value.
        ASSERT_TRUE (pumpUntil ([&] { return session().getSustainLevel() == 0; }, 4000));
        ASSERT_TRUE (pumpUntil ([&] { return dialog.meter.getValue() == 0.0; }, 200));

        record = recordAction (*this, [&] { dialog.saveButton.triggerClick(), pumpMessages (20); });
        ASSERT_TRUE (closed());
        // Save sends a single message, and its mode byte replaces the calibration mode set by
        // Start.
        EXPECT_EQ (hexOf (record.sent), Hex { pedalModeMessage (c.expectedMode) });
        EXPECT_TRUE (launcher().isEnabled());
        waitForQuiet();
    }
}

// Cancel, before or after Start, and the window manager's close send
// nothing: after Start the pedal stays in its calibration mode.
TEST_F (SustainCalibrationDialog, CancelAndTheWindowManagerSendNothing)
{
    struct Case
    {
        const char* name;
        bool start;
        bool byWindowManager;
    };

    for (const auto& c : { Case { "Cancel", false, false }, Case { "Cancel after Start", true, false },
                           Case { "window manager after Start", true, true } })
    {
        SCOPED_TRACE (c.name);
        auto* window = open();
        ASSERT_NE (window, nullptr);
        auto& dialog = window->getContent();

        if (c.start)
        {
            dialog.startButton.triggerClick();
            // The Save button appears once Start has been handled.
            ASSERT_TRUE (pumpUntil ([&] { return dialog.saveButton.isVisible(); }));
        }

        // Noted after Start, so that the calibration mode message is not counted against the
        // cancel.
        const auto sentBefore = ports.sent.size();

        if (c.byWindowManager)
            window->userTriedToCloseWindow();
        else
            dialog.cancelButton.triggerClick();

        ASSERT_TRUE (closed());
        // Time for a message sent after closing to appear; without it the comparison could pass
        // too early.
        pumpMessages (100);
        EXPECT_EQ (ports.sent.size(), sentBefore);
        EXPECT_TRUE (launcher().isEnabled());
        waitForQuiet();
    }
}

// The meter shows the pedal whatever the monitor shows: with the monitor's
// "Sustains" and "Controllers" filters off it still follows the sweep.
TEST_F (SustainCalibrationDialog, TheMeterFollowsThePedalWithTheMonitorsFiltersOff)
{
    auto* monitor = content().getMonitorWindow()->getMonitor();
    ASSERT_NE (monitor, nullptr);

    // Switched on and off: the sustain filter starts shown whatever its toggle.
    for (auto* name : { "Sust", "Cont" })
    {
        monitor->findButton (name)->setToggleState (true, juce::sendNotificationSync);
        monitor->findButton (name)->setToggleState (false, juce::sendNotificationSync);
    }

    // Preconditions: with either filter still on, the test would pass without showing that the
    // meter is independent of them.
    ASSERT_EQ (session().getMonitorFilters().showSustain, 0);
    ASSERT_EQ (session().getMonitorFilters().showControllers, 0);

    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& dialog = window->getContent();
    dialog.startButton.triggerClick();
    // The limit of 4 seconds covers the instrument's sweep up to 127 as well as the meter's delay.
    EXPECT_TRUE (pumpUntil ([&] { return dialog.meter.getValue() == 127.0; }, 4000)) << "the pedal held down";
    saveSnapshot (*window, "sustain-calibration-filters-off");

    dialog.cancelButton.triggerClick();
    EXPECT_TRUE (closed());
}
