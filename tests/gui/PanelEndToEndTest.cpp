/*
 * Runs the whole tool against a virtual instrument, from the panel's controls to the instrument's
 * settings and back. The first test changes settings, restarts the tool on the same instrument,
 * compares the controls and then restores the factory values. The messages recorded on the way are
 * replayed into a second instrument, which shows what was really sent. The other test opens the
 * monitor window and the key split picker and saves pictures of them. Both wait for the traffic to
 * settle before they touch a control.
 */
#include "PanelTestSupport.h"

namespace
{
/** Start-up is over and the instrument has answered everything. The
    instrument answers every set with the value it holds, and that answer
    moves the controls again, whose handlers send once more: a change made
    before the last answer is in could be overwritten by it, as a person
    clicking twice within the round trip could see; the test waits between
    such changes. */
void waitUntilSettled (VirtualMidiBackend& instrument, MainContentComponent& content)
{
    auto& session = content.getSession();
    // An instrument that is present may still be answering the start-up queries, so the pending
    // refresh has to end too.
    ASSERT_TRUE (pumpUntil ([&] { return session.isInstrumentPresent() && ! session.isRefreshPending(); }, 4000));
    ASSERT_TRUE (waitUntilQuiet (instrument, session));
}
} // namespace

// Settings changed through the panel reach the instrument, survive a restart
// of the tool (which reads them back into every control) and go back to the
// factory values after a confirmed factory restore.
TEST (PanelEndToEnd, SettingsRoundTripThroughTheInstrument)
{
    // Declared outside the block below, so the instrument keeps its settings and the ports keep
    // their record when the first tool is destroyed.
    VirtualMidiBackend instrument;
    RecordingPorts ports (instrument);

    {
        RunningTool tool (ports);
        auto& c = tool.content();
        waitUntilSettled (instrument, c);

        // What the factory-fresh instrument reported.
        EXPECT_EQ (c.controls.pressureGainSlider.getValue(), 64.0);
        EXPECT_EQ (c.controls.keySplitSlider.getValue(), 27.0);
        EXPECT_EQ (c.controls.sustainModeBox.getSelectedId(), 2);

        // The synchronous notification runs each control's handler inside the call, as a change by
        // the user would.
        c.controls.velocitySensitivitySlider.setValue (-5, juce::sendNotificationSync);
        c.controls.pressureGainSlider.setValue (37, juce::sendNotificationSync);
        c.controls.keySplitSlider.setValue (60, juce::sendNotificationSync);
        c.controls.transposeBox.setSelectedId (4, juce::sendNotificationSync); // +3
        // Transpose and octave end up in one value, middleCReference, and its answer moves both
        // boxes. The octave may only change once the answer to the transpose is in.
        ASSERT_TRUE (waitUntilQuiet (instrument, c.getSession()));
        c.controls.octaveBox.setSelectedId (2, juce::sendNotificationSync); // -1
        c.controls.midiChannelBox.setSelectedId (5, juce::sendNotificationSync);
        c.controls.sustainModeBox.setSelectedId (1, juce::sendNotificationSync);
        c.controls.midiResolutionBox.setSelectedId (3, juce::sendNotificationSync);
        c.controls.ccTransmitBox.setSelectedId (3, juce::sendNotificationSync);
        ASSERT_TRUE (waitUntilQuiet (instrument, c.getSession()));

        // Replays what was sent into a separate instrument, so the checks rest on the messages
        // themselves and not on what the panel shows.
        VirtualInstrument replica;
        for (const auto& m : ports.sent)
            replica.receive (m.bytes.data(), m.bytes.size());

        const auto& s = replica.getSettings();
        EXPECT_EQ (s.velocitySensitivity, -5);
        EXPECT_EQ (s.afterPressureGain, 37);
        EXPECT_EQ (s.keySplitNote, 60);
        // 60 + 3 semitones - 12 for the octave = 51.
        EXPECT_EQ (s.middleCReference, 51);
        // The box counts channels from 1 and the instrument from 0, so id 5 is stored as 4.
        EXPECT_EQ (s.midiChannel, 4);
        EXPECT_EQ (s.pedals[frontPedal].mode, pedalModeSwitch);
        EXPECT_TRUE (s.fourteenBitResolution);
        EXPECT_FALSE (s.controllerTransmission);
    }

    // This tool starts anew, so the changed values below can only have come back from the
    // instrument.
    RunningTool tool (ports);
    auto& c = tool.content();
    waitUntilSettled (instrument, c);

    EXPECT_EQ (c.controls.velocitySensitivitySlider.getValue(), -5.0);
    EXPECT_EQ (c.controls.pressureGainSlider.getValue(), 37.0);
    EXPECT_EQ (c.controls.keySplitSlider.getValue(), 60.0);
    EXPECT_EQ (c.controls.keySplitSlider.getTextFromValue (60.0), "C3");
    EXPECT_EQ (c.controls.transposeBox.getText(), "+3");
    EXPECT_EQ (c.controls.octaveBox.getText(), "-1");
    EXPECT_EQ (c.controls.midiChannelBox.getText(), "5");
    EXPECT_EQ (c.controls.sustainModeBox.getText(), "Sustain On/Off");
    EXPECT_EQ (c.controls.pressureModeBox.getText(), "Pressure ON");
    EXPECT_EQ (c.getSession().getSplitSettings()[0], 60);

    saveSnapshot (c.controls, "controls-panel");

    c.getMenuButton (1).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return c.setup.isVisible(); }));
    saveSnapshot (c.setup, "setup-panel");

    // Moves the box without running its handler, so nothing is sent. It puts the box on an entry
    // other than "Current", so that the check for "Current" further down shows that the restore
    // has reset it.
    c.controls.midiResolutionBox.setSelectedId (3, juce::dontSendNotification);
    c.setup.findButton ("factoryReset")->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return c.setup.getOpenAlertWindow() != nullptr; }));
    saveSnapshot (*c.setup.getOpenAlertWindow(), "factory-restore-confirmation");
    // The click on the button only opened the confirmation; the return key accepts it.
    pressKey (*c.setup.getOpenAlertWindow(), juce::KeyPress (juce::KeyPress::returnKey));
    // The split was 60, so 27, the position shown as "none", tells that the restored values are
    // arriving. The quiet wait then lets the remaining controls follow.
    ASSERT_TRUE (pumpUntil ([&] { return c.controls.keySplitSlider.getValue() == 27.0; }));
    ASSERT_TRUE (waitUntilQuiet (instrument, c.getSession()));

    EXPECT_EQ (c.controls.keySplitSlider.getTextFromValue (c.controls.keySplitSlider.getValue()), "none");
    EXPECT_EQ (c.controls.transposeBox.getText(), "0");
    EXPECT_EQ (c.controls.octaveBox.getText(), "0");
    EXPECT_EQ (c.controls.midiChannelBox.getText(), "1");
    EXPECT_EQ (c.controls.midiResolutionBox.getText(), "Current");
    EXPECT_TRUE (tool.inLog().contains ("Parameter Reset"));

    // The record covers both runs of the tool, so the replay goes through the changes first and
    // the restore after them, and has to end at the factory settings.
    VirtualInstrument replica;
    for (const auto& m : ports.sent)
        replica.receive (m.bytes.data(), m.bytes.size());
    EXPECT_EQ (replica.getSettings(), InstrumentSettings::factory());
}

TEST (PanelEndToEnd, MonitorWindowAndPickerSnapshots)
{
    VirtualMidiBackend instrument;
    RunningTool tool (instrument);
    auto& c = tool.content();
    waitUntilSettled (instrument, c);

    c.getMenuButton (2).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return c.getMonitorWindow()->isVisible(); }));
    // Lets messages queued by the opening of the window run before the picture is taken.
    pumpMessages (100);
    saveSnapshot (*c.getMonitorWindow(), "monitor-window");

    c.controls.keySplitPickButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return c.controls.getKeySplitPicker() != nullptr; }));
    saveSnapshot (*c.controls.getKeySplitPicker(), "key-split-picker");
    alertButton (*c.controls.getKeySplitPicker(), "OK")->triggerClick();
    // The picker closes through the message queue, so the test waits until the panel no longer
    // holds one.
    ASSERT_TRUE (pumpUntil ([&] { return c.controls.getKeySplitPicker() == nullptr; }));

    // The file names are the names given to saveSnapshot() with ".png" added.
    const juce::File folder (QUILLON_SCREENSHOT_DIR);
    EXPECT_TRUE (folder.getChildFile ("monitor-window.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("key-split-picker.png").existsAsFile());
}
