#pragma once

#include "dialogs/CustomSpinner.h"
#include "session/InstrumentSession.h"
#include "session/KeyCalibrationProcedure.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
                       private InstrumentSession::Listener
{
public:
    /** Begins the calibration with the session (which keeps the gain the
        instrument reported now, to restore it on closing). */
    explicit KeyCalibration (InstrumentSession& session);
    ~KeyCalibration() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerID) override;

    /** The close steps, then onClose: what "Close"/"Done" does. */
    void closeDialog();

    KeyCalibrationProcedure::State getState() const { return procedure->getState(); }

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
    std::unique_ptr<KeyCalibrationProcedure> procedure;

    juce::TextButton& buttonFor (KeyCalibrationProcedure::Button);
    void addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x, int width);

    // KeyCalibrationProcedure::View
    void showMessage (const juce::String& text) override;
    void setButtonVisible (KeyCalibrationProcedure::Button, bool) override;
    void setButtonEnabled (KeyCalibrationProcedure::Button, bool) override;
    void placeButtons (KeyCalibrationProcedure::ButtonLayout) override;
    void setButtonText (KeyCalibrationProcedure::Button, const juce::String&) override;
    void setSpinnerVisible (bool) override;
    void startTimer (int timerId, int intervalMs) override { juce::MultiTimer::startTimer (timerId, intervalMs); }
    void stopTimer (int timerId) override { juce::MultiTimer::stopTimer (timerId); }
    void close() override;
    void keyboardDisplayChanged() override;

    // InstrumentSession::Listener
    void instrumentPresenceChanged (bool present) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCalibration)
};

/** The window of the key calibration dialog: no title bar, dragged by its
    background. "Close"/"Done" and the window manager's close both run the
    calibration's close steps; then onClosed runs (the SETUP panel enables
    its launcher again) and the window is deleted. */
class KeyCalibrationWindow : public juce::DocumentWindow
{
public:
    KeyCalibrationWindow (InstrumentSession& session, std::function<void()> onClosed);

    /** The window manager's close (and Alt+F4): the same as "Close". */
    void closeButtonPressed() override;

    KeyCalibration& getContent();

private:
    std::function<void()> onClosed;

    /** After the close steps: hides and deletes the window. */
    void closeWindow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCalibrationWindow)
};
