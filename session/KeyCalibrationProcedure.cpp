/*
 * Runs the key calibration dialog as a state machine driven by button clicks, timer polls and
 * unplug notices. The full-keyboard run goes from the rest phase to the down phase and then to
 * completion, or ends in a results page when rests are missing. The single-note run loops through
 * one state for as long as another note is asked for. Incoming key reports and key presses set
 * flags in the shared calibration data, and the timer polls read them to decide when to move on.
 * Starting a run saves the split note and switches the split off, and closing hands the saved note
 * to the host for restoring.
 */
#include "session/KeyCalibrationProcedure.h"

#include "protocol/MessageCatalogue.h"

#include <algorithm>

namespace
{
using Button = KeyCalibrationProcedure::Button;
using ButtonLayout = KeyCalibrationProcedure::ButtonLayout;

// Notes 28..100 inclusive give 100 - 28 + 1 = 73. The messages below spell that number out as
// text, so they have to change together with the key range.
constexpr int keyCount = KeyCalibrationData::noteCount;

/** Values of parameter 0x4030F942 (7-bit, MSB-justified). */
constexpr uint32_t allPositionFinds = 6u << 25;
// Shifting by 32 - 7 = 25 puts the 7-bit value in the top bits of the 32-bit word: 4 becomes
// 0x08000000, and 6 above becomes 0x0C000000.
constexpr uint32_t downPositionFinds = 4u << 25;

/** The note-off that releases a key of the on-screen keyboard. */
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t releaseVelocity = 0xFF;

// Makes note 60 read as C3, so the lowest key, 28, is shown as E0 and the highest, 100, as E6.
constexpr int middleCOctave = 3;

const char* const restPhaseMessage = "UPDATING ALL RESTS\n\nCurrently processing all rest positions. Do not touch your "
                                     "keyboard during this process.\n\nThe keys on the keyboard will all turn purple "
                                     "when the calibration is complete.";
const char* const allRestsFoundMessage =
    "ALL 73 REST POSITIONS CALIBRATED\n\nPress NEXT to continue to calibrate all DOWN Positions.";
const char* const downPhaseMessage = "CALIBRATING ALL DOWN POSITIONS\n\nPress each individual key down all the way "
                                     "until the keyboard is fully GREEN.\n\nWhen calibration is complete, the keyboard "
                                     "will be fully GREEN.";
const char* const completeMessage =
    "KEYBOARD CALIBRATION COMPLETE!\n\n73/73 Keys have been calibrated.\n\nYou may now close this window.";
// Used alone as the prompt and again as the start of the result text, hence the blank line at its
// end.
const char* const singleNoteMessage = "Press a down a single note all the way\nuntil the key turns GREEN.\n\n";
} // namespace

const char* const KeyCalibrationProcedure::initialMessage =
    "UPDATE ALL RESTS\n\nEnsure that all keys are in the proper rest position.\n\nWhen ready, press START.\n\nDo not "
    "touch your keyboard during this process.";

const char* const KeyCalibrationProcedure::disconnectedMessage =
    "INSTRUMENT DISCONNECTED\n\nThe calibration has stopped.\n\nClose this window, reconnect the instrument and "
    "start the calibration again.";

const char* const KeyCalibrationProcedure::reconnectedMessage =
    "INSTRUMENT RECONNECTED\n\nThe calibration has stopped.\n\nClose this window to return the instrument to "
    "normal play, then start the calibration again.";

KeyCalibrationProcedure::KeyCalibrationProcedure (View& v, Host& h, SharedData d) : view (v), host (h), data (d)
{
}

//==============================================================================
void KeyCalibrationProcedure::buttonClicked (Button button)
{
    // After an unplug only Close still works. instrumentReconnected() leaves this flag set, so a
    // stopped run can't be continued after the instrument returns.
    if (stoppedByUnplug)
    {
        // The port decides how to close: while it is gone the return to normal play is left for
        // later, and once it is back the ordinary close can send it at once.
        if (button == Button::keyCalClose && instrumentGone)
            closeWithoutInstrument();
        else if (button == Button::keyCalClose)
            closeDialog();

        return;
    }

    switch (button)
    {
        case Button::keyCalClose:
            closeDialog();
            break;
        case Button::keyCalStart:
            startFullKeyboard();
            break;
        case Button::keyCalStartSingle:
            startSingleNote();
            break;
        case Button::keyCalNext:
            next();
            break;
    }
}

void KeyCalibrationProcedure::startFullKeyboard()
{
    // Keys pressed before the run must not count as calibrated.
    clearKeyDownFlags();
    sendDiagnosticMode (allPositionFinds);
    host.postOutActivityLine ("Entering Diagnostic Mode: ALL POSITION FINDS");
    host.postOutActivityLine ("Key Calibration: Updating all rests...");
    sendKeyAdjust();
    setState (State::RestPhase);
    saveSplitAndSwitchItOff();
}

void KeyCalibrationProcedure::startSingleNote()
{
    // The diagnostic mode goes out before the key adjust command, as in the full-keyboard run.
    // Entering the state then sets singleNoteMode, which makes applyKeyReport() store one note and
    // value instead of marking rests.
    clearKeyDownFlags();
    sendDiagnosticMode (downPositionFinds);
    host.postOutActivityLine ("Entering Diagnostic Mode: DOWN POSITION FINDS");
    sendKeyAdjust (keyAdjustDownPositions);
    setState (State::SingleNote);
    saveSplitAndSwitchItOff();
}

void KeyCalibrationProcedure::next()
{
    // This runs in every state. In the down phase it would throw away the keys pressed so far,
    // which is one reason the Next button is disabled there.
    clearKeyDownFlags();

    if (state == State::RestPhase)
    {
        host.postOutActivityLine ("Key Calibration: Updating all down positions...");
        // This switches the calibration display off so that the releases reach the keyboard, so
        // setSwitches() has to come later to turn it on again.
        clearKeyboardDisplay();
        sendKeyAdjust (keyAdjustDownPositions);
        data.calibration.singleNoteReady = 0;
        // The down phase is set up here by hand, because setState() only records that state and
        // starts no timer.
        view.startTimer (downTimer, downPollIntervalMs);
        state = State::DownPhase;
        view.setButtonEnabled (Button::keyCalNext, false);
        // The rest-phase switch stays on: the keyboard shows the down colour.
        setSwitches (true, data.switches.keyCalibrationAux.load (std::memory_order_relaxed) != 0, true);
        view.showMessage (downPhaseMessage);
    }
    else if (state == State::SingleNote)
    {
        // The state is entered again from itself: that arms the waiting flag, restarts the timer
        // and puts the prompt back.
        clearKeyboardDisplay();
        // The previous note ended with the fixed mode command, so both the diagnostic mode and the
        // down position command are sent again.
        sendDiagnosticMode (downPositionFinds);
        sendKeyAdjust (keyAdjustDownPositions);
        data.calibration.singleNoteReady = 0;
        setState (State::SingleNote);
    }
}

void KeyCalibrationProcedure::closeDialog()
{
    setSwitches (false, false, false);
    clearKeyboardDisplay();
    host.returnToNormalPlay (data.pressureGain, splitToRestore());
    host.startKeyCalibrationEndTimer();
    // Sends later key reports back to the rest flags in applyKeyReport().
    data.calibration.singleNoteMode = 0;
    view.close();
}

void KeyCalibrationProcedure::closeWithoutInstrument()
{
    // The port is gone: nothing is sent now. The instrument may still be in
    // its diagnostic mode with the split off: the session returns it to
    // normal play when it is back.
    setSwitches (false, false, false);
    clearKeyboardDisplay();
    // Differs from closeDialog() only in this call, which hands over the same gain and split for
    // use at reconnection.
    host.returnToNormalPlayWhenBack (data.pressureGain, splitToRestore());
    host.startKeyCalibrationEndTimer();
    data.calibration.singleNoteMode = 0;
    view.close();
}

void KeyCalibrationProcedure::instrumentDisconnected()
{
    // A repeated notice changes nothing and isn't logged twice.
    if (instrumentGone)
        return;

    // The two flags last for different times: instrumentGone follows the port and is cleared on
    // reconnection, while stoppedByUnplug remains set.
    instrumentGone = true;
    stoppedByUnplug = true;

    for (auto id : { restTimer, downTimer, singleNoteTimer })
        view.stopTimer (id);

    for (auto button : { Button::keyCalStart, Button::keyCalStartSingle, Button::keyCalNext })
        view.setButtonVisible (button, false);

    // The single-note run renames this button to "Done", so the text is put back to match the
    // message.
    view.setButtonText (Button::keyCalClose, "Close");
    view.setButtonVisible (Button::keyCalClose, true);
    view.setButtonEnabled (Button::keyCalClose, true);
    view.placeButtons (ButtonLayout::closeCentred);
    view.setSpinnerVisible (false);
    view.showMessage (disconnectedMessage);
    host.postOutActivityLine ("Key Calibration stopped: instrument disconnected.");
}

void KeyCalibrationProcedure::instrumentReconnected()
{
    // Only a reconnection that follows a noticed disconnection matters here.
    if (! instrumentGone)
        return;

    // From now on Close takes the ordinary path through closeDialog().
    instrumentGone = false;
    view.showMessage (reconnectedMessage);
    host.postOutActivityLine ("Key Calibration: instrument reconnected.");
}

//==============================================================================
void KeyCalibrationProcedure::timerCallback (int timerId)
{
    // Each poll stops its timer and starts it again while it keeps polling.
    view.stopTimer (timerId);

    // Covers a callback that still arrives after instrumentDisconnected() has stopped the timers.
    if (stoppedByUnplug)
        return;

    if (timerId == restTimer)
        pollRests();
    else if (timerId == downTimer)
        pollDownPositions();
    else if (timerId == singleNoteTimer)
        pollSingleNote();
}

void KeyCalibrationProcedure::pollRests()
{
    auto& found = data.calibration.restFound;

    // The limit is tested before the flags. With a limit of N, the first N polls examine the flags
    // and the next one gives up and shows the results.
    if (restPollCount >= restPollLimit)
    {
        // A flag still at 0 is a key whose rest was never reported.
        failedRestCount = (int) std::count (std::begin (found), std::end (found), 0);
        restPollCount = 0;
        setState (State::RestResults);
        return;
    }

    if (std::all_of (std::begin (found), std::end (found), [] (uint8_t f) { return f != 0; }))
    {
        // Cleared so that these rests aren't counted again later. The state stays RestPhase, which
        // is what next() tests before it begins the down phase, and returning without restarting
        // the timer ends the polling.
        std::fill (std::begin (found), std::end (found), 0);
        restPollCount = 0;
        view.showMessage (allRestsFoundMessage);
        view.setButtonEnabled (Button::keyCalNext, true);
        return;
    }

    ++restPollCount;
    view.startTimer (restTimer, restPollIntervalMs);
}

void KeyCalibrationProcedure::pollDownPositions()
{
    auto& down = data.calibration.keyDown;

    // One missing key is enough to keep waiting. Flags already set are kept between polls, so the
    // keys can be pressed in any order and need not be held together.
    for (const auto& flag : down)
    {
        // Relaxed order is enough, as each flag stands alone and no other data is read on the
        // strength of it.
        if (flag.load (std::memory_order_relaxed) == 0)
        {
            view.startTimer (downTimer, downPollIntervalMs);
            return;
        }
    }

    for (auto& flag : down)
        flag.store (0, std::memory_order_relaxed);

    view.setButtonEnabled (Button::keyCalNext, true);
    setState (State::Complete);
}

void KeyCalibrationProcedure::pollSingleNote()
{
    auto& calibration = data.calibration;

    // applyKeyReport() sets this once it has stored the note and value, so both are valid below.
    if (calibration.singleNoteReady == 0)
    {
        view.startTimer (singleNoteTimer, singleNotePollIntervalMs);
        return;
    }

    view.showMessage (juce::String (singleNoteMessage) + "The following note has been calibrated:\n\n" +
                      juce::MidiMessage::getMidiNoteName (calibration.singleNoteNote, true, true, middleCOctave) +
                      ", with a value of " + juce::String (calibration.singleNoteValue));
    view.setButtonEnabled (Button::keyCalNext, true);
    // Further reports are noise until the next note is asked for.
    calibration.singleNoteWaiting = 0;
    host.postOutActivityLine ("Entering Fixed Mode.");
    // The timer isn't started again, so polling rests until next() asks for another note. Until
    // then singleNoteReady also stays set, and applyKeyReport() drops further reports.
    sendKeyAdjust (keyAdjustFixedMode);
}

//==============================================================================
void KeyCalibrationProcedure::setState (State newState)
{
    // The enter methods record the state themselves and bring the dialog in line with it.
    switch (newState)
    {
        case State::RestPhase:
            enterRestPhase();
            break;
        case State::Complete:
            enterComplete();
            break;
        case State::RestResults:
            enterRestResults();
            break;
        case State::SingleNote:
            enterSingleNote();
            break;
        case State::Idle:
        case State::DownPhase:
            // Entered by the constructor and by "keyCalNext".
            state = newState;
            break;
    }
}

void KeyCalibrationProcedure::enterRestPhase()
{
    state = State::RestPhase;
    view.setButtonVisible (Button::keyCalNext, true);
    view.setButtonEnabled (Button::keyCalNext, false);
    view.setButtonVisible (Button::keyCalStart, false);
    view.placeButtons (ButtonLayout::closeBesideNext);
    view.setButtonVisible (Button::keyCalStartSingle, false);
    // Passing the current echo value back in leaves that switch as it was.
    setSwitches (true, true, data.switches.keyCalibrationNoteEcho.load (std::memory_order_relaxed) != 0);
    view.showMessage (restPhaseMessage);
    // Gives each run the full number of polls.
    restPollCount = 0;
    view.startTimer (restTimer, restPollIntervalMs);
}

void KeyCalibrationProcedure::enterComplete()
{
    // The switches are left alone here, so the calibration display stays on until Close, unlike on
    // the results page for failed rests.
    state = State::Complete;
    view.setButtonVisible (Button::keyCalNext, false);
    view.showMessage (completeMessage);
    view.setSpinnerVisible (false);
    view.placeButtons (ButtonLayout::closeCentred);
}

void KeyCalibrationProcedure::enterRestResults()
{
    state = State::RestResults;
    view.setButtonVisible (Button::keyCalNext, false);
    setSwitches (false, false, false);
    // With 3 flags unset this reads 73 - 3 = "70/73 Rests found".
    view.showMessage ("KEYBOARD CALIBRATION RESULTS:\n\n" + juce::String (keyCount - failedRestCount) +
                      "/73 Rests found\n\nSee Keyboard for failed rests.");
    view.placeButtons (ButtonLayout::closeCentred);
}

void KeyCalibrationProcedure::enterSingleNote()
{
    state = State::SingleNote;
    // applyKeyReport() accepts a note only with the mode and this flag set and singleNoteReady at
    // 0. The three are set at separate points below, which is harmless because they are used on
    // the message thread only.
    data.calibration.singleNoteWaiting = 1;
    view.setButtonVisible (Button::keyCalStart, false);
    view.setButtonVisible (Button::keyCalStartSingle, false);
    view.placeButtons (ButtonLayout::singleNote);
    view.setButtonText (Button::keyCalClose, "Done");
    view.setButtonVisible (Button::keyCalNext, true);
    view.setButtonEnabled (Button::keyCalNext, false);
    view.setButtonText (Button::keyCalNext, "Calibrate\nAnother Note");
    // A leftover 1 would make the first poll show the previous note again and make
    // applyKeyReport() drop the new one.
    data.calibration.singleNoteReady = 0;
    setSwitches (true, false, true);
    data.calibration.singleNoteMode = 1;
    view.showMessage (singleNoteMessage);
    view.startTimer (singleNoteTimer, singleNotePollIntervalMs);
}

//==============================================================================
void KeyCalibrationProcedure::saveSplitAndSwitchItOff()
{
    // The split goes after the calibration's own messages, the order in
    // which the instrument has always received them.
    savedSplitNote = data.splitNote;
    // Tells splitToRestore() that savedSplitNote holds a real value.
    procedureStarted = true;
    host.applySetting (Setting::keySplit, 0); // split off
}

void KeyCalibrationProcedure::clearKeyboardDisplay()
{
    // With the display off the routing passes note messages to the keyboard.
    data.switches.keyCalibrationActive.store (0, std::memory_order_relaxed);
    // The view is told before the releases are sent, so it has already left the calibration
    // display when they arrive.
    view.keyboardDisplayChanged();

    // Both ends are included, so every one of the 73 keys gets a release, whether or not it was
    // down.
    for (int note = KeyCalibrationData::lowestNote; note <= KeyCalibrationData::highestNote; ++note)
    {
        const uint8_t release[] = { noteOffStatus, (uint8_t) note, releaseVelocity };
        host.handleAsIncoming (release, sizeof (release));
    }
}

void KeyCalibrationProcedure::clearKeyDownFlags()
{
    for (auto& flag : data.calibration.keyDown)
        flag.store (0, std::memory_order_relaxed);
}

std::optional<int> KeyCalibrationProcedure::splitToRestore() const
{
    // Closing before any start gives no value, since no split was touched. A saved 0 can't serve
    // as that sign, because 0 is itself the setting for split off.
    return procedureStarted ? std::optional<int> (savedSplitNote) : std::nullopt;
}

void KeyCalibrationProcedure::setSwitches (bool active, bool aux, bool echo)
{
    // All three switches are written on each call, so a caller that wants to keep one must pass
    // its current value. The view is notified last and finds the new values in place.
    data.switches.keyCalibrationActive.store (active ? 1 : 0, std::memory_order_relaxed);
    data.switches.keyCalibrationAux.store (aux ? 1 : 0, std::memory_order_relaxed);
    data.switches.keyCalibrationNoteEcho.store (echo ? 1 : 0, std::memory_order_relaxed);
    view.keyboardDisplayChanged();
}

void KeyCalibrationProcedure::send (const uint8_t* bytes, size_t length)
{
    host.sendToInstrument (bytes, length);
}

void KeyCalibrationProcedure::sendDiagnosticMode (uint32_t value)
{
    // The buffer has room for the largest frame, and only the size returned by the packing call is
    // sent.
    uint8_t frame[maxUmpFrameSize];
    const auto size = packUmpFrameTyped (parameterSetPacket (PARAM_KEY_CALIBRATION_MODE, value), frame);
    send (frame, size);
}

void KeyCalibrationProcedure::sendKeyAdjust()
{
    // The form without an argument starts the rest search. The overload below serves the down
    // positions and the fixed mode.
    const auto command = legacyCommand (LEG_KEY_ADJUST);
    send (command.data(), command.size);
}

void KeyCalibrationProcedure::sendKeyAdjust (uint8_t argument)
{
    const auto command = legacyCommandWithArgument (LEG_KEY_ADJUST, argument);
    send (command.data(), command.size);
}
