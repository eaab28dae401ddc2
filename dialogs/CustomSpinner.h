#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small busy indicator: twelve grey spokes in a circle, white to nearly
    black, turning clockwise once a second. It animates only while it is
    showing; hidden it draws nothing, so its timer sleeps. */
class CustomSpinner : public juce::Component, public juce::Timer
{
public:
    CustomSpinner();
    ~CustomSpinner() override;

    void paint (juce::Graphics&) override;

    /** Ticks so far; one spoke position every 5, a full turn every 60. */
    int getFrameCounter() const { return frameCounter; }
    bool isAnimating() const { return isTimerRunning(); }

    static constexpr int tickIntervalMs = 16;

private:
    /** Tells the spinner whenever it, or any of its parents, is shown or
        hidden, or moves to another window. */
    struct ShowingWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (CustomSpinner& s) : juce::ComponentMovementWatcher (&s), spinner (s) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { spinner.animateWhileShowing(); }
        void componentVisibilityChanged() override { spinner.animateWhileShowing(); }
        CustomSpinner& spinner;
    };

    void timerCallback() override;
    void animateWhileShowing();

    int32_t frameCounter = 0;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSpinner)
};
