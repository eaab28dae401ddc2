#pragma once

#include "panels/PortSelector.h"
#include "session/InstrumentSession.h"
#include "ui/VardelAlertWindows.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomSliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The CONTROLS panel: MIDI port choosers and the instrument's settings.
    Every user change goes to the session, which tells the instrument and
    the OUT log; the controls show the session's instrument model, moved
    without notification when it changes, so a reply sends nothing back.
    The port boxes follow the session's port lists. */
class Controls : public juce::Component,
                 public juce::Button::Listener,
                 public juce::Slider::Listener,
                 public juce::ComboBox::Listener,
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
    /** Whether the key split picker waits for a key; read by the keyboard
        state's note-on listener. */
    std::atomic<bool> waitingForSplitKey { false };
    /** The first channel notification comes from construction: it opens the
        input the port refresh chose instead of sending a channel. */
    bool firstChannelNotification = true;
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

    /** The entry of the session's port list the box's selected item stands
        for, or -1 when none is selected. */
    static int selectedPortIndex (const juce::ComboBox& box);
    /** Shows the model's value of a setting, without notification. */
    void showSetting (Setting setting);

    juce::Array<juce::Component*> settingControls();

    // InstrumentSession::Listener
    void midiPortsListed() override;
    void midiInputChosen (int index) override;
    void midiOutputChosen (int index) override;
    void settingsEnabledChanged (bool enabled) override;
    void settingChanged (Setting setting) override { showSetting (setting); }

    // MidiKeyboardState::Listener: the split picker follows the keys.
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controls)
};
