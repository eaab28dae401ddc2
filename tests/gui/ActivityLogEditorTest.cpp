/*
 * Checks what a user can do with the monitor's activity logs from the popup menu: save to a file,
 * copy everything, and get an alert when a write fails. The fixture builds a running tool, posts
 * three lines to the OUT log and waits until they arrive, so the tests start from known text. Menu
 * actions are called on the log directly, while dialogs and alerts are found in the component tree
 * and clicked. Clicks and posted lines take effect through the message loop, so results are waited
 * for with pumpUntil.
 */
#include "PanelTestSupport.h"

#include "monitor/ActivityLogEditor.h"
#include "monitor/ActivityLogView.h"

namespace
{
// Searches depth first: each child is tested before its own descendants, and the first match wins.
// The parent itself is not tested. The pointer still belongs to the component tree, and it is null
// when nothing of that type passes the filter.
template<typename ComponentType>
ComponentType* findChild (juce::Component& parent, std::function<bool (ComponentType&)> matches = nullptr)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child))
            if (matches == nullptr || matches (*c))
                return c;

        if (auto* found = findChild<ComponentType> (*child, matches))
            return found;
    }

    return nullptr;
}

/** The tool with its monitor window shown and lines in the OUT log, one
    with characters outside ASCII. */
struct ActivityLogMenu : ::testing::Test
{
    // Declared before the tool, whose initialiser uses it, because members are initialised in
    // declaration order and destroyed in reverse.
    FakePorts noPorts;
    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (noPorts);
    juce::TemporaryFile folder;

    void SetUp() override
    {
        // TemporaryFile only picks a name here; this call turns that name into a directory for the
        // tests to write in.
        ASSERT_TRUE (folder.getFile().createDirectory());
        tool->content().getMonitorWindow()->setVisible (true);

        for (const auto* line : { "New Velocity Sensitivity: -5", "Low Zone: C0 to B2", "Tempérament égal ✓" })
            tool->content().postOutActivityLine (juce::CharPointer_UTF8 (line));

        ASSERT_TRUE (pumpUntil ([&] { return tool->outLog().contains ("égal"); }));
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its alert open. The alerts are fetched
        // through the tool, so this has to come before the tool is destroyed; deleting null does
        // nothing.
        for (auto* alert : { outLog().getOpenAlertWindow(), inLog().getOpenAlertWindow() })
            delete alert;

        tool = nullptr;
        // TemporaryFile's own clean-up does not empty a directory, so the files inside are removed
        // here.
        folder.getFile().deleteRecursively();
    }

    ActivityLogView& outLog() { return tool->monitor().outLog; }
    ActivityLogEditor& inLog() { return tool->monitor().inLog; }

    // Compares raw bytes rather than loaded text, so a byte order mark or a changed line ending
    // would count as a difference.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        // sizeInBytes counts the terminating null, which a file does not hold: "égal" takes 5
        // bytes in UTF-8, sizeInBytes gives 6, and the block gets 5.
        return { utf8.getAddress(), utf8.sizeInBytes() - 1 };
    }
};
} // namespace

TEST_F (ActivityLogMenu, MenuKeepsTheEditorsItemsAndAddsSaveAsAndCopyAll)
{
    // Generic because the two logs are of different types, ActivityLogEditor and ActivityLogView.
    auto menuTexts = [] (auto& log)
    {
        juce::PopupMenu menu;
        log.addPopupMenuItems (menu, nullptr);

        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (! item.getItem().isSeparator)
                texts.add (item.getItem().text);

        return texts;
    };

    // The editable IN log also has the editor's own Undo and Redo.
    const juce::StringArray expectedIn { "Cut",  "Copy", "Paste",      "Delete",  "Select All",
                                         "Undo", "Redo", "Save As...", "Copy All" };
    const juce::StringArray expectedOut { "Cut", "Copy", "Paste", "Delete", "Select All", "Save As...", "Copy All" };
    EXPECT_EQ (menuTexts (inLog()), expectedIn) << menuTexts (inLog()).joinIntoString (", ");
    EXPECT_EQ (menuTexts (outLog()), expectedOut) << menuTexts (outLog()).joinIntoString (", ");

    // The menu a right click opens, for people to look at.
    juce::PopupMenu menu;
    outLog().addPopupMenuItems (menu, nullptr);
    // The count also serves below as the index of the first window added after it, which is the
    // menu.
    const int before = juce::Desktop::getInstance().getNumComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&outLog()));
    ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
    pumpMessages (100);
    saveSnapshot (*juce::Desktop::getInstance().getComponent (before), "activity-log-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
}

TEST_F (ActivityLogMenu, SaveToWritesExactlyTheLogsTextOverAnEarlierFile)
{
    const auto file = folder.getFile().getChildFile ("out.txt");
    // At least 2400 characters, so a write that did not cut the old file short would leave a tail
    // and fail the byte comparison.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("an earlier, longer file\n", 100)));

    ASSERT_TRUE (outLog().saveTo (file));
    EXPECT_EQ (bytesOf (file), bytesOf (outLog().getText()));
    // The temporary block lives until the end of the full expression, so its pointer stays valid
    // while fromUTF8 reads it.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytesOf (file).getData(), (int) file.getSize())
                     .endsWith (juce::CharPointer_UTF8 ("Tempérament égal ✓\n")));
    EXPECT_EQ (outLog().getOpenAlertWindow(), nullptr);
    // Nothing is left beside it.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (ActivityLogMenu, SaveAsFromTheMenuWritesTheChosenFile)
{
    // JUCE's own dialog is made of components that the test can find and click; a native one would
    // be out of reach. This has to be set before the action opens the chooser.
    outLog().useNativeFileDialog = false;
    outLog().performPopupMenuAction (ActivityLogView::saveAsItemId);
    ASSERT_NE (outLog().getOpenFileChooser(), nullptr);

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            return dialog != nullptr;
        }));
    pumpMessages (200);
    saveSnapshot (*dialog, "activity-log-save-as");

    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The browser resolves the typed name against its root, so these two calls together choose
    // chosen.txt in the test folder.
    browser->setRoot (folder.getFile());
    browser->setFileName ("chosen.txt");
    pumpMessages (50);

    auto* saveButton =
        findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE (saveButton, nullptr);
    // triggerClick only posts the click, so the file appears while the message loop is pumped
    // below.
    saveButton->triggerClick();

    const auto chosen = folder.getFile().getChildFile ("chosen.txt");
    ASSERT_TRUE (pumpUntil ([&] { return chosen.existsAsFile(); }));
    EXPECT_EQ (bytesOf (chosen), bytesOf (outLog().getText()));
    // The file can exist before the log has let go of its chooser, hence a second wait.
    EXPECT_TRUE (pumpUntil ([&] { return outLog().getOpenFileChooser() == nullptr; }));
}

TEST_F (ActivityLogMenu, AWriteThatFailsShowsAnAlert)
{
    // Below a regular file nothing can be created, not even by root.
    const auto regularFile = folder.getFile().getChildFile ("plain");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));

    // The second target lies in /proc, which on Linux is a kernel file system where ordinary files
    // cannot be created.
    for (const auto& target : { regularFile.getChildFile ("log.txt"), juce::File ("/proc/quillon-log.txt") })
    {
        SCOPED_TRACE (target.getFullPathName());
        EXPECT_FALSE (outLog().saveTo (target));
        EXPECT_FALSE (target.existsAsFile());

        auto* alert = outLog().getOpenAlertWindow();
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (alert->isCurrentlyModal());
        EXPECT_TRUE (alert->getDescription().contains (target.getFullPathName()));
        pumpMessages (100);

        // True only for the first target, so one snapshot is written.
        if (target.getParentDirectory() == regularFile)
            saveSnapshot (*alert, "activity-log-save-failed");

        auto* ok = findChild<juce::TextButton> (*alert, [] (juce::TextButton& b) { return b.getButtonText() == "OK"; });
        ASSERT_NE (ok, nullptr);
        // Each alert has to be gone before the next target is tried, or the next pass could find
        // the old one.
        ok->triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return outLog().getOpenAlertWindow() == nullptr; }));
    }
}

TEST_F (ActivityLogMenu, CopyAllPutsTheWholeLogOnTheClipboard)
{
    // Other text is put there first, so a copy that did nothing would fail the check.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    // With three characters selected, Copy All still has to take the whole text.
    outLog().setHighlightedRegion ({ 0, 3 });

    outLog().performPopupMenuAction (ActivityLogView::copyAllItemId);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), outLog().getText());
}

// The OUT log is never cleared, so it must not keep an undo record of each
// line it is given: the undo keys leave its text as it is.
TEST_F (ActivityLogMenu, OutLogKeepsNoUndoHistoryOfItsLines)
{
    const auto text = outLog().getText();

    // Backspace is included because a log that accepted edits would lose a character to it.
    for (const auto& key : { juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
                             juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0),
                             juce::KeyPress (juce::KeyPress::backspaceKey) })
        outLog().keyPressed (key);

    EXPECT_EQ (outLog().getText(), text);
}
