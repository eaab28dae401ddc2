#pragma once

#include "protocol/KeyboardSetupParameters.h"

#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomSliders.h"
#include "ui/VardelCustomTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InstrumentSession;

/** The look-and-feels of the keyboard setup dialog's buttons and sliders:
    the dialog keeps one of each. */
using KeyboardSetupButtonLookAndFeel = juce::VardelCustomButtons;
using KeyboardSetupSliderLookAndFeel = juce::VardelCustomSliders;

/** The keyboard setup dialog's content: the keyboard's performance
    parameters, each sent to the instrument when its slider is released, and
    the after-pressure limits, which are only logged. */
class KeyboardSetup : public juce::Component, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    explicit KeyboardSetup (InstrumentSession& session);
    ~KeyboardSetup() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    juce::Slider polyphonicMinSlider, polyphonicMaxSlider, channelPressureMinSlider, channelPressureMaxSlider;
    juce::Slider sensitivitySlider, sharpAdjustSlider, hardLevelSlider, softLevelSlider, velocityMinSlider,
        stepNumberSlider, noteOnPositionSlider, noteOffPositionSlider;
    juce::OwnedArray<juce::Label> labels;
    juce::TextButton saveButton, cancelButton, factoryDefaultButton;
    juce::TextEditor infoText;

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> onClose;

private:
    InstrumentSession& session;
    KeyboardSetupButtonLookAndFeel buttonLookAndFeel;
    KeyboardSetupSliderLookAndFeel sliderLookAndFeel;
    juce::VardelCustomTextEditor infoTextLookAndFeel; // the tool's scroll bar

    struct SliderRow
    {
        juce::Slider* slider;
        KeyboardSetupSlider parameter;
    };

    /** Every slider with the parameter it sets, top left to bottom right. */
    std::vector<SliderRow> sliderRows();

    void addSlider (juce::Slider& slider, int x, int y, double minimum, double maximum, double step, int decimals,
                    double initialValue);
    void addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardSetup)
};

/** The window of the keyboard setup dialog: no title bar, dragged by its
    background. "Cancel" and the window manager close it the same way:
    onClosed runs and the window is deleted. */
class KeyboardSetupWindow : public juce::DocumentWindow
{
public:
    /** onClosed: every way of closing runs it (the SETUP panel enables its
        launcher again). */
    KeyboardSetupWindow (InstrumentSession& session, std::function<void()> onClosed);

    void closeButtonPressed() override;

    KeyboardSetup& getContent();

private:
    std::function<void()> onClosed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardSetupWindow)
};
