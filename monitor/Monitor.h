#pragma once

#include "monitor/ActivityLogEditor.h"
#include "monitor/ActivityLogView.h"
#include "session/routing/SharedMidiState.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The MONITOR panel: eight toggles that choose which incoming message kinds
    the routing shows, and the two activity logs side by side. The toggles
    only write the session's filter flags; the routing applies them. */
class Monitor : public juce::Component, public juce::Button::Listener
{
public:
    /** Writes one of the filter flags: the session's, through its call. */
    using FilterWriter = std::function<void (uint8_t MonitorFilters::*flag, bool on)>;

    /** writeFilter: what the toggles write through; nothing when empty. */
    explicit Monitor (FilterWriter writeFilter);
    ~Monitor() override;

    /** True only over the toggles, "Clear" and the logs: presses anywhere
        else reach the window, which is dragged by them (it has no visible
        title bar). */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** A filter toggle or "Clear" by its component name ("NtOn", "Sust",
        "ClrMidiMonitor", ...), else null. */
    juce::TextButton* findButton (const juce::String& name);

    /** The IN log clears itself when it grows long and takes typing; the OUT
        log is never cleared automatically, so it keeps its text compactly. */
    ActivityLogEditor inLog { "midi-in-activity.txt" };
    ActivityLogView outLog { "midi-out-activity.txt" };

private:
    FilterWriter writeFilter;
    juce::VardelCustomButtons buttonLookAndFeel;
    juce::VardelCustomTextEditor editorLookAndFeel;
    juce::Label titleLabel;
    juce::OwnedArray<juce::TextButton> filterToggles;
    juce::Label inCaption, outCaption;
    juce::TextButton clearButton;

    /** The flag that a toggle writes, or null for other buttons. */
    static uint8_t MonitorFilters::*filterFlagFor (const juce::String& name);
    void write (uint8_t MonitorFilters::*flag, bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Monitor)
};
