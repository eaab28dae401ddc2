#pragma once

#include "app/MidiPortBackend.h"
#include "app/MidiTrace.h"
#include "app/routing/IncomingMidiRouter.h"
#include "app/routing/IncomingQueue.h"
#include "app/routing/SharedMidiState.h"
#include "panels/Controls.h"
#include "panels/Setup.h"
#include "protocol/ActivityLog.h"
#include "protocol/KeyCalibrationData.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/ParameterReports.h"
#include "protocol/UmpTransport.h"
#include "ui/VardelMidiKeyboardComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

class MonitorWindow;

/** The main window's content and the hub of the tool: it owns the panels, the
    on-screen keyboard, the MIDI ports, the incoming queue and the timers,
    draws the left-hand menu and switches the panel shown beside it.

    Threads: everything runs on the message thread except
    handleIncomingMidiMessage, which the MIDI driver calls on its own thread;
    what it shares is atomic, and its queue is a single-producer
    single-consumer ring (see THREADING.md). */
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::MidiInputCallback,
                             public juce::MultiTimer,
                             public juce::MidiKeyboardState::Listener,
                             public ActivityLog,
                             public MidiSender,
                             private IncomingMidiRouter::Host,
                             private UmpFrameHandler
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

    // MIDI ports
    void refreshMidiPorts();
    void openMidiInput (int index);
    void finishMidiInput();
    void openMidiOutput (int index);
    void sendRawMessage (const uint8_t* bytes, size_t length) override;
    /** Sends one message at once on the open output; nothing without one. */
    void sendMessageNow (const juce::MidiMessage& message);
    void sendUmpPacket (const UmpPacket& packet);
    void sendUmpPacketPlain (const UmpPacket& packet);

    // Incoming MIDI
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handleMonitoredMessage (const juce::MidiMessage& message);
    juce::String describeMidiMessage (const juce::MidiMessage& message) override;

    // Logs: callable from any thread.
    void postInActivityLine (const juce::String& text) override;
    void postOutActivityLine (const juce::String& text) override;

    // Keyboard state
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    /** Presence poll of timer 3; public so tests can run it without waiting. */
    void pollInstrumentPresence();

    MonitorWindow* getMonitorWindow() const { return monitorWindow.get(); }
    juce::TextButton& getMenuButton (int index) { return menuButtons[index]; }

    juce::MidiKeyboardState keyboardState;
    uint8_t sustainValue = 0;
    uint8_t sustainPedalMode = 2;
    juce::Slider keySplitIndicator;
    std::unique_ptr<MidiOutputPort> midiOutput;
    LegacyReplyState replyCache;
    ParameterReports parameterReports;
    MonitorFilters monitorFilters;
    uint8_t inputFound = 0;
    uint8_t outputFound = 0;
    juce::TextButton menuButtons[4];
    uint8_t keyboardVisible = 1;
    /** Split notes as the on-screen keyboard reads them: byte 0 is
        splitNoteUpper, byte 2 splitNoteLower. */
    uint8_t splitSettings[3] { 101, 0, 100 };
    uint8_t& splitNoteUpper = splitSettings[0];
    uint8_t& splitNoteLower = splitSettings[2];
    int32_t splitNote = 0;
    KeyCalibrationSwitches keyCalibrationSwitches;
    KeyCalibrationData keyCalibration;
    Controls controls { *this };
    Setup setup { this };
    PolyPressureTable polyPressure;
    juce::StringArray deviceNameMatches;
    juce::AudioDeviceManager deviceManager;
    juce::Array<juce::MidiDeviceInfo> inputDevices, outputDevices;
    juce::String lastInputIdentifier;
    VardelMidiKeyboardComponent keyboardComponent { keyboardState };
    juce::String selectedInputName;
    int lastInputIndex = 0;
    const double startTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    juce::Label viewLabel, utilsLabel;
    IncomingQueue incomingQueue { IncomingQueue::defaultCapacity };
    bool instrumentPresent = false;
    bool refreshPending = false;

private:
    std::unique_ptr<MidiPortBackend> ownPorts;
    MidiPortBackend& ports;
    MidiTrace* trace;
    IncomingMidiRouter router;
    std::unique_ptr<MonitorWindow> monitorWindow;
    bool bannerPosted = false;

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

    void appendInLine (const juce::String& text);
    void appendOutLine (const juce::String& text);
    void createMonitorWindow (bool visible);

    // IncomingMidiRouter::Host
    void repaintKeyLater (int note) override;
    void handleMidiCi (const uint8_t* body, size_t length) override;
    void handleLegacyReply (const uint8_t* body, size_t length) override;
    void handleUmpFrame (const uint8_t* body, size_t length) override;

    // UmpFrameHandler
    void handleKeyReport (int note, uint32_t value) override;
    void handleSx8Packet (const UmpPacket& packet) override;
    void handleParameterReport (const UmpPacket& packet) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

/** The one main content component of the process, or null. */
extern MainContentComponent* mainContentInstance;
