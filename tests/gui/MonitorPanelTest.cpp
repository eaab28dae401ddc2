/*
 * Drives the monitor panel of a running tool on FakePorts and checks its filter toggles, its two
 * logs, its mouse handling and its layout. Each test starts with a fresh tool, finds buttons by
 * name and compares them with the session's filters or with the log text. One table of toggles
 * serves both filter tests. Clicks arrive through the message queue, so messages are pumped
 * between an action and its check.
 */
#include "PanelTestSupport.h"

namespace
{
struct MonitorPanel : ::testing::Test
{
    FakePorts noPorts;
    // Built from noPorts, so it must stay declared after it.
    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (noPorts);

    void TearDown() override { tool = nullptr; }

    const MonitorFilters& filters() { return tool->content().getSession().getMonitorFilters(); }
    Monitor& monitor() { return tool->monitor(); }
    juce::TextButton& toggle (const char* name) { return *monitor().findButton (name); }
};

struct ToggleFlag
{
    const char* name;
    // A pointer to member, so one loop can read a different filter for each row with
    // filters().*t.flag.
    uint8_t MonitorFilters::*flag;
    // The state of the button, not of the flag: "Sust" has false here while its flag starts at 1.
    bool startsOn;
};

const ToggleFlag toggleFlags[] = {
    { "NtOn", &MonitorFilters::showNoteOn, true },   { "Noff", &MonitorFilters::showNoteOff, true },
    { "Rply", &MonitorFilters::showReplies, false }, { "P_on", &MonitorFilters::showPressure, true },
    { "Sysx", &MonitorFilters::showSysex, false },   { "Time", &MonitorFilters::showTime, false },
    { "Sust", &MonitorFilters::showSustain, false }, { "Cont", &MonitorFilters::showControllers, true }
};
} // namespace

TEST_F (MonitorPanel, StartsWithSustainsShownWhileItsToggleIsOff)
{
    for (const auto& t : toggleFlags)
    {
        SCOPED_TRACE (t.name);
        ASSERT_NE (monitor().findButton (t.name), nullptr);
        EXPECT_EQ (toggle (t.name).getToggleState(), t.startsOn);

        // Every flag matches its toggle except the sustain one.
        const uint8_t expectedFlag = std::string (t.name) == "Sust" ? 1 : (t.startsOn ? 1 : 0);
        EXPECT_EQ (filters().*t.flag, expectedFlag);
    }
}

TEST_F (MonitorPanel, EachToggleWritesItsFlag)
{
    for (const auto& t : toggleFlags)
    {
        SCOPED_TRACE (t.name);
        auto& button = toggle (t.name);

        // Two clicks test both directions and return the toggle to its starting state. "Sust"
        // starts off, so its flag is 1 after the first click and 0 after the second.
        for (int click = 0; click < 2; ++click)
        {
            const bool wasOn = button.getToggleState();
            button.triggerClick();
            // triggerClick() only posts the click; the toggle changes once the message loop has
            // run.
            pumpMessages (20);
            ASSERT_NE (button.getToggleState(), wasOn);
            EXPECT_EQ (filters().*t.flag, button.getToggleState() ? 1 : 0);
        }
    }

    // Switched on and off again, the sustain filter now follows its toggle.
    EXPECT_EQ (filters().showSustain, 0);
}

TEST_F (MonitorPanel, ClearEmptiesBothLogsAndNewLinesStartAtTheTop)
{
    // Both logs need text first, or the checks for emptiness would prove nothing.
    ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().isNotEmpty() && tool->outLog().isNotEmpty(); }));

    toggle ("ClrMidiMonitor").triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (tool->inLog().isEmpty());
    EXPECT_TRUE (tool->outLog().isEmpty());

    tool->content().postOutActivityLine ("after clear");
    pumpMessages (20);
    EXPECT_EQ (tool->outLog(), "after clear\n");
}

TEST_F (MonitorPanel, OnlyTheInLogTakesTyping)
{
    pumpMessages (50);
    const auto inBefore = tool->inLog();
    const auto outBefore = tool->outLog();

    // Typed characters go in at the caret, so it has to be at the end for "xy" to follow the
    // earlier text.
    monitor().inLog.moveCaretToEnd();

    for (auto* log : std::initializer_list<juce::Component*> { &monitor().inLog, &monitor().outLog })
    {
        log->keyPressed (juce::KeyPress ('x', 0, 'x'));
        log->keyPressed (juce::KeyPress ('y', 0, 'y'));
    }

    EXPECT_EQ (tool->inLog(), inBefore + "xy");
    EXPECT_EQ (tool->outLog(), outBefore);
    EXPECT_FALSE (monitor().inLog.isReadOnly());
}

TEST_F (MonitorPanel, PressesOnTheBackgroundReachTheWindow)
{
    auto* window = tool->content().getMonitorWindow();
    ASSERT_NE (window, nullptr);
    tool->content().toggleMonitorWindow();
    ASSERT_TRUE (window->isVisible());
    auto& panel = monitor();
    // Takes a point in panel coordinates and returns the innermost component of the window that
    // accepts it. Getting the window itself means that neither the panel nor a child took the
    // press.
    auto atPanelPoint = [&] (int x, int y)
    { return window->getComponentAt (window->getLocalPoint (&panel, juce::Point<int> (x, y))); };

    EXPECT_EQ (atPanelPoint (20, 20), window);                                           // empty corner
    EXPECT_EQ (atPanelPoint (60, 45), window);                                           // "Display Messages" caption
    EXPECT_EQ (atPanelPoint (panel.getWidth() / 2 - 5, panel.getHeight() - 20), window); // under "Clear"

    auto* noteOn = &toggle ("NtOn");
    EXPECT_EQ (atPanelPoint (noteOn->getX() + 5, noteOn->getY() + 5), noteOn);
    auto* clear = &toggle ("ClrMidiMonitor");
    EXPECT_EQ (atPanelPoint (clear->getX() + 3, clear->getY() + 3), clear);

    auto* hitIn = atPanelPoint (panel.inLog.getX() + 10, panel.inLog.getY() + 10);
    // A text editor has child components of its own, so a hit on one of them counts as well.
    EXPECT_TRUE (hitIn == &panel.inLog || panel.inLog.isParentOf (hitIn));
    auto* hitOut = atPanelPoint (panel.outLog.getRight() - 30, panel.outLog.getY() + 10);
    EXPECT_TRUE (hitOut == &panel.outLog || panel.outLog.isParentOf (hitOut));
}

TEST_F (MonitorPanel, ClearSitsUnderTheBoundaryBetweenTheLogs)
{
    auto& panel = monitor();
    const auto& clear = toggle ("ClrMidiMonitor");
    // The middle of the gap between the logs: edges at 300 and 310 would give 305.
    const int boundary = (panel.inLog.getRight() + panel.outLog.getX()) / 2;

    EXPECT_EQ (clear.getBounds().getCentreX(), boundary);
    EXPECT_FALSE (clear.getBounds().intersects (panel.inLog.getBounds()));
    EXPECT_FALSE (clear.getBounds().intersects (panel.outLog.getBounds()));
    EXPECT_EQ (panel.inLog.getWidth(), panel.outLog.getWidth());
    EXPECT_EQ (tool->content().getMonitorWindow()->getName(), "Monitor View");
}
