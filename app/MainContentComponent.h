#pragma once

#include "panels/Controls.h"
#include "panels/Setup.h"
#include "protocol/ActivityLog.h"
#include "session/InstrumentSession.h"
#include "session/MidiPortBackend.h"
#include "session/MidiTrace.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomLookAndFeel.h"
#include "ui/VardelCustomSliders.h"
#include "ui/VardelMidiKeyboardComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

class MonitorWindow;

/** The main window's content: the left-hand menu, the CONTROLS and SETUP
    panels, the on-screen keyboard with its split bar, and the monitor
    window. The instrument's state lives in the session it owns; this
    component shows it, runs the session's timers and posts the session's
    lines to the monitor's logs. */
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::MultiTimer,
                             public ActivityLog,
                             private InstrumentSession::Timers,
                             private InstrumentSession::Listener
{
public:
    /** ports: the MIDI port backend to use; JUCE's own devices when null.
        trace: an optional MIDI trace, not owned. */
    explicit MainContentComponent (MidiPortBackend* ports = nullptr, MidiTrace* trace = nullptr);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerID) override;

    // Menu actions
    void toggleKeyboard();
    void toggleMonitorWindow();
    void placeMonitorWindow();
    void setWindowTitle (int variant);

    // Logs: callable from any thread.
    void postInActivityLine (const juce::String& text) override;
    void postOutActivityLine (const juce::String& text) override;
    void appendOutActivityText (const juce::String& text) override;

    InstrumentSession& getSession() { return session; }
    MonitorWindow* getMonitorWindow() const { return monitorWindow.get(); }
    juce::TextButton& getMenuButton (int index) { return menuButtons[index]; }

    // Declared before the components that use them, so they outlive them.
    juce::VardelCustomLookAndFeel customLookAndFeel;
    juce::VardelCustomButtons buttonLookAndFeel;
    juce::VardelKeySplitIndicatorBar splitBarLookAndFeel;

private:
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<MidiPortBackend> ownPorts;
    InstrumentSession session;

public:
    juce::Slider keySplitIndicator;
    juce::TextButton menuButtons[4];
    uint8_t keyboardVisible = 1;
    Controls controls { session };
    Setup setup { session };
    VardelMidiKeyboardComponent keyboardComponent { session.getKeyboardState() };
    juce::Label viewLabel, utilsLabel;

private:
    std::unique_ptr<MonitorWindow> monitorWindow;

    /** Lets work posted from any thread find this component later on the
        message thread, or find it gone. */
    struct SelfHandle
    {
        MainContentComponent* owner = nullptr;
    };
    std::shared_ptr<SelfHandle> selfHandle = std::make_shared<SelfHandle>();

    /** Runs work on the message thread later, if this component still exists
        then. Callable from any thread. */
    void postToSelf (std::function<void (MainContentComponent&)> work);

    /** IN lines posted on the message thread wait here and go into the log
        together, in one insertion: under a flood of incoming messages the
        editor cannot take them one at a time, nor lay its text out again more
        often than a display shows it. They go in at the end of the session's
        tick or when the posted flush runs, but no sooner than a frame after
        the last insertion. Message thread only. */
    juce::StringArray pendingInLines;
    double lastInLogFlushMs = 0.0;
    static constexpr double inLogFrameMs = 1000.0 / 60.0;
    /** Whether the last insertion emptied the log first. Under a flood
        every insertion does, and the whole page is replaced faster than
        anyone reads it: the next insertion then waits framesAfterEmptying
        frames (20 a second, the keyboard's pace) instead of one. */
    bool inLogEmptiedAtLastInsertion = false;
    static constexpr double framesAfterEmptying = 3.0;
    /** The MultiTimer id of a flush that waits for its frame; the session's
        timers have ids below it. */
    static constexpr int inLogFlushTimer = 100;

    void appendInLines (const juce::StringArray& lines);
    /** Flushes the waiting lines now, or at the next frame if the last flush
        was less than a frame ago. */
    void requestInLogFlush();
    void flushPendingInLines();
    void appendOutLine (const juce::String& text);
    void createMonitorWindow (bool visible);
    void showMonitorWindow (bool visible);

    // InstrumentSession::Timers
    void startSessionTimer (int timerId, int milliseconds) override;
    void stopSessionTimer (int timerId) override;
    bool isSessionTimerRunning (int timerId) const override;

    // InstrumentSession::Listener
    void midiPortsRefreshed() override;
    void instrumentPresenceChanged (bool present) override;
    void legacyReplyHandled() override;
    void keySplitChanged() override;
    void keyChanged (int note) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
