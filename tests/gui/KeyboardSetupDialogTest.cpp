/*
 * Opens the keyboard setup dialog through its launcher button, moves its sliders and compares the
 * bytes sent and the log lines written with fixed texts. open() clicks and waits for the window;
 * release() sets one slider and returns what that added to the port record and the log. Clicks and
 * closings finish in the message loop, so messages are pumped before a result is read.
 */
#include "PanelTestSupport.h"

#include "dialogs/KeyboardSetup.h"
#include "protocol/MessageCatalogue.h"

namespace
{
using Lines = std::vector<std::string>;
using Hex = std::vector<std::string>;

struct KeyboardSetupDialog : SettledTool
{
    juce::Button& launcher() { return *setupPanel().findButton ("keySetup"); }

    // Gives null when the window does not appear and also when it is of another class, so callers
    // assert on the result before using it.
    KeyboardSetupWindow* open()
    {
        launcher().triggerClick();
        // triggerClick() posts the click instead of running it, so the window cannot exist until
        // messages have been pumped.
        pumpUntil ([&] { return setupPanel().getKeyboardSetupWindow() != nullptr; });
        return dynamic_cast<KeyboardSetupWindow*> (setupPanel().getKeyboardSetupWindow());
    }

    /** What a slider released at value sends and logs, including the second
        round a clamped slider causes. */
    ActionRecord release (juce::Slider& slider, double value)
    {
        // The port record and the log run on through a test; these two marks cut off whatever came
        // before this release.
        const auto sentBefore = ports.sent.size();
        const auto outBefore = tool->outLog().length();

        slider.setValue (value, juce::sendNotificationSync);
        pumpMessages (80);

        ActionRecord record;

        for (auto i = sentBefore; i < ports.sent.size(); ++i)
            record.sent.push_back (ports.sent[i].bytes);

        record.outLines = juce::StringArray::fromLines (tool->outLog().substring (outBefore));
        // fromLines() gives an empty entry after a final line break. The false keeps lines made of
        // blanks and drops just the truly empty ones.
        record.outLines.removeEmptyStrings (false);
        return record;
    }
};
} // namespace

TEST_F (KeyboardSetupDialog, HiddenLauncherOpensItAndEveryCloseReenablesTheLauncher)
{
    const int desktopWindowsBefore = juce::Desktop::getInstance().getNumComponents();

    for (const bool byCancel : { true, false })
    {
        SCOPED_TRACE (byCancel ? "Cancel" : "window manager");
        auto* window = open();
        ASSERT_NE (window, nullptr);

        EXPECT_FALSE (launcher().isEnabled());
        EXPECT_FALSE (window->isCurrentlyModal());
        EXPECT_EQ (window->getTitleBarHeight(), 0);
        EXPECT_EQ (window->getWidth(), 830);
        EXPECT_EQ (window->getHeight(), 500);

        // A second click on the disabled launcher opens nothing more.
        launcher().triggerClick();
        pumpMessages (30);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore + 1);

        auto& content = window->getContent();
        // getComponentAt() takes window coordinates, while the points below are the content's. The
        // answer is the window itself where neither the content nor a child takes the mouse.
        const auto at = [&] (int x, int y)
        { return window->getComponentAt (window->getLocalPoint (&content, juce::Point<int> (x, y))); };
        EXPECT_EQ (at (440, 60), window);  // between the columns
        EXPECT_EQ (at (100, 350), window); // the text is no control
        EXPECT_EQ (at (330, 455), &content.cancelButton);
        EXPECT_TRUE (content.stepNumberSlider.isParentOf (at (650, 350)) || at (650, 350) == &content.stepNumberSlider);
        EXPECT_NE (dynamic_cast<juce::VardelCustomTextEditor*> (&content.infoText.getLookAndFeel()), nullptr)
            << "the info text scrolls with the tool's scroll bar";

        if (byCancel)
        {
            pumpMessages (100);
            saveSnapshot (*window, "keyboard-setup");
        }

        // The content reference dangles once the window is deleted; this pointer turns null
        // instead, so the deletion can be checked.
        juce::Component::SafePointer<juce::Component> contentWatch (&content);

        if (byCancel)
            content.cancelButton.triggerClick();
        else
            window->userTriedToCloseWindow();

        ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getKeyboardSetupWindow() == nullptr; }));
        EXPECT_EQ (contentWatch, nullptr);
        EXPECT_TRUE (launcher().isEnabled());
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore);
    }
}

TEST_F (KeyboardSetupDialog, ClampedSlidersSendOnlyWhatTheInstrumentTakes)
{
    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& content = window->getContent();

    // Dragged to 5 %: sent as 10 %, logged as 5 then 10, the slider back at 10.
    auto record = release (content.noteOnPositionSlider, 5.0);
    // The 5 is raised to 10 before the first message, and moving the slider back to 10 causes the
    // second. Both messages are therefore equal, while the log shows the two slider values.
    EXPECT_EQ (hexOf (record.sent), (Hex { "F0093400402041450619190000F7", "F0093400402041450619190000F7" }));
    EXPECT_EQ (linesOf (record.outLines), (Lines { "Note On Pos:5%", "Note On Pos:10%" }));
    EXPECT_EQ (content.noteOnPositionSlider.getValue(), 10.0);

    // 16 goes out as 15.9 once; the slider stays at 16.
    record = release (content.hardLevelSlider, 16.0);
    EXPECT_EQ (hexOf (record.sent), Hex { "F009340040204143087E666600F7" });
    // 4268123648 is 0xFE666600, the float 15.9 times 2^28. With 16 the product would be 2^32, one
    // more than 32 bits can hold.
    EXPECT_EQ (linesOf (record.outLines), Lines { "Hard Level:4268123648" });
    EXPECT_EQ (content.hardLevelSlider.getValue(), 16.0);

    // The limits only write a line.
    record = release (content.channelPressureMaxSlider, 90.0);
    EXPECT_TRUE (record.sent.empty());
    EXPECT_EQ (linesOf (record.outLines), Lines { "Channel AP Max:90" });
}

// The step number is sent as steps << 25 and read back as value / 655.3: the
// instrument reports it in the scale the tool reads, so the dialog opened
// again shows what was set.
TEST_F (KeyboardSetupDialog, StepNumberSetReadsBackAsTheSameNumber)
{
    auto* window = open();
    ASSERT_NE (window, nullptr);

    const auto record = release (window->getContent().stepNumberSlider, 20.0);
    // 20 << 25 is 0x28000000, the four bytes before the closing F7.
    EXPECT_EQ (hexOf (record.sent), Hex { "F00934004020412F0028000000F7" });
    EXPECT_EQ (linesOf (record.outLines), Lines { "Step Number:20" });
    waitForQuiet();
    EXPECT_EQ (settingsAfterEverythingSent().stepNumber, 20u << 25);

    window->getContent().cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getKeyboardSetupWindow() == nullptr; }));

    InstrumentSessionTestPeer::sendUmpPacket (tool->session(), parameterQueryPacket (PARAM_STEP_NUMBER));
    // The fallback is 0, so the wait cannot succeed before a value has been reported.
    ASSERT_TRUE (pumpUntil ([&] { return tool->session().model().reportedOr (Setting::stepNumber, 0) > 1.0f; }));
    EXPECT_NEAR (tool->session().model().reportedOr (Setting::stepNumber, 0), 20.0f, 0.001f);

    window = open();
    ASSERT_NE (window, nullptr);
    // Compared exactly, although the reported value is only near 20: the slider has to land on the
    // whole number.
    EXPECT_EQ (window->getContent().stepNumberSlider.getValue(), 20.0);
}

// Closing the tool with both dialogs open deletes them with their panels.
TEST_F (KeyboardSetupDialog, ToolShutDownDeletesOpenDialogs)
{
    juce::Component::SafePointer<juce::Component> keyboardSetup (open());
    controls().pressureParametersButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return controls().getAdvancedParameterWindow() != nullptr; }));
    juce::Component::SafePointer<juce::Component> advanced (controls().getAdvancedParameterWindow());
    // Both dialogs must be known to exist before the tool goes, or the null checks at the end
    // would pass without proving a deletion.
    ASSERT_NE (keyboardSetup, nullptr);

    tool = nullptr;

    EXPECT_EQ (keyboardSetup, nullptr);
    EXPECT_EQ (advanced, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
