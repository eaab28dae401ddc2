#pragma once

#include "session/routing/SharedMidiState.h"
#include "protocol/ActivityLog.h"
#include "session/KeyCalibrationData.h"
#include "protocol/SettingControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The key calibration procedure without its window: states, messages to
    the instrument, status texts and where the dialog's buttons go. The key
    calibration dialog draws what this decides and forwards its button
    clicks and timer ticks here.

    Two procedures: full keyboard (the instrument finds every rest, then the
    user presses every key down once) and single note (one key pressed down
    at a time, its value shown). The progress comes from the main content
    component's calibration data, which the instrument's key reports fill in;
    this class polls it on timers 1 to 3.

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

    /** The dialog's four buttons, by component name. */
    enum class Button
    {
        keyCalStart,
        keyCalStartSingle,
        keyCalNext,
        keyCalClose
    };

    enum TimerId
    {
        restTimer = 1,
        downTimer = 2,
        singleNoteTimer = 3
    };

    struct Bounds
    {
        int x, y, width, height;
        bool operator== (const Bounds& o) const
        {
            return x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };

    /** What the dialog shows, and its timers. */
    class View
    {
    public:
        virtual ~View() = default;
        virtual void showMessage (const juce::String& text) = 0;
        virtual void setButtonVisible (Button, bool) = 0;
        virtual void setButtonEnabled (Button, bool) = 0;
        virtual void setButtonBounds (Button, Bounds) = 0;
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

    /** What the procedure needs from the main content component besides its data. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** Handles a message as if the instrument had sent it (not sent out). */
        virtual void handleAsIncoming (const uint8_t* bytes, size_t length) = 0;
        /** Timer 5: after 500 ms the monitor shows notes again and the
            calibration switches are cleared. */
        virtual void startKeyCalibrationEndTimer() = 0;
    };

    /** The data the procedure reads and writes, owned by the main content
        component. splitNote is the split note the CONTROLS panel keeps;
        pressureGain the after-pressure gain reported when the dialog opened. */
    struct SharedData
    {
        KeyCalibrationSwitches& switches;
        KeyCalibrationData& calibration;
        const int32_t& splitNote;
        uint8_t pressureGain;
    };

    static constexpr int contentWidth = 600;
    static constexpr int restPollIntervalMs = 100;
    static constexpr int restPollLimit = 50;
    static constexpr int downPollIntervalMs = 500;
    static constexpr int singleNotePollIntervalMs = 500;

    static const char* const initialMessage;
    static const char* const disconnectedMessage;

    KeyCalibrationProcedure (View& view, Host& host, MidiSender& sender, ActivityLog& log, SettingControls& controls,
                             SharedData data);

    void buttonClicked (Button);
    void timerCallback (int timerId);
    void setState (State);
    State getState() const { return state; }

    /** The instrument went away: polling stops, nothing more is sent, and
        only "Close" is left, which closes without talking to the
        instrument. */
    void instrumentDisconnected();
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
    void setSwitches (bool active, bool aux, bool echo);
    void send (const uint8_t* bytes, size_t length);
    void sendDiagnosticMode (uint32_t value);
    void sendKeyAdjust();
    void sendKeyAdjust (uint8_t argument);
    void placeCloseButton (Bounds);

    View& view;
    Host& host;
    MidiSender& sender;
    ActivityLog& log;
    SettingControls& controls;
    SharedData data;

    int32_t savedSplitNote = 0;
    bool procedureStarted = false;
    bool instrumentGone = false;
    State state = State::Idle;
    int failedRestCount = 0;
    int restPollCount = 0;
};
