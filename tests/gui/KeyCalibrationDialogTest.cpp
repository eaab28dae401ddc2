/*
 * Drives the key calibration window against a virtual instrument with 73 keys, notes 28 to 100.
 * The full run goes from Idle through RestPhase and DownPhase to Complete, or stops in RestResults
 * when rests are not found; SingleNote is a separate path that repeats for each key. Reported keys
 * light up in the session's keyboard state, which the tests count to follow the progress.
 * recordAction collects what one step sends and logs, and the expected messages are compared as
 * hex strings in their order. The split and the pressure gain are shared with the rest of the
 * tool, so the tests note them first and check what closing restores.
 */
#include "PanelTestSupport.h"

#include "dialogs/KeyCalibration.h"
#include "protocol/MessageCatalogue.h"

namespace
{
using Hex = std::vector<std::string>;
using State = KeyCalibrationProcedure::State;

// Expected messages, written as hexOf prints them: two digits per byte, from the opening F0 to the
// closing F7. They are compared as whole strings, so a single changed byte fails a test.
const std::string fixedMode = "F009000A0AF7";
const std::string allPositionFinds = "F009000AF7";
const std::string downPositionFinds = "F009000A0CF7";
// Differs from the single note packet in one byte only, 0C here and 08 there. The two string
// pieces are joined by the language.
const std::string fullKeyboardPacket = "F00934024030794200"
                                       "0C000000F7";
const std::string singleNotePacket = "F00934024030794200"
                                     "08000000F7";
const std::string splitOff = "F009002C0100000000F7";
// 3C is 60 in hexadecimal, the note that splitAtMiddleC sets, so the two must be changed together.
const std::string splitAt60 = "F009002C003C3C3C3CF7";

// Data bytes inside a SysEx message have only seven bits, so the gain is capped at 127: 100
// becomes 64 and 200 becomes 7F. The same value is repeated four times.
std::string pressureGainMessage (int gain)
{
    const auto g = (uint8_t) std::min (gain, 127);
    return hexOf (bytesOf ({ 0xF0, 0x09, 0x00, 0x15, 0x01, g, g, g, g, 0xF7 }));
}

// Ends with an empty line because the result for a key is appended to it, and the single note test
// builds its expected text in the same way.
const char* const singleNoteWaiting = "Press a down a single note all the way\nuntil the key turns GREEN.\n\n";

struct KeyCalibrationDialog : SetupShownTool
{
    juce::Button& launcher() { return *setupPanel().findButton ("keyCalib"); }

    // Gives nullptr if no window appears in time, so callers assert on it before calling
    // getContent.
    KeyCalibrationWindow* open()
    {
        launcher().triggerClick();
        pumpUntil ([&] { return setupPanel().getKeyCalibrationWindow() != nullptr; });
        return dynamic_cast<KeyCalibrationWindow*> (setupPanel().getKeyCalibrationWindow());
    }

    // False means that the window was still there when the wait ran out. After true, window and
    // dialog references are dead, and the tests go on with the session and the panels only.
    bool closed()
    {
        return pumpUntil ([&] { return setupPanel().getKeyCalibrationWindow() == nullptr; });
    }

    /** A split at note 60 on the CONTROLS panel, told to the instrument. */
    void splitAtMiddleC()
    {
        // A synchronous notification runs the slider's listeners before setValue returns. Waiting
        // for quiet afterwards keeps the split's own message out of the first recorded action of
        // the test.
        controls().keySplitSlider.setValue (60, juce::sendNotificationSync);
        waitForQuiet();
        ASSERT_EQ (session().getSplitNote(), 60);
    }

    /** Runs change on the instrument's own thread. */
    void changeInstrument (VirtualMidiBackend::InstrumentChange change)
    {
        // A failure here ends only this helper; the calling test carries on.
        ASSERT_TRUE (instrument.changeInstrument (std::move (change)));
    }

    /** Keys pressed fully down on the instrument, each reported as it is
        pressed while the instrument finds down positions. */
    void pressKeys (std::vector<int> notes)
    {
        // The notes are copied into the lambda because it runs on another thread and must not
        // depend on this function's argument.
        changeInstrument (
            [notes] (VirtualInstrument& i)
            {
                for (auto note : notes)
                    i.pressKey (note, 100);
            });
    }

    // Counts lit keys, whatever lit them: in the rest phase a key that found its rest, in the down
    // phase a key that reported its down position. Both ends are included, so a full keyboard
    // gives 100 - 28 + 1 = 73.
    int keysDown()
    {
        int count = 0;

        for (int note = 28; note <= 100; ++note)
            count += session().getKeyboardState().isNoteOn (1, note) ? 1 : 0;

        return count;
    }

    void snapshotKeyboard (const juce::String& name)
    {
        auto& keyboard = content().keyboardComponent;
        // Asks for a repaint and allows it time, so that the picture shows the current keys.
        keyboard.repaint();
        pumpMessages (120);
        saveSnapshot (keyboard, name);
    }

    void snapshot (KeyCalibrationWindow& window, const juce::String& name)
    {
        pumpMessages (60);
        saveSnapshot (window, name);
    }

    static std::vector<std::string> hexOfSent (const ActionRecord& record) { return hexOf (record.sent); }
};
} // namespace

// Opening prepares the tool; closing at once, by "Close" or by the window
// manager, puts the instrument back into its fixed mode with its pressure
// gain and does not touch the split, which no procedure changed.
TEST_F (KeyCalibrationDialog, CloseRightAfterOpeningSendsFixedModeAndGainAndLeavesTheSplit)
{
    splitAtMiddleC();
    // Read before the dialog opens, so it is the value that closing has to send back; 0 is used if
    // none was reported.
    const int gain = (int) session().model().reportedOr (Setting::pressureGain, 0);

    // Both ways of closing must have the same effect, so the same checks run for each. The second
    // round also proves that the window can be opened again after the first.
    for (const bool byButton : { true, false })
    {
        SCOPED_TRACE (byButton ? "Close" : "window manager");
        // Plants a leftover flag from an imagined earlier calibration. Without it, the check for
        // cleared flags below would pass even if opening the dialog cleared nothing. It is planted
        // anew in each round.
        InstrumentSessionTestPeer::keyCalibration (session()).restFound[5] = 1;
        auto* window = open();
        ASSERT_NE (window, nullptr);
        auto& dialog = window->getContent();

        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_EQ (window->getTitleBarHeight(), 0);
        EXPECT_EQ (window->getName(), "Key Calibration");
        EXPECT_EQ (window->getWidth(), 600);
        EXPECT_EQ (window->getHeight(), 300);
        EXPECT_FALSE (launcher().isEnabled());
        // The filters are switched off while the dialog is open and have to come back after it
        // closes.
        EXPECT_EQ (session().getMonitorFilters().showNoteOn, 0);
        EXPECT_EQ (session().getMonitorFilters().showNoteOff, 0);
        EXPECT_EQ (session().getKeyCalibrationData().restFound[5], 0) << "rest flags cleared";
        EXPECT_EQ (dialog.getState(), State::Idle);
        EXPECT_EQ (dialog.messageBox.getText(), KeyCalibrationProcedure::initialMessage);
        EXPECT_TRUE (dialog.startButton.isVisible());
        EXPECT_TRUE (dialog.startSingleButton.isVisible());
        EXPECT_FALSE (dialog.nextButton.isVisible());
        EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (465, 240, 75, 45));
        EXPECT_TRUE (dialog.spinner.isAnimating());

        // Dragged by the background; the buttons' places (even hidden "Next") are controls.
        const auto at = [&] (int x, int y)
        { return window->getComponentAt (window->getLocalPoint (&dialog, juce::Point<int> (x, y))); };
        EXPECT_EQ (at (300, 40), window);
        EXPECT_EQ (at (100, 100), window) << "the message is no control";
        EXPECT_EQ (at (500, 260), &dialog.closeButton);
        // getComponentAt does not find hidden components, so the hidden button's place is checked
        // through hitTest.
        EXPECT_TRUE (dialog.hitTest (160, 250)) << "hidden Next";

        if (byButton)
            snapshot (*window, "key-calibration-start");

        // Only what happens inside the lambda is recorded, so it must also pump the messages that
        // carry out the click.
        const auto record = recordAction (*this,
                                          [&]
                                          {
                                              // The button's click is posted and needs pumping,
                                              // whereas the window manager's close below acts
                                              // during the call.
                                              if (byButton)
                                                  dialog.closeButton.triggerClick(), pumpMessages (30);
                                              else
                                                  window->userTriedToCloseWindow();
                                          });

        ASSERT_TRUE (closed());
        // The full comparison shows that no split message is sent: two entries here, against three
        // after a procedure that switched the split off.
        EXPECT_EQ (hexOfSent (record), (Hex { fixedMode, pressureGainMessage (gain) }));
        EXPECT_TRUE (record.outLines.contains ("Entering Fixed Mode."));
        EXPECT_TRUE (launcher().isEnabled());
        EXPECT_EQ (controls().keySplitSlider.getValue(), 60.0);
        EXPECT_EQ (session().getSplitNote(), 60);

        // Timer 5 gives the monitor its notes back half a second later.
        EXPECT_TRUE (pumpUntil ([&] { return session().getMonitorFilters().showNoteOn == 1; }, 2000));
        EXPECT_EQ (session().getMonitorFilters().showNoteOff, 1);
    }
}

// The whole keyboard against the virtual instrument: its 73 rests arrive
// over about a second, then every key is pressed once (one of them twice).
TEST_F (KeyCalibrationDialog, FullKeyboardFromRestsThroughDownPositionsToComplete)
{
    // A split must be set at the start, or there would be nothing to switch off and later restore.
    splitAtMiddleC();
    const int gain = (int) session().model().reportedOr (Setting::pressureGain, 0);
    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& dialog = window->getContent();

    auto record = recordAction (*this, [&] { dialog.startButton.triggerClick(), pumpMessages (20); });
    // The order is part of the check: the packet first, then the diagnostic mode, then the split
    // off.
    EXPECT_EQ (hexOfSent (record), (Hex { fullKeyboardPacket, allPositionFinds, splitOff }));
    EXPECT_TRUE (record.outLines.contains ("Entering Diagnostic Mode: ALL POSITION FINDS"));
    EXPECT_TRUE (record.outLines.contains ("Key Calibration: Updating all rests..."));
    EXPECT_EQ (dialog.getState(), State::RestPhase);
    // Next is already shown but stays disabled until all 73 rests have arrived.
    EXPECT_TRUE (dialog.nextButton.isVisible());
    EXPECT_FALSE (dialog.nextButton.isEnabled());
    EXPECT_FALSE (dialog.startButton.isVisible());
    EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (365, 240, 75, 45));
    snapshot (*window, "key-calibration-rest-phase");

    ASSERT_TRUE (
        pumpUntil ([&] { return dialog.messageBox.getText().startsWith ("ALL 73 REST POSITIONS CALIBRATED"); }, 4000));
    // The step to the down positions is the user's, so the dialog now waits without a timer.
    EXPECT_TRUE (dialog.nextButton.isEnabled());
    EXPECT_FALSE (dialog.isTimerRunning (KeyCalibrationProcedure::restTimer)) << "waits for Next, idle";
    // The last key's report lights it on the next drain of the queue, a
    // tick after the report itself was counted.
    EXPECT_TRUE (pumpUntil ([&] { return keysDown() == 73; }, 500)) << "every reported key lit, not " << keysDown();
    snapshot (*window, "key-calibration-rests-found");
    snapshotKeyboard ("key-calibration-keyboard-rests");

    // Down positions: the keys are pressed by the test, not automatically.
    changeInstrument ([] (VirtualInstrument& i) { i.getKeyCalibration().setAutomaticPresses (false); });
    record = recordAction (*this, [&] { dialog.nextButton.triggerClick(), pumpMessages (20); });
    // The split is already off and the packet is already sent, so only the mode changes.
    EXPECT_EQ (hexOfSent (record), Hex { downPositionFinds });
    EXPECT_TRUE (record.outLines.contains ("Key Calibration: Updating all down positions..."));
    EXPECT_EQ (dialog.getState(), State::DownPhase);
    EXPECT_TRUE (dialog.messageBox.getText().startsWith ("CALIBRATING ALL DOWN POSITIONS"));
    EXPECT_FALSE (dialog.nextButton.isEnabled());
    // The keys lit by their rests must be gone first, otherwise they would be counted among the
    // pressed keys below.
    ASSERT_TRUE (pumpUntil ([&] { return keysDown() == 0; })) << "the keyboard display was cleared";
    snapshot (*window, "key-calibration-down-phase");

    std::vector<int> firstHalf, secondHalf;

    // Notes 28 to 63 make 36 keys and 64 to 100 make 37, together 73.
    for (int note = 28; note <= 100; ++note)
        (note < 64 ? firstHalf : secondHalf).push_back (note);

    // The first half now holds 37 presses of 36 different keys. If presses were counted instead of
    // keys, this one would stand in for a key that was never pressed and the run would complete
    // one key early.
    firstHalf.push_back (40); // reported twice, counted once
    pressKeys (firstHalf);
    ASSERT_TRUE (pumpUntil ([&] { return keysDown() == 36; }));
    // Something that must not happen cannot be waited for, so the test allows the dialog a fixed
    // time in which it might wrongly finish.
    pumpMessages (600);
    EXPECT_EQ (dialog.getState(), State::DownPhase) << "37 keys still up";
    snapshotKeyboard ("key-calibration-keyboard-half-down");

    pressKeys (secondHalf);
    ASSERT_TRUE (pumpUntil ([&] { return dialog.getState() == State::Complete; }, 3000));
    // The text names the total, so it also confirms that the key pressed twice did not make it 74.
    EXPECT_EQ (dialog.messageBox.getText(),
               "KEYBOARD CALIBRATION COMPLETE!\n\n73/73 Keys have been calibrated.\n\nYou may now close this window.");
    EXPECT_FALSE (dialog.spinner.isVisible());
    EXPECT_FALSE (dialog.spinner.isAnimating());
    EXPECT_FALSE (dialog.nextButton.isVisible());
    EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (263, 240, 75, 35));
    EXPECT_FALSE (dialog.isTimerRunning (KeyCalibrationProcedure::downTimer));
    snapshot (*window, "key-calibration-complete");
    snapshotKeyboard ("key-calibration-keyboard-complete");

    // Close puts the split back.
    record = recordAction (*this, [&] { dialog.closeButton.triggerClick(), pumpMessages (30); });
    ASSERT_TRUE (closed());
    // This time the split message follows as the third, because starting the procedure had
    // switched the split off.
    EXPECT_EQ (hexOfSent (record), (Hex { fixedMode, pressureGainMessage (gain), splitAt60 }));
    EXPECT_EQ (controls().keySplitSlider.getValue(), 60.0);
}

// Three keys find no rest: after fifty polls the results say 70/73, and the
// failed keys are the ones drawn up.
TEST_F (KeyCalibrationDialog, MissingRestsEndInTheResultsAfterFiftyPolls)
{
    const int failing[] = { 40, 64, 99 };
    // Set up before the dialog opens, so that the three keys fail from the first poll on.
    changeInstrument (
        [failing] (VirtualInstrument& i)
        {
            for (auto note : failing)
                i.getKeyCalibration().setRestFails (note, true);
        });

    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& dialog = window->getContent();
    // Taken before the click, so the measured time covers all the polls.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    dialog.startButton.triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return dialog.getState() == State::RestResults; }, 9000));
    // 50 polls of 100 ms make 5000 ms. Results that came sooner would mean the dialog gave up on
    // slow keys too early; the wait above sets the upper limit of 9 seconds.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 5000.0) << "fifty polls of 100 ms";
    EXPECT_EQ (dialog.messageBox.getText(),
               "KEYBOARD CALIBRATION RESULTS:\n\n70/73 Rests found\n\nSee Keyboard for failed rests.");
    EXPECT_FALSE (dialog.nextButton.isVisible());
    EXPECT_TRUE (dialog.spinner.isVisible());
    EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (263, 240, 75, 35));
    EXPECT_FALSE (dialog.isTimerRunning (KeyCalibrationProcedure::restTimer));

    // 73 keys less the 3 failing ones. The loop below then makes sure that the dark ones are
    // exactly those three.
    EXPECT_EQ (keysDown(), 70);

    for (auto note : failing)
        EXPECT_FALSE (session().getKeyboardState().isNoteOn (1, note)) << note;

    snapshot (*window, "key-calibration-rest-results");
    snapshotKeyboard ("key-calibration-keyboard-rest-results");

    dialog.closeButton.triggerClick();
    ASSERT_TRUE (closed());
}

// One key at a time: the first key reported after each request is shown
// with its value; a second key before the next request is ignored.
TEST_F (KeyCalibrationDialog, SingleNoteShowsTheNoteNameAndValueOfEachFirstKey)
{
    splitAtMiddleC();
    // The instrument would otherwise press keys by itself, and the first key reported might not be
    // the one the test expects.
    changeInstrument ([] (VirtualInstrument& i) { i.getKeyCalibration().setAutomaticPresses (false); });
    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& dialog = window->getContent();

    auto record = recordAction (*this, [&] { dialog.startSingleButton.triggerClick(), pumpMessages (20); });
    // The same three steps as for the full keyboard, but with the single note packet and the down
    // position mode from the start.
    EXPECT_EQ (hexOfSent (record), (Hex { singleNotePacket, downPositionFinds, splitOff }));
    EXPECT_TRUE (record.outLines.contains ("Entering Diagnostic Mode: DOWN POSITION FINDS"));
    EXPECT_EQ (dialog.getState(), State::SingleNote);
    EXPECT_EQ (dialog.closeButton.getButtonText(), "Done");
    EXPECT_EQ (dialog.nextButton.getButtonText(), "Calibrate\nAnother Note");
    EXPECT_EQ (dialog.nextButton.getBounds(), juce::Rectangle<int> (150, 240, 125, 45));
    EXPECT_EQ (dialog.closeButton.getBounds(), juce::Rectangle<int> (375, 240, 75, 45));
    EXPECT_FALSE (dialog.nextButton.isEnabled());
    EXPECT_EQ (dialog.messageBox.getText(), singleNoteWaiting);
    snapshot (*window, "key-calibration-single-note-waiting");

    struct Press
    {
        int note;
        const char* name;
    };

    // The names follow from the note number: 61 is 5 times 12 plus 1, which is C# in octave 5 - 2
    // = 3. In the same way 28 gives E0 and 100 gives E6, the two ends of the keyboard.
    for (auto [note, name] : { Press { 61, "C#3" }, Press { 28, "E0" }, Press { 100, "E6" } })
    {
        SCOPED_TRACE (name);
        const auto sentBefore = ports.sent.size();
        // The second key is the upper neighbour, for example 62 after 61. Above 100 there is no
        // key, so 100 is followed by 99.
        pressKeys ({ note, note + 1 > 100 ? 99 : note + 1 }); // the second is noise
        ASSERT_TRUE (pumpUntil ([&] { return dialog.nextButton.isEnabled(); }, 3000));

        EXPECT_EQ (dialog.messageBox.getText(),
                   juce::String (singleNoteWaiting) + "The following note has been calibrated:\n\n" + name +
                       ", with a value of " + juce::String (VirtualKeyCalibration::downPositionOf (note)));
        // Makes sure that the last message below is a new one and not left over from before the
        // key was pressed.
        ASSERT_GT (ports.sent.size(), sentBefore);
        // Fixed mode goes out as soon as one key has been accepted and ends the search for down
        // positions until the next request.
        EXPECT_EQ (hexOf (ports.sent.back().bytes), fixedMode);
        EXPECT_FALSE (dialog.isTimerRunning (KeyCalibrationProcedure::singleNoteTimer));

        if (note == 61)
            snapshot (*window, "key-calibration-single-note-result");

        // Leaves time for the second key's report to arrive; the text must still name the first.
        pumpMessages (100);
        EXPECT_TRUE (dialog.messageBox.getText().contains (juce::String (name) + ",")) << "the second key is ignored";

        record = recordAction (*this, [&] { dialog.nextButton.triggerClick(), pumpMessages (20); });
        // No split message this time: the split has been off since the procedure started, and it
        // returns only when the dialog closes.
        EXPECT_EQ (hexOfSent (record), (Hex { singleNotePacket, downPositionFinds }));
        EXPECT_EQ (dialog.messageBox.getText(), singleNoteWaiting);
        EXPECT_FALSE (dialog.nextButton.isEnabled());
    }

    record = recordAction (*this, [&] { dialog.closeButton.triggerClick(), pumpMessages (30); });
    ASSERT_TRUE (closed());
    EXPECT_EQ (hexOfSent (record),
               (Hex { fixedMode, pressureGainMessage ((int) session().model().reportedOr (Setting::pressureGain, 0)),
                      splitAt60 }));
    // The mode flag lives in the session and outlives the dialog, so it must be reset for the next
    // calibration.
    EXPECT_EQ (session().getKeyCalibrationData().singleNoteMode, 0);
}

// The instrument unplugged in the middle: the dialog says so, stops polling
// and closes without sending anything; the tool carries on and calibrates
// again once the instrument is back.
TEST_F (KeyCalibrationDialog, UnpluggedInstrumentStopsTheCalibrationAndClosingSendsNothing)
{
    splitAtMiddleC();
    auto* window = open();
    ASSERT_NE (window, nullptr);
    auto& dialog = window->getContent();
    dialog.startButton.triggerClick();
    // More than 10 of 73 keys, so the unplugging falls into the middle of the rest phase.
    ASSERT_TRUE (pumpUntil ([&] { return keysDown() > 10; }));

    instrument.setPluggedIn (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! session().isInstrumentPresent(); }, 3000));
    // The text is checked without another wait, so it has to be there once the session counts the
    // instrument as gone.
    EXPECT_EQ (dialog.messageBox.getText(), KeyCalibrationProcedure::disconnectedMessage);
    EXPECT_FALSE (dialog.nextButton.isVisible());
    EXPECT_FALSE (dialog.spinner.isVisible());
    EXPECT_TRUE (dialog.closeButton.isVisible());
    EXPECT_EQ (dialog.closeButton.getButtonText(), "Close");

    // A timer still running would go on polling an instrument that no longer answers.
    for (auto id : { KeyCalibrationProcedure::restTimer, KeyCalibrationProcedure::downTimer,
                     KeyCalibrationProcedure::singleNoteTimer })
        EXPECT_FALSE (dialog.isTimerRunning (id)) << id;

    snapshot (*window, "key-calibration-disconnected");

    const auto sentBefore = ports.sent.size();
    dialog.closeButton.triggerClick();
    ASSERT_TRUE (closed());
    // Longer than the half second after which the monitor gets its notes back, so that this and a
    // late message would both have happened before the checks.
    pumpMessages (700);
    EXPECT_EQ (ports.sent.size(), sentBefore) << "nothing goes to a port that is gone";
    EXPECT_EQ (keysDown(), 0);
    // With no instrument to send to, the tool's own state must still be cleaned up: no lit keys,
    // no active calibration, and notes shown in the monitor again.
    EXPECT_EQ (session().getKeyCalibrationSwitches().keyCalibrationActive.load(), 0);
    EXPECT_EQ (session().getMonitorFilters().showNoteOn, 1);

    // Back again: the tool works as before.
    instrument.setPluggedIn (true);
    ASSERT_TRUE (pumpUntil ([&] { return session().isInstrumentPresent() && ! session().isRefreshPending(); }, 4000));
    waitForQuiet();
    // The launcher sits on the setup panel, so the panel has to be showing before the dialog can
    // be opened again.
    content().getMenuButton (1).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().isVisible(); }));
    window = open();
    ASSERT_NE (window, nullptr);
    const auto record =
        recordAction (*this, [&] { window->getContent().closeButton.triggerClick(), pumpMessages (30); });
    ASSERT_TRUE (closed());
    // Needed before front(), which must not be called on an empty list.
    ASSERT_FALSE (record.sent.empty());
    EXPECT_EQ (hexOf (record.sent.front()), fixedMode);
}

// The tool closing in the middle of a calibration still puts the instrument
// back into its fixed mode.
TEST_F (KeyCalibrationDialog, ClosingTheToolMidwayEndsTheCalibration)
{
    splitAtMiddleC();
    auto* window = open();
    ASSERT_NE (window, nullptr);
    window->getContent().startButton.triggerClick();
    // The rests take about a second to arrive, so 200 ms after the start the calibration is still
    // running.
    pumpMessages (200);

    // Read now because the session goes away with the tool.
    const int reportedGain = (int) session().model().reportedOr (Setting::pressureGain, 0);
    const auto sentBefore = ports.sent.size();
    // Destroys the tool with the dialog still open. window is dead from here on, while the
    // recorded messages belong to the fixture and can still be read.
    tool = nullptr;

    Hex sentAtShutDown;

    for (auto i = sentBefore; i < ports.sent.size(); ++i)
        sentAtShutDown.push_back (hexOf (ports.sent[i].bytes));

    // The split comes back through the CONTROLS panel's slider, whose
    // notification no longer arrives once the tool is going.
    ASSERT_GE (sentAtShutDown.size(), 2u);
    // Only the first two messages are compared, by position, since others may follow during
    // shutdown.
    EXPECT_EQ (sentAtShutDown[0], fixedMode);
    EXPECT_EQ (sentAtShutDown[1], pressureGainMessage (reportedGain));
}
