#pragma once

#include "protocol/InstrumentReports.h"
#include "session/KeyCalibrationData.h"
#include "session/routing/SharedMidiState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The key calibration procedure without its window: states, messages to
    the instrument, status texts and which of its actions can be taken. The
    key calibration dialog shows what this decides and forwards its button
    clicks and timer ticks here.

    Two procedures: full keyboard (the instrument finds every rest, then the
    user presses every key down once) and single note (one key pressed down
    at a time, its value shown). The progress comes from the session's
    calibration data, which the instrument's key reports fill in; this class
    polls it on timers 1 to 3.

    Message thread only. */
class KeyCalibrationProcedure
{
public:
    enum class State
    {
        Idle,
        RestPhase,
        DownPhase,
        Complete,
        RestResults,
        SingleNote
    };

    /** What the user can ask for: one button of the dialog each. */
    enum class Button
    {
        keyCalStart,
        keyCalStartSingle,
        keyCalNext,
        keyCalClose
    };

    /** Where the buttons stand: the dialog places them. */
    enum class ButtonLayout
    {
        /** "Close" right of "Next", as tall as it, while the rests are found. */
        closeBesideNext,
        /** "Close" alone in the middle: a result, or the instrument gone. */
        closeCentred,
        /** "Calibrate Another Note" and "Done", in the middle. */
        singleNote
    };

    enum TimerId
    {
        restTimer = 1,
        downTimer = 2,
        singleNoteTimer = 3
    };

    /** What the dialog shows, and its timers. */
    class View
    {
    public:
        virtual ~View() = default;
        virtual void showMessage (const juce::String& text) = 0;
        virtual void setButtonVisible (Button, bool) = 0;
        virtual void setButtonEnabled (Button, bool) = 0;
        virtual void placeButtons (ButtonLayout) = 0;
        virtual void setButtonText (Button, const juce::String&) = 0;
        virtual void setSpinnerVisible (bool) = 0;
        virtual void startTimer (int timerId, int intervalMs) = 0;
        virtual void stopTimer (int timerId) = 0;
        /** The window closes and deletes itself. */
        virtual void close() = 0;
        /** The calibration switches changed: keys already down need drawing
            again in their new colours. */
        virtual void keyboardDisplayChanged() {}
    };

    /** What the procedure needs from the session besides its data. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** One message to the instrument. */
        virtual void sendToInstrument (const uint8_t* bytes, size_t length) = 0;
        virtual void postOutActivityLine (const juce::String& text) = 0;
        /** Moves a setting as the CONTROLS panel would, with its message and
            log lines, unless the tool already shows that value. */
        virtual void applySetting (Setting setting, int value) = 0;
        /** The instrument back in normal play: "Entering Fixed Mode.", the
            fixed mode command, the pressure gain, and the split the player
            had (when a procedure switched it off). */
        virtual void returnToNormalPlay (uint8_t pressureGain, std::optional<int> splitNote) = 0;
        /** The same for an instrument that is gone: sent when it is back. */
        virtual void returnToNormalPlayWhenBack (uint8_t pressureGain, std::optional<int> splitNote) = 0;
        /** Handles a message as if the instrument had sent it (not sent out). */
        virtual void handleAsIncoming (const uint8_t* bytes, size_t length) = 0;
        /** Timer 5: after 500 ms the monitor shows notes again and the
            calibration switches are cleared. */
        virtual void startKeyCalibrationEndTimer() = 0;
    };

    /** The data the procedure reads and writes, owned by the session.
        splitNote is the split the tool shows; pressureGain the after-pressure
        gain reported when the calibration began. */
    struct SharedData
    {
        KeyCalibrationSwitches& switches;
        KeyCalibrationData& calibration;
        const int32_t& splitNote;
        uint8_t pressureGain;
    };

    static constexpr int restPollIntervalMs = 100;
    static constexpr int restPollLimit = 50;
    static constexpr int downPollIntervalMs = 500;
    static constexpr int singleNotePollIntervalMs = 500;

    static const char* const initialMessage;
    static const char* const disconnectedMessage;
    static const char* const reconnectedMessage;

    KeyCalibrationProcedure (View& view, Host& host, SharedData data);

    void buttonClicked (Button);
    void timerCallback (int timerId);
    void setState (State);
    State getState() const { return state; }

    /** The instrument went away: polling stops, nothing more is sent, and
        only "Close" is left. Closed while the instrument is away, the
        procedure leaves the session to return it to normal play when it is
        back. */
    void instrumentDisconnected();
    /** The instrument is back after it went away: the calibration stays
        stopped, and "Close" returns the instrument to normal play. */
    void instrumentReconnected();
    bool isInstrumentGone() const { return instrumentGone; }
    int getFailedRestCount() const { return failedRestCount; }

private:
    void startFullKeyboard();
    void startSingleNote();
    void next();
    void closeDialog();
    void closeWithoutInstrument();
    void pollRests();
    void pollDownPositions();
    void pollSingleNote();

    void enterRestPhase();
    void enterComplete();
    void enterRestResults();
    void enterSingleNote();

    void saveSplitAndSwitchItOff();
    void clearKeyboardDisplay();
    /** A key pressed in an earlier phase or run is no key of this one. */
    void clearKeyDownFlags();
    /** The split to give back on closing: the player's, when a procedure
        switched it off. */
    std::optional<int> splitToRestore() const;
    void setSwitches (bool active, bool aux, bool echo);
    void send (const uint8_t* bytes, size_t length);
    void sendDiagnosticMode (uint32_t value);
    void sendKeyAdjust();
    void sendKeyAdjust (uint8_t argument);

    View& view;
    Host& host;
    SharedData data;

    int32_t savedSplitNote = 0;
    bool procedureStarted = false;
    bool instrumentGone = false;
    bool stoppedByUnplug = false; // only "Close" is left

    State state = State::Idle;
    int failedRestCount = 0;
    int restPollCount = 0;
};
