#pragma once

#include "panels/PortSelector.h"
#include "protocol/SettingControls.h"
#include "session/InstrumentSession.h"
#include "ui/VardelAlertWindows.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomSliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The CONTROLS panel: MIDI port choosers and the instrument's settings.
    Every user change goes to the instrument at once and to the OUT log;
    replies move the same controls again through SettingControls, and the
    port boxes follow the session's port lists. */
class Controls : public juce::Component,
                 public juce::Button::Listener,
                 public juce::Slider::Listener,
                 public juce::ComboBox::Listener,
                 public SettingControls,
                 private InstrumentSession::Listener,
                 private juce::MidiKeyboardState::Listener
{
public:
    explicit Controls (InstrumentSession& session);
    ~Controls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void enableSettingControls();
    void disableSettingControls();
    void queryParameters();

    /** The frame ends higher while the on-screen keyboard is shown. */
    void setKeyboardShown (bool shown);

    /** Opens the "Set Keyboard Split Note" window; while it is open every
        note-on of the keyboard state moves the split. */
    void showKeySplitPicker();

    /** Opens the advanced parameter dialog, modal: 0 for the velocity curve,
        1 for the after-pressure parameters. */
    void openAdvancedParameters (int mode);

    /** The advanced parameter dialog while it is open, else null. */
    juce::DocumentWindow* getAdvancedParameterWindow() const { return advancedParameterWindow.getComponent(); }

    /** The key split picker while it is open, else null. */
    juce::AlertWindow* getKeySplitPicker() const { return keySplitPicker.getComponent(); }

    // SettingControls: replies from the instrument.
    void setVelocitySensitivity (int value, Notify) override;
    void setPressureGain (int value, Notify) override;
    void setKeySplit (int note, Notify) override;
    void selectPressureMode (int itemId, Notify) override;
    void selectTranspose (int itemId, Notify) override;
    void selectOctave (int itemId, Notify) override;
    void selectMidiChannel (int itemId, Notify) override;
    void selectSustainMode (int itemId, Notify) override;
    void selectMidiResolution (int itemId, Notify) override;

    /** Split slider whose text box shows note names, or "none" when the
        keyboard is not split. */
    class CustomKeySplitSlider : public juce::Slider
    {
    public:
        /** "C3" gives 60; anything that is no note name gives 0, which the
            slider's range turns into "no split". */
        double getValueFromText (const juce::String& text) override;
        juce::String getTextFromValue (double value) override;
    };

    /** Item ids are the port's place in the session's list + 1; unnamed
        ports are not listed, so an item's place in the box may differ. */
    PortSelector midiInputBox;
    juce::ComboBox midiOutputBox;
    juce::Slider velocitySensitivitySlider, pressureGainSlider;
    juce::ComboBox midiChannelBox, midiResolutionBox, ccTransmitBox, transposeBox, octaveBox, sustainModeBox,
        pressureModeBox;
    /** Read by the keyboard state's note-on listener, which may run on the
        MIDI input thread. */
    std::atomic<bool> waitingForSplitKey { false };
    /** The first channel notification comes from construction: it opens the
        input the port refresh chose instead of sending a channel. */
    bool firstChannelNotification = true;
    /** The gain to restore on "Pressure ON" after "Pressure OFF" held the
        gain slider at 0. */
    int savedPressureGain = 0;
    CustomKeySplitSlider keySplitSlider;
    juce::TextButton refreshPortsButton, velocityCurveButton, pressureParametersButton, keySplitPickButton;

private:
    InstrumentSession& session;
    bool keyboardShown = true;
    juce::VardelCustomSliders sliderLookAndFeel;
    juce::VardelCustomButtons buttonLookAndFeel;
    juce::VardelKeySplitWindow pickerLookAndFeel;
    juce::OwnedArray<juce::Label> labels;
    juce::Component::SafePointer<juce::AlertWindow> keySplitPicker;
    juce::Component::SafePointer<juce::DocumentWindow> advancedParameterWindow;

    void addSettingBox (juce::ComboBox& box, int x, int y, int width, const juce::String& textWhenNoChoices);
    void addSlider (juce::Slider& slider, int y, int width, double minimum, double maximum);
    void addButton (juce::TextButton& button, const juce::String& text, juce::Rectangle<int> bounds);

    /** The channel the control changes go out on: 0..15. */
    int selectedChannelIndex() const;
    void sendControlChange (int controller, int value);
    /** Transpose and octave together as LEG_TRANSPOSE's middle-C note. */
    void sendMiddleCReference();
    void applyKeySplit (int sliderValue);
    /** The entry of the session's port list the box's selected item stands
        for, or -1 when none is selected. */
    static int selectedPortIndex (const juce::ComboBox& box);
    /** Moves a slider to a reported value; only a value inside its range
        reaches the listener. */
    static void setWithinRange (juce::Slider& slider, int value, Notify);

    juce::Array<juce::Component*> settingControls();

    // InstrumentSession::Listener
    void midiPortsListed() override;
    void midiInputChosen (int index) override;
    void midiOutputChosen (int index) override;
    void settingsEnabledChanged (bool enabled) override;

    // MidiKeyboardState::Listener: may run on the MIDI input thread.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controls)
};
