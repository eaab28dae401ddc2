#pragma once

#include "protocol/SettingControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The CONTROLS panel: MIDI port choosers and the instrument's settings.
    Every user change goes to the instrument at once and to the OUT log;
    replies move the same controls again through SettingControls. */
class Controls : public juce::Component,
                 public juce::Button::Listener,
                 public juce::Slider::Listener,
                 public juce::ComboBox::Listener,
                 public SettingControls
{
public:
    explicit Controls (MainContentComponent& owner);
    ~Controls() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void enableSettingControls();
    void disableSettingControls();
    void queryParameters();
    void showKeySplitPicker();

    // SettingControls: replies from the instrument.
    void setVelocitySensitivity (int value, Notify) override;
    void setPressureGain (int value, Notify) override;
    void setKeySplit (int note, Notify) override;
    void setSavedPressureGain (int value) override;
    void selectPressureMode (int itemId, Notify) override;
    void selectTranspose (int itemId, Notify) override;
    void selectOctave (int itemId, Notify) override;
    void selectMidiChannel (int itemId, Notify) override;
    void selectSustainMode (int itemId, Notify) override;

    /** Split slider whose text box shows note names, or "none". */
    class CustomKeySplitSlider : public juce::Slider
    {
    public:
        double getValueFromText (const juce::String& text) override;
        juce::String getTextFromValue (double value) override;
    };

    juce::ComboBox midiInputBox, midiOutputBox;
    juce::Slider velocitySensitivitySlider, pressureGainSlider;
    juce::ComboBox midiChannelBox, midiResolutionBox, ccTransmitBox, transposeBox, octaveBox, sustainModeBox,
        pressureModeBox;
    std::atomic<bool> waitingForSplitKey { false };
    /** The first channel notification comes from construction: it opens the
        input the port refresh chose instead of sending a channel. */
    bool firstChannelNotification = true;
    int savedPressureGain = 0;
    CustomKeySplitSlider keySplitSlider;
    juce::TextButton refreshPortsButton, velocityCurveButton, pressureParametersButton, keySplitPickButton;

private:
    MainContentComponent& owner;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controls)
};
