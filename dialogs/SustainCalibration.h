#pragma once

#include "session/InstrumentSession.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The sustain pedal calibration dialog's content. "Start" puts the
    instrument's sustain pedal into its calibration mode (10); the user holds
    the pedal down for a second and "Save" sends the mode chosen on the
    CONTROLS panel again. A meter shows the pedal level the instrument
    reports. "Cancel" sends nothing. Should the instrument go away, the
    calibration stops and only "Cancel" is left until it is back. */
class SustainCalibration : public juce::Component,
                           public juce::Button::Listener,
                           public juce::Timer,
                           private InstrumentSession::Listener
{
public:
    explicit SustainCalibration (InstrumentSession& session);
    ~SustainCalibration() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;
    /** Every 50 ms: the meter shows the last reported pedal level. */
    void timerCallback() override;

    static constexpr int meterIntervalMs = 50;
    static const char* const disconnectedMessage;

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> onClose;

private:
    juce::VardelCustomButtons buttonLookAndFeel;

public:
    juce::Label title;
    juce::TextButton saveButton, startButton, cancelButton;
    juce::TextEditor messageBox;
    juce::Slider meter;

private:
    InstrumentSession& session;
    bool stoppedByUnplug = false;

    void addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x);

    // InstrumentSession::Listener
    void instrumentPresenceChanged (bool present) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SustainCalibration)
};

/** The window of the sustain pedal calibration dialog: no title bar, dragged
    by its background. "Save", "Cancel" and the window manager close it; each
    enables the SETUP panel's launcher again and deletes the window. */
class SustainCalibrationWindow : public juce::DocumentWindow
{
public:
    /** onClosed: every way of closing runs it (the SETUP panel enables its
        launcher again). */
    SustainCalibrationWindow (InstrumentSession& session, std::function<void()> onClosed);

    void closeButtonPressed() override;

    SustainCalibration& getContent();

private:
    std::function<void()> onClosed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SustainCalibrationWindow)
};
