/*
 * Drives the SETUP panel by clicking its buttons, answering the windows they open and comparing
 * the messages the tool has sent since a remembered position. The usual course is to note the size
 * of ports.sent, click, answer by key or button, and then read the new messages, the log and the
 * controls. Other tests check the layout directly and measure the separator lines in a rendered
 * image.
 */
#include "PanelTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

struct SetupPanel : SettledTool
{
    /** Clicks a SETUP button and waits for the window it asks with. */
    juce::AlertWindow* clickAndWaitForQuestion (const juce::String& buttonName)
    {
        // Null means either that the button does not exist or that no window opened in time;
        // callers assert on the result before answering.
        auto* button = setupPanel().findButton (buttonName);

        if (button == nullptr)
            return nullptr;

        button->triggerClick();
        pumpUntil ([&] { return setupPanel().getOpenAlertWindow() != nullptr; });
        return setupPanel().getOpenAlertWindow();
    }

    // Returns nothing because ASSERT_TRUE can only be used in a void function. The short pumping
    // after the window has closed lets the work that the answer set off run before the caller
    // looks at the results.
    void answer (juce::AlertWindow& window, const juce::KeyPress& key)
    {
        pressKey (window, key);
        ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
        pumpMessages (30);
    }

    // Takes a position in ports.sent that was noted earlier and copies the bytes of everything
    // after it, dropping the times. An index equal to the current size gives an empty result.
    std::vector<std::vector<uint8_t>> sentSince (size_t index) const
    {
        std::vector<std::vector<uint8_t>> result;

        for (auto i = index; i < ports.sent.size(); ++i)
            result.push_back (ports.sent[i].bytes);

        return result;
    }
};

const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
} // namespace

TEST_F (SetupPanel, LayoutHidesTheKeyboardSetupRowAndMarksEveryButtonGeneric)
{
    struct Row
    {
        const char* name;
        int x, y;
        bool visible;
    };
    // The hidden keySetup button at y 155 is 20 high and reaches down to 175, so it overlaps
    // factoryReset, which starts at 165 in the same column. Showing it would put one button over
    // the other.
    const Row rows[] = { { "GetSWStat", 40, 85, true },      { "GetBrdStat", 346, 85, true },
                         { "midiFwUpdate", 346, 125, true }, { "quillonFwUpdate", 346, 165, true },
                         { "keyCalib", 695, 85, true },      { "sustCalib", 695, 125, true },
                         { "keySetup", 695, 155, false },    { "factoryReset", 695, 165, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* button = setupPanel().findButton (row.name);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (row.x, row.y, 40, 20));
        EXPECT_EQ (button->isVisible(), row.visible);
        EXPECT_TRUE ((bool) button->getProperties()["generic"]);
        EXPECT_TRUE (button->getButtonText().isEmpty());
    }

    // The count is checked after the loop because the loop alone would also pass with no hidden
    // label at all.
    int hiddenCaptions = 0;

    for (auto* child : setupPanel().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (! label->isVisible())
            {
                ++hiddenCaptions;
                EXPECT_EQ (label->getText(), "Keyboard Setup");
            }

    EXPECT_EQ (hiddenCaptions, 1);
}

TEST_F (SetupPanel, FactoryRestoreActsOnlyOnYes)
{
    showSetup();
    // A value other than 1 makes the later reset visible, and dontSendNotification keeps the box's
    // handler from running and adding messages of its own.
    controls().midiResolutionBox.setSelectedId (3, juce::dontSendNotification);

    // Escape is "No": nothing goes out.
    auto before = ports.sent.size();
    auto* question = clickAndWaitForQuestion ("factoryReset");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Factory Restore");
    EXPECT_EQ (question->getWidth(), 350);
    EXPECT_EQ (question->getHeight(), 180);
    EXPECT_NE (alertButton (*question, "Yes"), nullptr);
    EXPECT_NE (alertButton (*question, "No"), nullptr);
    answer (*question, escapeKey);
    EXPECT_TRUE (sentSince (before).empty());
    EXPECT_FALSE (tool->outLog().contains ("Factory Restore"));
    EXPECT_EQ (controls().midiResolutionBox.getSelectedId(), 3);

    // Return is "Yes": the restore, then the three queries of what it changed.
    before = ports.sent.size();
    question = clickAndWaitForQuestion ("factoryReset");
    ASSERT_NE (question, nullptr);
    answer (*question, returnKey);

    const auto sent = hexOf (sentSince (before));
    // Guards the iterator arithmetic below, which would run past the end of a shorter list. More
    // than four messages are accepted; only the first four and their order are fixed.
    ASSERT_GE (sent.size(), 4u);
    EXPECT_EQ (Lines (sent.begin(), sent.begin() + 4),
               (Lines { "F0090052F7", "F009002C0000000000F7", "F009002D0000000000F7", "F009002E0000000000F7" }));
    EXPECT_TRUE (tool->outLog().contains ("Factory Restore\n"));
    EXPECT_EQ (controls().midiResolutionBox.getSelectedId(), 1);
}

TEST_F (SetupPanel, FactoryRestoreWithoutTheInputSendsOnlyTheCommandAndStillResetsTheResolution)
{
    showSetup();
    controls().midiResolutionBox.setSelectedId (2, juce::dontSendNotification);
    // Makes the session believe that its input is missing, while the output still works.
    InstrumentSessionTestPeer::setInputFound (content().getSession(), 0);

    const auto before = ports.sent.size();
    auto* question = clickAndWaitForQuestion ("factoryReset");
    ASSERT_NE (question, nullptr);
    alertButton (*question, "Yes")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
    // Let everything settle while the input still counts as missing; restoring the flag earlier
    // could let queries through that this test expects to be held back.
    waitForQuiet();
    InstrumentSessionTestPeer::setInputFound (content().getSession(), 1);

    // Compared as a whole list, so a single query after the restore command would fail here,
    // unlike in the test above.
    EXPECT_EQ (hexOf (sentSince (before)), (Lines { "F0090052F7" }));
    EXPECT_EQ (controls().midiResolutionBox.getSelectedId(), 1);
    EXPECT_EQ (controls().midiResolutionBox.getText(), "Current");
}

TEST_F (SetupPanel, FirmwareUpdateConfirmationsActOnlyOnYes)
{
    showSetup();
    juce::StringArray opened;
    // Records the address instead of opening a browser. The argument false leaves out any query
    // parameters.
    setupPanel().openWebPage = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    auto* question = clickAndWaitForQuestion ("quillonFwUpdate");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Quillon Firmware Update");
    answer (*question, escapeKey);
    EXPECT_TRUE (opened.isEmpty());

    question = clickAndWaitForQuestion ("quillonFwUpdate");
    ASSERT_NE (question, nullptr);
    answer (*question, returnKey);
    // The list was empty after Escape, so exactly one entry shows that Return opened the page
    // once.
    EXPECT_EQ (opened, juce::StringArray (QUILLON_FIRMWARE_UPDATER_URL));

    // The MIDI firmware update asks too; "No" leaves the panel as it was.
    const auto before = ports.sent.size();
    question = clickAndWaitForQuestion ("midiFwUpdate");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "MIDI Firmware Update");
    // Answers by button where the first window was answered by key, so both ways of saying no are
    // covered.
    alertButton (*question, "No")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
    EXPECT_TRUE (sentSince (before).empty());
    EXPECT_TRUE (setupPanel().findButton ("midiFwUpdate")->isEnabled());
}

TEST_F (SetupPanel, VersionWindowClosesWithEscape)
{
    showSetup();
    auto* window = clickAndWaitForQuestion ("GetSWStat");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Current Version");
    EXPECT_EQ (window->getNumButtons(), 1);
    EXPECT_NE (alertButton (*window, "OK"), nullptr);
    answer (*window, escapeKey);
}

TEST_F (SetupPanel, SeparatorsFollowTheKeyboard)
{
    // Renders the panel anew on each call and returns the last bright pixel row in column x, or -1
    // if the line is already dark at its top, y 63.
    auto bottomOfSeparator = [&] (int x)
    {
        const auto image = setupPanel().createComponentSnapshot (setupPanel().getLocalBounds());
        int lastGrey = -1;

        // Down the line from its top until the dark background shows.
        for (int y = 63; y < image.getHeight() && image.getPixelAt (x, y).getBrightness() > 0.4f; ++y)
            lastGrey = y;

        return lastGrey;
    };

    // A fixed size makes the expected positions computable, whatever size the window gave the
    // panel.
    setupPanel().setBounds (0, 0, 1004, 423);
    // 0.35 of 1004 is 351.4, so b is 351 and a is 652 after truncation; the two separators are
    // sampled at x 652 and x 301.
    const int b = (int) (0.35f * 1004.0f);
    const int a = (int) (1004.0f - 0.35f * 1004.0f);

    setupPanel().setKeyboardShown (true);
    // With the keyboard shown the line should end near y 293, and without it near 383. The
    // tolerance of 2 allows for rounding and soft line ends.
    EXPECT_NEAR (bottomOfSeparator (a), 423 - 130, 2);
    EXPECT_NEAR (bottomOfSeparator (a - b), 423 - 130, 2);

    setupPanel().setKeyboardShown (false);
    EXPECT_NEAR (bottomOfSeparator (a), 423 - 40, 2);
    setupPanel().setKeyboardShown (true);
}
