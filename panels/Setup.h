#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The SETUP panel: a launcher for the service functions. */
class Setup : public juce::Component, public juce::Button::Listener
{
public:
    explicit Setup (MainContentComponent* owner);
    ~Setup() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;

private:
    MainContentComponent* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Setup)
};
