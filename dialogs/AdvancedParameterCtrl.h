#pragma once

#include "protocol/AdvancedParameters.h"

#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomSliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InstrumentSession;

/** The look-and-feels of the advanced parameter dialog's buttons and sliders:
    the dialog keeps one of each. */
using AdvancedParameterButtonLookAndFeel = juce::VardelCustomButtons;
using AdvancedParameterSliderLookAndFeel = juce::VardelCustomSlidersLong;

/** The advanced parameter dialog's content: the velocity curve shape (mode 0)
    or the after-pressure resolution and black-key offset (mode 1). Every
    slider move goes to the instrument at once; four times a second the
    sliders go back to what the instrument last reported, so a value the
    instrument does not take is not kept. */
class AdvancedParameterCtrl : public juce::Component,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              public juce::Timer
{
public:
    AdvancedParameterCtrl (InstrumentSession& session, int mode);
    ~AdvancedParameterCtrl() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    static constexpr int refreshIntervalMs = 250;

    const int mode;
    juce::Label velocityCurveTitle, afterPressureTitle, resolutionLabel, blackKeyOffsetLabel;
    juce::TextButton okButton, defaultButton;
    juce::Slider velocityCurveSlider, resolutionSlider, blackKeyOffsetSlider;

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> onClose;

private:
    InstrumentSession& session;
    AdvancedParameterButtonLookAndFeel buttonLookAndFeel;
    AdvancedParameterSliderLookAndFeel sliderLookAndFeel;

    void addCaption (juce::Label& label, const juce::String& text, juce::Rectangle<int> bounds, float fontHeight);
    void addSlider (juce::Slider& slider, juce::Rectangle<int> bounds, double minimum, double maximum);
    /** The sliders show what the instrument last reported. */
    void showReportedValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedParameterCtrl)
};

/** The window of the advanced parameter dialog: no title bar, dragged by its
    background, closed (and deleted) by "OK" or the window manager. */
class AdvancedParameterCtrlWindow : public juce::DocumentWindow
{
public:
    AdvancedParameterCtrlWindow (InstrumentSession& session, int mode);

    void closeButtonPressed() override;

    AdvancedParameterCtrl& getContent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedParameterCtrlWindow)
};
