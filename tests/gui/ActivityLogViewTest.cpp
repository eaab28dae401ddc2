/*
 * Tests the OUT log from the inside out: first the LogText store, then an ActivityLogView on its
 * own, then the view inside the running tool. LogText cases feed text in pieces and check the
 * joined text, its lines and the offsets where they start. View tests append lines and dots and
 * check scrolling, wrapping and selection at a fixed size. The last fixture posts long logs
 * through the tool, compares pictures of the rows drawn, and sends mouse events through the
 * window's peer. Posted lines and button clicks need the message loop, so those tests pump it
 * before they look.
 */
#include "PanelTestSupport.h"
#include "PixelProbe.h"

#include "monitor/ActivityLogView.h"

namespace
{
// One log built from pieces. The lines are listed without their "\n", and text that ends in "\n"
// has one more, empty line after it, so even an empty log has one line.
struct LogTextCase
{
    // Where the pieces are split matters: "\r\n" becomes "\n" only when both characters come in
    // the same append.
    std::vector<const char*> appends;
    const char* text;
    std::vector<const char*> lines;
};

// As an example, "x\r\ny\r\n" is stored as "x\ny\n" and gives the three lines "x", "y" and "".
const LogTextCase logTextCases[] = {
    { {}, "", { "" } },
    { { "a\n", "b" }, "a\nb", { "a", "b" } },
    { { "x\r\ny\r\n" }, "x\ny\n", { "x", "y", "" } },
    { { "dots", ".", ".", "\n" }, "dots..\n", { "dots..", "" } },
    // A "\r" ending one append and a "\n" starting the next stay apart.
    { { "a\r", "\nb" }, "a\r\nb", { "a\r", "b" } },
    { { "\xc3\xa9gal \xe2\x9c\x93\n\n" }, "\xc3\xa9gal \xe2\x9c\x93\n\n", { "\xc3\xa9gal \xe2\x9c\x93", "", "" } },
};

/** A log view on its own, at the OUT log's size in the monitor window. */
struct LogView : ::testing::Test
{
    ActivityLogView view { "log.txt" };

    // Wrapping depends on the width and scrolling on the height, so both are fixed. The 200 or 300
    // lines some tests append are far more than fit in 195 pixels.
    void SetUp() override { view.setBounds (0, 0, 270, 195); }

    void appendNumberedLines (int count, const juce::String& prefix = "line ")
    {
        for (int i = 0; i < count; ++i)
            view.appendLine (prefix + juce::String (i));
    }
};

struct Step
{
    // True sends the text to appendLine, which adds "\n" after it but none before it. False sends
    // it to appendText, which adds nothing.
    bool endsLine;
    const char* text;
};

struct AppendCase
{
    std::vector<Step> steps;
    const char* expected;
};

// The expected text is the steps joined, with "\n" after each one that ends a line. Two empty
// lines therefore give "\n\n", and a "\r\n" inside a step comes out as "\n".
const AppendCase appendCases[] = {
    { { { true, "Get Board Size" }, { true, "Querying Parameters..." } }, "Get Board Size\nQuerying Parameters...\n" },
    // Progress dots stay on one line; the next text ends that line.
    { { { true, "Uploading" }, { false, "." }, { false, "." }, { true, "done" } }, "Uploading\n..done\n" },
    { { { false, "." }, { false, "." }, { true, "x" } }, "..x\n" },
    { { { true, "two\r\nlines" } }, "two\nlines\n" },
    { { { true, "Temp\xc3\xa9rament \xc3\xa9gal \xe2\x9c\x93" } }, "Temp\xc3\xa9rament \xc3\xa9gal \xe2\x9c\x93\n" },
    { { { true, "" }, { true, "" } }, "\n\n" },
};

/** Red clearly above green and blue: the OUT log's dark red text. */
bool isTextRed (juce::Colour c)
{
    // The margin of 40 leaves out greys, white and the palest edge pixels: (139, 0, 0) passes,
    // (220, 170, 170) just passes since 220 > 210, and (230, 200, 200) does not. The sums are done
    // in int, so a bright channel plus 40 cannot wrap round.
    return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40;
}
} // namespace

TEST (LogText, KeepsEachLineAndWhereItStarts)
{
    for (const auto& c : logTextCases)
    {
        SCOPED_TRACE (c.text);
        LogText log;

        for (const auto* piece : c.appends)
            log.append (piece);

        EXPECT_EQ (log.getText(), c.text);
        // Stops the test on a mismatch, because the loop below indexes both lists up to this size.
        ASSERT_EQ (log.getNumLines(), c.lines.size());

        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            EXPECT_EQ (log.getLine (i), c.lines[i]);
            EXPECT_EQ (log.getLineContaining (log.getLineStart (i)), i);
        }

        EXPECT_EQ (log.getLineContaining (log.getText().size()), c.lines.size() - 1);
    }
}

TEST (LogText, AnAppendReportsTheFirstLineItChanged)
{
    LogText log;
    EXPECT_EQ (log.append ("one\ntwo"), 0u);
    EXPECT_EQ (log.append ("..\n"), 1u); // continues "two"
    EXPECT_EQ (log.append ("three\n"), 2u);
    log.clear();
    EXPECT_EQ (log.getText(), "");
    EXPECT_EQ (log.getNumLines(), 1u);
    EXPECT_EQ (log.append ("again"), 0u);
}

TEST_F (LogView, AppendingLinesAndDotsGivesExactlyTheText)
{
    for (const auto& c : appendCases)
    {
        SCOPED_TRACE (c.expected);
        // One view serves all the cases, so each starts by emptying it.
        view.clear();

        for (const auto& step : c.steps)
        {
            // The literals hold UTF-8 bytes, and CharPointer_UTF8 says so; JUCE expects a plain
            // char pointer to be ASCII.
            const auto text = juce::String (juce::CharPointer_UTF8 (step.text));

            if (step.endsLine)
                view.appendLine (text);
            else
                view.appendText (text);
        }

        EXPECT_EQ (view.getText(), juce::String (juce::CharPointer_UTF8 (c.expected)));
    }
}

TEST_F (LogView, ClearEmptiesTheLogAndNewLinesStartAtTheTop)
{
    appendNumberedLines (300);
    ASSERT_GT (view.getScrollPosition(), 0.0);
    const auto bytesWhenFull = view.getBytesReserved();

    view.clear();
    EXPECT_TRUE (view.isEmpty());
    EXPECT_EQ (view.getText(), "");
    EXPECT_EQ (view.getScrollPosition(), 0.0);
    // Clearing has to give memory back, not just set the sizes to zero.
    EXPECT_LT (view.getBytesReserved(), bytesWhenFull);

    view.appendLine ("after clear");
    EXPECT_EQ (view.getText(), "after clear\n");
    EXPECT_EQ (view.getScrollPosition(), 0.0);
}

TEST_F (LogView, FollowsTheEndOnlyWhileScrolledToTheEnd)
{
    appendNumberedLines (200);
    EXPECT_TRUE (view.isScrolledToEnd());
    const auto endOf200 = view.getScrollPosition();
    EXPECT_GT (endOf200, 0.0);

    // Scrolled up, new lines leave the view where it is.
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    const auto scrolledUp = view.getScrollPosition();
    EXPECT_LT (scrolledUp, endOf200);
    view.appendLine ("more");
    view.appendText (".");
    // The position must not be touched at all, so an exact comparison of doubles is right here.
    EXPECT_EQ (view.getScrollPosition(), scrolledUp);
    EXPECT_FALSE (view.isScrolledToEnd());

    // Back at the end, it follows again.
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (view.isScrolledToEnd());
    const auto atEnd = view.getScrollPosition();
    view.appendLine ("newest");
    EXPECT_TRUE (view.isScrolledToEnd());
    // Still being at the end is not enough: the end itself moves down by the new line, and the
    // view has to move with it.
    EXPECT_GT (view.getScrollPosition(), atEnd);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (view.getScrollPosition(), 0.0);
}

TEST_F (LogView, LongLinesWrapIntoRowsInsteadOfRunningOutOfSight)
{
    // One line, so any scrolling comes from its wrapped rows.
    for (const auto& line :
         { juce::String::repeatedString ("Querying Parameters ", 60), juce::String::repeatedString ("x", 600) })
    {
        // The first text has 1200 characters with spaces to break at. The second is 600 letters
        // with none, so it can only wrap inside the word.
        view.clear();
        view.appendLine (line);
        EXPECT_GT (view.getScrollPosition(), 0.0) << line.substring (0, 20);
        // Wrapping is for display only and puts no line ends into the text.
        EXPECT_EQ (view.getText(), line + "\n");
    }
}

TEST_F (LogView, SelectionCountsCharactersAsTheEditorDoes)
{
    view.appendLine (juce::CharPointer_UTF8 ("Temp\xc3\xa9rament \xc3\xa9gal \xe2\x9c\x93"));
    view.appendLine ("Low Zone: C0 to B2");

    // Builds a new menu on each call, so the enabled state reflects the selection at that moment.
    // An id that is not found gives a default Item, which counts as enabled, so the first check
    // below would also fail if Copy were absent.
    auto menuItem = [this] (int id)
    {
        juce::PopupMenu menu;
        view.addPopupMenuItems (menu, nullptr);

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (item.getItem().itemID == id)
                return item.getItem();

        return juce::PopupMenu::Item();
    };

    EXPECT_FALSE (menuItem (juce::StandardApplicationCommandIDs::copy).isEnabled);

    // Positions count characters, with the end left out. "Tempérament " has 12, and "égal ✓" has 6
    // more, giving 12 to 18. Counted in UTF-8 bytes the same text would be 13 to 22.
    view.setHighlightedRegion ({ 12, 18 });
    EXPECT_EQ (view.getHighlightedText(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9gal \xe2\x9c\x93")));
    EXPECT_EQ (view.getHighlightedRegion(), juce::Range<int> (12, 18));
    EXPECT_TRUE (menuItem (juce::StandardApplicationCommandIDs::copy).isEnabled);

    view.performPopupMenuAction (juce::StandardApplicationCommandIDs::copy);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), view.getHighlightedText());

    // Across the line end.
    view.setHighlightedRegion ({ 15, 22 });
    // Characters 15 to 17 are "l", a space and the tick, 18 is the line end, and 19 to 21 are
    // "Low". The line end counts as one character.
    EXPECT_EQ (view.getHighlightedText(), juce::String (juce::CharPointer_UTF8 ("l \xe2\x9c\x93\nLow")));

    view.performPopupMenuAction (juce::StandardApplicationCommandIDs::selectAll);
    EXPECT_EQ (view.getHighlightedText(), view.getText());
    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), view.getText());

    view.clear();
    // The selected range must go with the text, or it would point past the end of an empty log.
    EXPECT_EQ (view.getHighlightedText(), "");
}

//==============================================================================
namespace
{
/** The tool with its monitor window shown. */
struct LongOutLog : ::testing::Test
{
    FakePorts noPorts;
    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (noPorts);

    void SetUp() override
    {
        // A toggle would hide a window that was already open, so the next line checks which way it
        // went.
        tool->content().toggleMonitorWindow();
        ASSERT_TRUE (window().isVisible());
        pumpMessages (50);
    }

    void TearDown() override
    {
        // The mouse test leaves its menu open, and the menu's target is a component of the tool,
        // so it is closed before the tool goes.
        juce::PopupMenu::dismissAllActiveMenus();
        tool = nullptr;
    }

    juce::DocumentWindow& window() { return *tool->content().getMonitorWindow(); }
    ActivityLogView& outLog() { return tool->monitor().outLog; }

    /** Empties the log and posts lines as the protocol code does. */
    void postLines (int count, const std::function<juce::String (int)>& lineAt)
    {
        // The click is only posted. The loop is pumped before any line is sent, or the clear could
        // run late and remove new lines.
        tool->monitor().findButton ("ClrMidiMonitor")->triggerClick();
        pumpMessages (20);

        for (int i = 0; i < count; ++i)
            tool->content().postOutActivityLine (lineAt (i));

        // Needs a count of at least 1, and a lineAt that returns the same text each time for the
        // same index, since the last line is asked for twice.
        const auto last = lineAt (count - 1) + "\n";
        ASSERT_TRUE (pumpUntil ([&] { return outLog().getText().endsWith (last); }));
        pumpMessages (50);
    }

    /** A point of the OUT log in the window's peer. */
    juce::Point<float> inPeer (juce::Point<int> pointInLog)
    {
        // The window is itself the desktop component, so its local coordinates are the ones its
        // peer takes.
        return window().getLocalPoint (&outLog(), pointInLog).toFloat();
    }
};
} // namespace

TEST_F (LongOutLog, ShowsItsLastLinesAndOnlyThose)
{
    auto status = [] (int i) { return "Status line " + juce::String (i); };
    postLines (2000, status);
    EXPECT_TRUE (outLog().isScrolledToEnd());

    const auto atEnd = PixelProbe::snapshot (outLog());
    PixelProbe::saveScreenshot (window().createComponentSnapshot (window().getLocalBounds()),
                                "monitor-window-long-out-log");

    // The dark red text reaches down to the last rows.
    const auto text = PixelProbe::boundsOf (atEnd, atEnd.getBounds(), isTextRed);
    ASSERT_FALSE (text.isEmpty());
    // Red text has to appear in the bottom 40 pixels; in a log 195 high that means below y = 155.
    EXPECT_GT (text.getBottom(), atEnd.getHeight() - 40);

    // Other earlier lines, the same last ones: the same picture. The same
    // glyph may be drawn hinted once and unhinted another time (the renderer's
    // glyph cache keeps whichever typeface drew it first), which moves a few
    // edge pixels of the digits; a row shown in place of another changes whole
    // digits, and other lines change nearly every text pixel.
    postLines (2000, [&] (int i) { return i < 1900 ? "Earlier " + juce::String (i) : status (i); });
    const auto sameEnd = PixelProbe::snapshot (outLog());
    ASSERT_EQ (sameEnd.getBounds(), atEnd.getBounds());
    const auto textPixels = PixelProbe::count (atEnd, atEnd.getBounds(), isTextRed);
    // Multiplied before dividing, because 3 / 100 alone is 0 in integers: 2000 text pixels allow
    // fewer than 60 unmatched ones.
    EXPECT_LT (PixelProbe::unmatched (atEnd, sameEnd, isTextRed), textPixels * 3 / 100);

    // Its first lines look different.
    outLog().keyPressed (juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0));
    const auto atTop = PixelProbe::snapshot (outLog());
    // The opposite check shows that the comparison does tell different rows apart, which gives the
    // small difference above its meaning.
    EXPECT_GT (PixelProbe::unmatched (atEnd, atTop, isTextRed), textPixels / 2);
}

TEST_F (LongOutLog, TheMouseScrollsSelectsAndOpensTheMenu)
{
    postLines (500, [] (int i) { return "Get Board Size " + juce::String (i); });
    // Events enter at the peer, as those of the window system do, so finding the log under the
    // pointer is tested as well.
    auto* peer = window().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto middle = inPeer (outLog().getLocalBounds().getCentre());
    const auto endPosition = outLog().getScrollPosition();

    // The wheel turned towards the user scrolls back through the log.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, middle, juce::Time::currentTimeMillis(),
                            wheel);
    pumpMessages (20);
    EXPECT_LT (outLog().getScrollPosition(), endPosition);
    EXPECT_FALSE (outLog().isScrolledToEnd());

    // A drag along one row selects part of that line.
    const auto left = inPeer ({ 6, outLog().getHeight() / 2 });
    const auto right = inPeer ({ 60, outLog().getHeight() / 2 });
    const auto button = juce::ModifierKeys::leftButtonModifier;
    auto now = juce::Time::currentTimeMillis();
    // The first event moves the pointer with no button held, so the second counts as a press. Both
    // points share one height, so the drag stays in a row while x goes from 6 to 60, and the empty
    // modifiers at the end release the button.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, left, {}, 0, 0, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, left, button, 0, 0, now + 10);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, right, button, 0, 0, now + 200);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, right, {}, 0, 0, now + 210);
    pumpMessages (20);
    const auto selected = outLog().getHighlightedText();
    EXPECT_TRUE (selected.isNotEmpty());
    // Every line begins with these words, so the test need not know which row was hit. The check
    // for non-empty text above is needed because every string starts with an empty one.
    EXPECT_TRUE (juce::String ("Get Board Size").startsWith (selected)) << selected;
    PixelProbe::saveScreenshot (PixelProbe::snapshot (outLog()), "out-log-selection");

    // A right click opens the log's menu.
    const int before = juce::Desktop::getInstance().getNumComponents();
    // A second later, so that this press cannot be taken as part of a double click with the drag.
    now += 1000;
    const auto rightButton = juce::ModifierKeys::rightButtonModifier;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, middle, rightButton, 0, 0, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, middle, {}, 0, 0, now + 10);
    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
}
