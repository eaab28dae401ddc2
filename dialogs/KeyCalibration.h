#pragma once

#include "dialogs/CustomSpinner.h"
#include "session/KeyCalibrationProcedure.h"
#include "session/InstrumentSession.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Setup;

/** The key calibration dialog's content: full keyboard (every rest, then
    every key down) or one note at a time. The steps, texts and messages are
    KeyCalibrationProcedure's; this draws them and runs its timers.

    However the dialog closes, the procedure's close steps run first, so the
    instrument always goes back to its fixed mode with its split and
    pressure gain restored. */
class KeyCalibration : public juce::Component,
                       public juce::Button::Listener,
                       public juce::MultiTimer,
                       private KeyCalibrationProcedure::View,
                       private KeyCalibrationProcedure::Host,
                       private InstrumentSession::Listener
{
public:
    /** pressureGain: the after-pressure gain the instrument reported when
        the dialog opened, restored on closing. */
    KeyCalibration (InstrumentSession& session, uint8_t pressureGain);
    ~KeyCalibration() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerID) override;

    /** The close steps, then onClose: what "Close"/"Done" does. */
    void closeDialog();

    KeyCalibrationProcedure::State getState() const { return procedure.getState(); }

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> onClose;
    /** Called when the on-screen keyboard has to draw its keys again. */
    std::function<void()> onKeyboardDisplayChanged;

private:
    juce::VardelCustomButtons buttonLookAndFeel;

public:
    CustomSpinner spinner;
    juce::Label title;
    juce::TextButton startButton, startSingleButton, nextButton, closeButton;
    juce::TextEditor messageBox;

private:
    InstrumentSession& session;
    KeyCalibrationProcedure procedure;

    juce::TextButton& buttonFor (KeyCalibrationProcedure::Button);
    void addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x, int width);

    // KeyCalibrationProcedure::View
    void showMessage (const juce::String& text) override;
    void setButtonVisible (KeyCalibrationProcedure::Button, bool) override;
    void setButtonEnabled (KeyCalibrationProcedure::Button, bool) override;
    void setButtonBounds (KeyCalibrationProcedure::Button, KeyCalibrationProcedure::Bounds) override;
    void setButtonText (KeyCalibrationProcedure::Button, const juce::String&) override;
    void setSpinnerVisible (bool) override;
    void startTimer (int timerId, int intervalMs) override { juce::MultiTimer::startTimer (timerId, intervalMs); }
    void stopTimer (int timerId) override { juce::MultiTimer::stopTimer (timerId); }
    void close() override;
    void keyboardDisplayChanged() override;

    // KeyCalibrationProcedure::Host
    void handleAsIncoming (const uint8_t* bytes, size_t length) override;
    void startKeyCalibrationEndTimer() override;

    // InstrumentSession::Listener
    void instrumentPresenceChanged (bool present) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCalibration)
};

/** The window of the key calibration dialog: no title bar, dragged by its
    background. "Close"/"Done" and the window manager's close both run the
    calibration's close steps; then the SETUP panel's launcher is enabled
    again and the window deleted. */
class KeyCalibrationWindow : public juce::DocumentWindow
{
public:
    KeyCalibrationWindow (InstrumentSession& session, Setup& setupPanel, uint8_t pressureGain);

    /** The window manager's close (and Alt+F4): the same as "Close". */
    void closeButtonPressed() override;

    KeyCalibration& getContent();

private:
    Setup& setupPanel;

    /** After the close steps: hides and deletes the window. */
    void closeWindow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCalibrationWindow)
};
