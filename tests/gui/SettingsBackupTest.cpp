// The SETUP panel's "Save Settings..." and "Load Settings...": a backup of
// what the instrument reported, and a loaded file shown as old -> new in
// the tool's alert face, sent only on "Apply" and confirmed by the
// instrument in the OUT log.

#include "PanelTestSupport.h"

#include "session/SettingsFile.h"

namespace
{
struct SettingsBackup : SetupShownTool
{
    // Two files keep the save and the load apart, so a test can prepare the loaded one without
    // touching what the panel wrote.
    juce::TemporaryFile backup { ".json" }, edited { ".json" };

    void SetUp() override
    {
        SetupShownTool::SetUp();
        // The choosers are replaced by hooks that answer at once with a fixed file, so the tests
        // run without a user picking one.
        setupPanel().chooseSaveFile = [this] (auto onChosen) { onChosen (backup.getFile()); };
        setupPanel().chooseLoadFile = [this] (auto onChosen) { onChosen (edited.getFile()); };
    }

    /** Saves through the panel and writes an edited copy to load. */
    void saveAndEdit (const std::vector<std::pair<const char*, juce::var>>& edits)
    {
        setupPanel().findButton ("saveSettings")->triggerClick();
        // The click is handled in the message loop, so the file appears only after some pumping.
        ASSERT_TRUE (pumpUntil ([&] { return backup.getFile().existsAsFile(); }));

        // Editing the panel's own output keeps every setting that is not named in edits at its
        // saved value, so the load should find just the edited ones changed.
        auto json = juce::JSON::parse (backup.getFile());
        ASSERT_TRUE (json["settings"].isObject()) << backup.getFile().loadFileAsString();

        for (const auto& [name, value] : edits)
            json["settings"].getDynamicObject()->setProperty (name, value);

        ASSERT_TRUE (edited.getFile().replaceWithText (juce::JSON::toString (json)));
    }

    // Returns null if no alert opens before the wait runs out, so callers check the result before
    // using it. The same click serves both outcomes: the question about changes and the refusal.
    juce::AlertWindow* clickLoad()
    {
        setupPanel().findButton ("loadSettings")->triggerClick();
        pumpUntil ([&] { return setupPanel().getOpenAlertWindow() != nullptr; });
        return setupPanel().getOpenAlertWindow();
    }

    static juce::String messageOf (juce::AlertWindow& window)
    {
        return window.getProperties()[juce::VardelMessageAlertWindow::messageProperty].toString();
    }

    /** The virtual instrument's settings, read on its own thread. */
    InstrumentSettings instrumentSettings()
    {
        // Both objects are shared with the callback, because it runs on another thread and may
        // come after the wait here has timed out; locals captured by reference would be gone by
        // then.
        auto settings = std::make_shared<InstrumentSettings>();
        auto read = std::make_shared<std::atomic<bool>> (false);
        instrument.changeInstrument (
            [settings, read] (VirtualInstrument& i)
            {
                *settings = i.getSettings();
                // Set after the copy, so that a reader who sees true also sees the complete
                // settings.
                read->store (true);
            });
        pumpUntil ([&] { return read->load(); });
        return *settings;
    }
};

// The bytes are UTF-8 for a right arrow, and CharPointer_UTF8 makes JUCE decode them as such
// instead of taking them for plain ASCII.
const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
} // namespace

TEST_F (SettingsBackup, SaveThenLoadAnEditedFileAppliesItAndTheInstrumentConfirms)
{
    saveSnapshot (setupPanel(), "setup-panel-settings-rows");
    saveAndEdit ({ { "channel", 5 }, { "split", "C3" }, { "velocity-sensitivity", -5 } });
    EXPECT_TRUE (tool->outLog().contains ("Settings saved to " + backup.getFile().getFullPathName() + "\n"));

    // Counted after the save and before the load, so the later comparison covers just the load and
    // its question.
    const auto sentBefore = ports.sent.size();
    auto* question = clickLoad();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Load Settings");
    // Only the three edited settings are listed, and not in the order of the edits:
    // velocity-sensitivity comes before split.
    EXPECT_EQ (messageOf (*question),
               "channel: 1" + arrow + "5\nvelocity-sensitivity: 0" + arrow + "-5\nsplit: off" + arrow + "C3");
    EXPECT_NE (alertButton (*question, "Cancel"), nullptr);
    saveSnapshot (*question, "setup-load-settings-changes");
    EXPECT_EQ (ports.sent.size(), sentBefore) << "nothing goes out before Apply";

    alertButton (*question, "Apply")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
    // The alert closes before the confirmation is complete, so this second wait is needed before
    // the log and the instrument are read.
    ASSERT_TRUE (pumpUntil ([&] { return ! setupPanel().isConfirmingSettings(); }, 5000));
    waitForQuiet();

    const auto settings = instrumentSettings();
    // The file counts channels from 1 and the instrument from 0, so channel 5 arrives as 4.
    EXPECT_EQ (settings.midiChannel, 4);
    // C3 is note 60 here, and the split note opens the upper zone: the log below has the low zone
    // end one note earlier, at B2.
    EXPECT_EQ (settings.keySplitNote, 60);
    EXPECT_EQ (settings.velocitySensitivity, -5);

    const auto out = tool->outLog();
    EXPECT_TRUE (out.contains ("Loading settings from " + edited.getFile().getFullPathName() + "\n"));
    EXPECT_TRUE (out.contains ("New Velocity Sensitivity: -5\n"));
    EXPECT_TRUE (out.contains ("Low Zone: C0 to B2\n"));
    EXPECT_TRUE (out.contains ("Confirming Settings...\nchannel 5: confirmed\nvelocity-sensitivity -5: confirmed\n"
                               "split C3: confirmed\n"))
        << out;
    EXPECT_EQ (controls().midiChannelBox.getSelectedId(), 5);
}

TEST_F (SettingsBackup, CancelSendsNothing)
{
    saveAndEdit ({ { "transpose", 4 }, { "pressure-gain", 20 } });

    const auto sentBefore = ports.sent.size();
    const auto outBefore = tool->outLog();
    auto* question = clickLoad();
    ASSERT_NE (question, nullptr);
    alertButton (*question, "Cancel")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
    // Absence cannot be waited for, so this gives a wrongly sent message 300 ms to show up before
    // the counts are compared.
    pumpMessages (300);

    EXPECT_EQ (ports.sent.size(), sentBefore);
    EXPECT_EQ (tool->outLog(), outBefore);
    // The transpose edit of 4 would have moved this reference away from 60.
    EXPECT_EQ (instrumentSettings().middleCReference, 60);
}

TEST_F (SettingsBackup, ARefusedFileSaysWhyInOneLineAndSendsNothing)
{
    // Channel 17 is one past the upper end of the range 1..16, while the rest of the file is well
    // formed, so the refusal can only come from the value.
    ASSERT_TRUE (edited.getFile().replaceWithText (
        "{ \"format\": \"quillon-settings\", \"version\": 1, \"settings\": { \"channel\": 17 } }"));

    const auto sentBefore = ports.sent.size();
    auto* message = clickLoad();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "Settings Not Loaded");
    const auto line = edited.getFile().getFullPathName() + ": settings.channel: '17' is out of range (1..16)";
    // The alert shows the bare file name with the reason on a line of its own; the OUT log gets
    // the full path and the reason on one line.
    EXPECT_EQ (messageOf (*message),
               edited.getFile().getFileName() + ":\nsettings.channel: '17' is out of range (1..16)");
    saveSnapshot (*message, "setup-load-settings-refused");

    alertButton (*message, "OK")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() == nullptr; }));
    pumpMessages (100);

    EXPECT_EQ (ports.sent.size(), sentBefore);
    EXPECT_TRUE (tool->outLog().contains (line + "\n"));
}
