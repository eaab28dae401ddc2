#pragma once

#include "session/routing/IncomingMidiRouter.h"
#include "session/routing/IncomingQueue.h"
#include "session/routing/SharedMidiState.h"
#include "protocol/ActivityLog.h"
#include "protocol/FirmwareStream.h"
#include "session/KeyCalibrationData.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/MidiCiResponder.h"
#include "protocol/ParameterReports.h"
#include "protocol/SettingControls.h"
#include "protocol/UmpTransport.h"
#include "session/FirmwarePacer.h"
#include "session/MidiPortBackend.h"
#include "session/MidiTrace.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** The instrument as the tool knows it, without any window: the MIDI ports,
    what the instrument reported, the key-calibration data, the incoming queue
    and its routing, and everything the tool sends. Views and dialogs call in
    here and learn of changes through Listener; the session never touches a
    widget. The owner runs the session's timers (SessionTimers) and hands
    their ticks back to timerFired.

    Threads: everything runs on the message thread except the input
    receiver, which the port backend calls on its own thread; what that
    shares is atomic, and it is the only producer of incomingQueue. */
class InstrumentSession : public MidiSender,
                          private MidiInputReceiver,
                          private IncomingMidiRouter::Host,
                          private UmpFrameHandler,
                          private FirmwareStream::Host,
                          private juce::AsyncUpdater
{
public:
    /** Changes a view may show; all called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** inputDevices and outputDevices were listed again. */
        virtual void midiPortsListed() {}
        /** Entry index of inputDevices / outputDevices is the open port. */
        virtual void midiInputChosen (int index) {}
        virtual void midiOutputChosen (int index) {}
        /** The settings can (or can no longer) be changed. */
        virtual void settingsEnabledChanged (bool enabled) {}
        /** The presence poll found the instrument, or lost it. */
        virtual void instrumentPresenceChanged (bool present) {}
        /** A port refresh is complete: inputFound and outputFound tell what it
            opened. */
        virtual void midiPortsRefreshed() {}
        /** A legacy reply was handled: the main view lays itself out again. */
        virtual void legacyReplyHandled() {}
        /** The split notes changed (splitNote, splitNoteUpper, splitNoteLower). */
        virtual void keySplitChanged() {}
        /** The on-screen key of this note needs drawing again. */
        virtual void keyChanged (int note) {}
        /** A parameter report arrived (parameterReports). */
        virtual void reportedValueChanged() {}
    };

    /** The owner's timers: the session says when they run, the owner calls
        timerFired when they fire. */
    class Timers
    {
    public:
        virtual ~Timers() = default;
        virtual void startSessionTimer (int timerId, int milliseconds) = 0;
        virtual void stopSessionTimer (int timerId) = 0;
        virtual bool isSessionTimerRunning (int timerId) const = 0;
    };

    enum TimerId
    {
        tickTimer = 1,        // 1 ms while there is work: banner, firmware stream, discovery countdown, queue drain
        finishInputTimer = 2, // 100 ms after an input was chosen, once
        presenceTimer = 3,    // every second: is the instrument there?
        keyCalibrationEndTimer = 5
    };

    /** ports: not owned, must outlive the session. log: where the session's
        lines go (the owner posts them to the monitor). trace: optional. */
    InstrumentSession (MidiPortBackend& ports, ActivityLog& log, Timers& timers, MidiTrace* trace = nullptr);
    ~InstrumentSession() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The CONTROLS panel's controls, which replies move; replies move
        nothing while none is set. Not owned. */
    void setSettingControls (SettingControls* controls);
    SettingControls& settingControls();

    /** Starts the timers of a running tool: the 1 ms tick (banner first) and
        the presence poll. */
    void start();
    void timerFired (int timerId);

    // MIDI ports
    void refreshMidiPorts();
    void openMidiInput (int index);
    void finishMidiInput();
    void openMidiOutput (int index);

    // Sending; nothing is sent while no output is open.
    void sendRawMessage (const uint8_t* bytes, size_t length) override;
    void sendMessageNow (const juce::MidiMessage& message);
    void sendUmpPacket (const UmpPacket& packet);
    void sendUmpPacketPlain (const UmpPacket& packet);

    /** "Querying Parameters..." and, with both ports found, the ten queries
        whose replies fill the CONTROLS panel and the reported values. */
    void queryParameters();

    /** "Get Board Size" and LEG_BOARD_SIZE while an output is open (else
        neither); the reply fills the board key counts and the board
        variant. */
    void requestBoardSize();

    /** The presence poll of timer 3; public so tests can run it at will.
        The instrument counts as lost when it was found by the poll, or when
        its input was opened and has vanished since (unplugged before the
        poll first saw it). */
    void pollInstrumentPresence();

    /** Key calibration is over: note filters and calibration switches go
        back to normal 500 ms later (timer 5). */
    void scheduleKeyCalibrationEnd();

    /** Streams a firmware image (1..400000 bytes) to the board of the
        reported board variant; progress shows in replyCache.firmwareProgress
        and the outcome in firmwareStream. */
    void startFirmwareStream (const uint8_t* image, uint32_t length);

    /** The split the CONTROLS panel chose: 0 for none, else a note 28..100. */
    void setKeySplit (int splitNote);

    // Incoming MIDI (message thread)
    /** A message made inside the tool, handled as if the instrument had sent
        it (it is not sent out): it reaches the keyboard state at once and the
        monitor after everything the input queued before it. */
    void handleAsIncoming (const juce::MidiMessage& message);
    void handleMonitoredMessage (const juce::MidiMessage& message);
    juce::String describeMidiMessage (const juce::MidiMessage& message) override;
    /** Called at the end of every tick, from the timer or from the input's
        wake-up: the owner's work that must keep pace with the drain. */
    std::function<void()> onTickEnd;
    /** Whether a tick runs now (its lines are taken in at its end). */
    bool isTicking() const { return ticking; }

    /** What the incoming queue's drain has done: messages handled, and
        messages the ring overwrote before they were taken. */
    const IncomingMidiRouter::Counts& incomingCounts() const { return router.getCounts(); }

    /** Whether the 1 ms tick has work: messages waiting to be drained, the
        discovery countdown running, a firmware stream active. */
    bool hasTickWork() const;

    ActivityLog& log;

    juce::MidiKeyboardState keyboardState;
    /** The sustain pedal's last level, recorded where the input is routed,
        whatever the monitor shows (SustainPedalLevel). */
    SustainPedalLevel sustainValue { 0 };
    uint8_t sustainPedalMode = 2;
    std::unique_ptr<MidiOutputPort> midiOutput;
    LegacyReplyState replyCache;
    ParameterReports parameterReports;
    MonitorFilters monitorFilters;
    uint8_t inputFound = 0;
    uint8_t outputFound = 0;
    /** Split notes as the on-screen keyboard reads them: byte 0 is
        splitNoteUpper, byte 2 splitNoteLower. */
    uint8_t splitSettings[3] { 101, 0, 100 };
    uint8_t& splitNoteUpper = splitSettings[0];
    uint8_t& splitNoteLower = splitSettings[2];
    int32_t splitNote = 0;
    KeyCalibrationSwitches keyCalibrationSwitches;
    KeyCalibrationData keyCalibration;
    PolyPressureTable polyPressure;
    juce::StringArray deviceNameMatches { "Vardel", "Quillon" };
    juce::Array<MidiPortInfo> inputDevices, outputDevices;
    juce::String lastInputIdentifier;
    juce::String selectedInputName;
    int lastInputIndex = 0;
    const double startTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    IncomingQueue incomingQueue { IncomingQueue::defaultCapacity };
    bool instrumentPresent = false;
    bool refreshPending = false;
    MidiCiResponder midiCiResponder { *this, log };
    FirmwareStream firmwareStream { *this, log, replyCache, *this };

private:
    MidiPortBackend& ports;
    Timers& timers;
    MidiTrace* trace;
    juce::String openOutputIdentifier; // the port midiOutput was opened on
    SettingControls* controls = nullptr;
    IncomingMidiRouter router;
    std::vector<Listener*> listeners;
    bool bannerPosted = false;
    bool ticking = false;
    bool systemErrorReported = false;

    FirmwarePacer firmwarePacer; // the data packets' pace

    /** Whether the tick timer runs (or is about to), so the input need not
        wake it: written on the message thread, read on the input thread.
        While it runs the input posts nothing, and the timer's ticks leave
        the window's events their turn. */
    std::atomic<bool> tickAwake { false };

    /** Lets work posted from the input thread find the session later on the
        message thread, or find it gone. */
    struct AliveFlag
    {
        std::atomic<bool> alive { true };

        // Keys whose pressure changed, repainted by one posted call for all:
        // one call per pressure message would keep the message queue so
        // busy under a flood that the window's own events wait.
        std::atomic<bool> keysToRepaint[128] {};
        std::atomic<bool> keyRepaintPosted { false };
    };
    std::shared_ptr<AliveFlag> aliveFlag = std::make_shared<AliveFlag>();

    /** Calls every listener; one that is removed meanwhile is skipped. */
    template<typename Call>
    void notifyListeners (Call&& call);

    void tick();
    void tickFirmwareStream();
    void wakeTickTimer();
    void repaintPendingKeys();
    void endKeyCalibrationInput();
    void setSettingsEnabled (bool enabled);
    void reportSystemError();
    /** The instrument went away: work that would talk to it stops. */
    void stopInstrumentWork();
    /** Closes the open output when its port is no longer listed: nothing
        may be sent to a port that is gone. */
    void closeVanishedOutput();

    // MidiInputReceiver: the input's thread
    void handleIncomingMidiMessage (const juce::MidiMessage& message) override;
    // AsyncUpdater: the input queued something while the tick timer slept
    void handleAsyncUpdate() override;

    // IncomingMidiRouter::Host
    void repaintKeyLater (int note) override;
    void handleMidiCi (const uint8_t* body, size_t length) override;
    void handleLegacyReply (const uint8_t* body, size_t length) override;
    void handleUmpFrame (const uint8_t* body, size_t length) override;
    void postInActivityLine (const juce::String& text) override { log.postInActivityLine (text); }

    // UmpFrameHandler
    void handleKeyReport (int note, uint32_t value) override;
    void handleSx8Packet (const UmpPacket& packet) override;
    void handleParameterReport (const UmpPacket& packet) override;

    // FirmwareStream::Host
    void appendOutActivityText (const juce::String& text) override { log.appendOutActivityText (text); }
    void handleStatusReply (const UmpPacket& packet) override { handleParameterReport (packet); }

    JUCE_DECLARE_NON_COPYABLE (InstrumentSession)
};
