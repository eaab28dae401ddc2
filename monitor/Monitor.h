#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

/** The MONITOR panel: filter toggles and the two activity logs. */
class Monitor : public juce::Component, public juce::Button::Listener
{
public:
    explicit Monitor (MainContentComponent* owner);
    ~Monitor() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextEditor inLog, outLog;

private:
    MainContentComponent* owner;
    juce::Label titleLabel, inCaption, outCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Monitor)
};
