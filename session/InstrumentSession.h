#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/FirmwareStream.h"
#include "protocol/InstrumentReports.h"
#include "protocol/KeyboardSetupParameters.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/MidiCiResponder.h"
#include "protocol/UmpTransport.h"
#include "session/FirmwarePacer.h"
#include "session/InstrumentModel.h"
#include "session/KeyCalibrationData.h"
#include "session/KeyCalibrationProcedure.h"
#include "session/MidiPortBackend.h"
#include "session/MidiTrace.h"
#include "session/SettingsFile.h"
#include "session/routing/IncomingMidiRouter.h"
#include "session/routing/IncomingQueue.h"
#include "session/routing/SharedMidiState.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The instrument as the tool knows it, without any window: the MIDI ports,
    the instrument model (every setting and what the instrument reported),
    the key-calibration data, the incoming queue and its routing, and
    everything the tool sends. The session is the only way to change
    anything: views and the command line call its functions, read through
    its const access and learn of changes through Listener; the session
    never touches a widget. The owner runs the session's timers
    (SessionTimers) and hands their ticks back to timerFired.

    Threads: everything runs on the message thread except the input
    receiver, which the port backend calls on its own thread; what that
    shares is atomic, and it is the only producer of the incoming queue. */
class InstrumentSession : private MidiSender,
                          private MidiInputReceiver,
                          private IncomingMidiRouter::Host,
                          private UmpFrameHandler,
                          private FirmwareStream::Host,
                          private InstrumentReports,
                          private KeyCalibrationProcedure::Host,
                          private juce::AsyncUpdater
{
public:
    /** Changes a view may show; all called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** getInputDevices and getOutputDevices were listed again. */
        virtual void midiPortsListed() {}
        /** Entry index of the input / output list is the open port. */
        virtual void midiInputChosen (int index) {}
        virtual void midiOutputChosen (int index) {}
        /** The settings can (or can no longer) be changed. */
        virtual void settingsEnabledChanged (bool enabled) {}
        /** The presence poll found the instrument, or lost it. */
        virtual void instrumentPresenceChanged (bool present) {}
        /** A port refresh is complete: isInputFound and isOutputFound tell
            what it opened. */
        virtual void midiPortsRefreshed() {}
        /** A legacy reply was handled: the main view lays itself out again. */
        virtual void legacyReplyHandled() {}
        /** A parameter report was handled. */
        virtual void parameterReportHandled() {}
        /** A setting of the model changed: reported by the instrument, set
            by the tool, or forgotten. */
        virtual void settingChanged (Setting setting) {}
        /** What the instrument reported about itself changed (board sizes
            and variant, board versions, serial number). */
        virtual void instrumentInfoChanged() {}
        /** The split the keyboard shows changed (getSplitNote). */
        virtual void keySplitChanged() {}
        /** The on-screen key of this note needs drawing again. */
        virtual void keyChanged (int note) {}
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

    /** Starts the timers of a running tool: the 1 ms tick (banner first) and
        the presence poll. */
    void start();
    void timerFired (int timerId);

    //==============================================================================
    // MIDI ports

    void refreshMidiPorts();
    void openMidiInput (int index);
    void finishMidiInput();
    void openMidiOutput (int index);
    /** "Refresh Ports": lists and opens the ports again, forgets the board
        variant when no instrument output is left, reopens the input, asks
        the instrument for its settings and logs "Refresh MIDI Ports". */
    void refreshPortsAndQuery();

    /** The presence poll of timer 3; public so tests can run it at will.
        The instrument counts as lost when it was found by the poll, or when
        its input was opened and has vanished since (unplugged before the
        poll first saw it). */
    void pollInstrumentPresence();

    const juce::Array<MidiPortInfo>& getInputDevices() const { return inputDevices; }
    const juce::Array<MidiPortInfo>& getOutputDevices() const { return outputDevices; }
    /** Whether the last port refresh opened an instrument input / output. */
    bool isInputFound() const { return inputFound == 1; }
    bool isOutputFound() const { return outputFound == 1; }
    bool isInstrumentPresent() const { return instrumentPresent; }
    /** Whether the next presence poll queries the instrument again. */
    bool isRefreshPending() const { return refreshPending; }
    bool isOutputOpen() const { return midiOutput != nullptr; }
    /** The instrument is there, its output open and its input enabled: what
        is sent now is answered. */
    bool isInstrumentListening() const;
    const juce::String& getSelectedInputName() const { return selectedInputName; }
    const juce::String& getOpenInputIdentifier() const { return lastInputIdentifier; }

    //==============================================================================
    // The instrument's settings

    const InstrumentModel& model() const { return instrumentModel; }

    /** The one way to change a setting: checks the value against the
        setting's range, sends the instrument's message, logs what the user
        did and updates the model. Returns false, and sends nothing, for a
        value the setting does not take (or a transpose or octave while the
        other half of the middle-C reference is out of range). */
    bool changeSetting (Setting setting, double value);

    /** A slider of the keyboard setup dialog: sends the value (clamped where
        the instrument needs it) with the dialog's own log line, and records
        it in the model. Returns the clamped value when it differs. */
    std::optional<double> changeKeyboardSetupValue (KeyboardSetupSlider slider, double value);

    /** The advanced parameter dialog's "Default": mode 0 the velocity curve,
        mode 1 the after-pressure resolution and black-key offset; sent even
        when they are what the tool shows. */
    void restoreAdvancedDefaults (int mode);

    /** "Factory Restore": LEG_FACTORY_RESTORE, the queries of the settings it
        changes, and the resolution the tool no longer knows. */
    void restoreFactorySettings();

    /** "Querying Parameters..." and, with both ports found, the ten queries
        whose replies fill the model. */
    void queryParameters();

    /** Changes each value through changeSetting, in order (a loaded
        settings file's differences); returns the values changeSetting
        refused. */
    std::vector<SettingValue> applySettings (const std::vector<SettingValue>& values);

    /** "Confirming Settings..." and, with both ports found, the queries
        whose answers report the settings a settings file keeps: after a
        change, the instrument's word on what it holds now. */
    void querySettingsToConfirm();

    /** A line for the OUT log about a settings file or the instrument's
        confirmation of its values. */
    void reportSettingsFile (const juce::String& line) { log.postOutActivityLine (line); }

    /** Answers the instrument still owes on a setting: one for each query
        and each change it answers with the value it holds, sent since it was
        last found. Once none is owed, the model's reported value is its
        word after everything sent so far. */
    int awaitedReports (Setting setting) const { return awaitedAnswers[(size_t) setting]; }
    /** Owes nothing any more: the answers that did not come in time are
        taken as not coming. */
    void forgetAwaitedReports() { awaitedAnswers.fill (0); }

    /** The split the keyboard and its zones show: 0 for none, else 28..100.
        splitSettings: byte 0 is the upper zone's first note, byte 2 the lower
        zone's last (255 without a split). */
    int getSplitNote() const { return splitNote; }
    const uint8_t* getSplitSettings() const { return splitSettings; }

    //==============================================================================
    // Board status and firmware update

    /** "Get Board Size" and LEG_BOARD_SIZE while an output is open (else
        neither); the reply fills the board key counts and the board
        variant. */
    void requestBoardSize();
    /** The board status dialog's request: the board sizes and versions are
        unknown until the replies come; asks for the board size and the
        firmware status. */
    void requestBoardStatus();

    /** Starts a firmware update with a checked image (1..400000 bytes) read
        from fileName: logs it, starts the progress from zero and streams the
        image to the board of the reported board variant. */
    void startFirmwareUpdate (const std::vector<uint8_t>& image, const juce::String& fileName);
    /** Streams an image (tests and benchmarks); progress as for an update. */
    void startFirmwareStream (const uint8_t* image, uint32_t length);
    /** Step 2 of an update: the instrument updates its other boards. Sent
        only while the instrument is there and its output open: false, and
        nothing sent or logged, otherwise. */
    bool beginFirmwareStepTwo();
    /** The update dialog gave up: "Firmware update stopped: " and the reason. */
    void reportFirmwareUpdateStopped (const juce::String& reason);
    /** The progress of an update back at zero (the dialog closes): the bar,
        the dots counted and the stream's thresholds. */
    void resetFirmwareProgress();
    /** 0..1: board 1's stream fills the first quarter, the other boards' dots the rest. */
    float getFirmwareProgress() const { return replyState.firmwareProgress; }
    const FirmwareStream& getFirmwareStream() const { return firmwareStream; }

    //==============================================================================
    // Calibration

    /** Prepares a key calibration (the rest flags cleared, the monitor's
        note filters off, the reported pressure gain kept for the end) and
        returns its procedure, which the dialog owns and drives. */
    std::unique_ptr<KeyCalibrationProcedure> beginKeyCalibration (KeyCalibrationProcedure::View& view);
    const KeyCalibrationSwitches& getKeyCalibrationSwitches() const { return keyCalibrationSwitches; }
    const KeyCalibrationData& getKeyCalibrationData() const { return keyCalibration; }

    /** Sustain pedal calibration: "Start" puts the pedal into its calibration
        mode, "Save" sends the sustain mode the tool shows. */
    void startSustainCalibration();
    void saveSustainCalibration();
    /** The calibration stopped because the instrument went away. */
    void reportSustainCalibrationStopped();
    /** The last sustain pedal level the instrument sent (0..127). */
    uint8_t getSustainLevel() const { return sustainValue.load (std::memory_order_relaxed); }
    /** The sustain mode the tool shows: the model's, or smooth before any. */
    int getSustainMode() const;

    //==============================================================================
    // Incoming MIDI and the monitor

    const MonitorFilters& getMonitorFilters() const { return monitorFilters; }
    void setMonitorFilters (const MonitorFilters& filters) { monitorFilters = filters; }
    /** One of the monitor's toggles. */
    void setMonitorFilter (uint8_t MonitorFilters::*flag, bool on) { monitorFilters.*flag = on ? 1 : 0; }

    /** The keys the instrument holds down, as the on-screen keyboard draws
        them. Not const: the framework's keyboard component takes it so. */
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }
    const PolyPressureTable& getPolyPressure() const { return polyPressure; }

    /** A message made inside the tool, handled as if the instrument had sent
        it (it is not sent out): it reaches the keyboard state at once and the
        monitor after everything the input queued before it. */
    void handleAsIncoming (const juce::MidiMessage& message);

    /** Called at the end of every tick, from the timer or from the input's
        wake-up: the owner's work that must keep pace with the drain. */
    void setTickEndCallback (std::function<void()> callback) { onTickEnd = std::move (callback); }
    /** Whether a tick runs now (its lines are taken in at its end). */
    bool isTicking() const { return ticking; }

    /** Receives each line the monitor shows for an incoming message (the
        IN log gets them too): the command line's monitor prints them. */
    void setMonitorLineCallback (std::function<void (const juce::String&)> callback)
    {
        onMonitorLine = std::move (callback);
    }

    /** What the incoming queue's drain has done: messages handled, and
        messages the ring overwrote before they were taken. */
    const IncomingMidiRouter::Counts& incomingCounts() const { return router.getCounts(); }

    /** Whether the 1 ms tick has work: messages waiting to be drained, the
        discovery countdown running, a firmware stream active. */
    bool hasTickWork() const;

    const MidiCiResponder& getMidiCiResponder() const { return midiCiResponder; }

private:
    friend class InstrumentSessionTestPeer;

    ActivityLog& log;
    MidiPortBackend& ports;
    Timers& timers;
    MidiTrace* trace;

    InstrumentModel instrumentModel;
    LegacyReplyState replyState;
    juce::MidiKeyboardState keyboardState;
    /** The sustain pedal's last level, recorded where the input is routed,
        whatever the monitor shows (SustainPedalLevel). */
    SustainPedalLevel sustainValue { 0 };
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::String openOutputIdentifier; // the port midiOutput was opened on
    MonitorFilters monitorFilters;
    uint8_t inputFound = 0;
    uint8_t outputFound = 0;
    uint8_t splitSettings[3] { 101, 0, 100 };
    uint8_t& splitNoteUpper = splitSettings[0];
    uint8_t& splitNoteLower = splitSettings[2];
    int32_t splitNote = 0;
    /** The gain "Pressure ON" brings back after "Pressure OFF" held it at 0. */
    int savedPressureGain = 0;
    /** A key calibration closed while the instrument was away: what returns
        it to normal play once it is back. */
    struct NormalPlay
    {
        uint8_t pressureGain;
        std::optional<int> playerSplit;
    };
    std::optional<NormalPlay> owedReturnToNormalPlay;
    KeyCalibrationSwitches keyCalibrationSwitches;
    KeyCalibrationData keyCalibration;
    PolyPressureTable polyPressure;
    const juce::StringArray deviceNameMatches { "Vardel", "Quillon" };
    juce::Array<MidiPortInfo> inputDevices, outputDevices;
    juce::String lastInputIdentifier;
    juce::String selectedInputName;
    int lastInputIndex = 0;
    const double startTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    bool instrumentPresent = false;
    bool refreshPending = false;
    std::function<void()> onTickEnd;
    std::function<void (const juce::String&)> onMonitorLine;
    std::array<int, settingCount> awaitedAnswers {};

    IncomingQueue incomingQueue { IncomingQueue::defaultCapacity };
    IncomingMidiRouter router;
    MidiCiResponder midiCiResponder { *this, log };
    FirmwareStream firmwareStream { *this, log, replyState, *this };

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
    int tickTimerIntervalMs = 0; // 0 while stopped

    /** Under a flood the message thread keeps up with the input, so the
        queue empties between messages and nearly every message posts a
        wake-up: thousands of ticks a second, each a post and a dispatch.
        While more than floodMessagesPerWindow are drained in a
        floodWindowMs, the tick timer drains every floodTickIntervalMs
        instead, and the input posts nothing. */
    static constexpr double floodWindowMs = 10.0;
    static constexpr int floodMessagesPerWindow = 40;
    static constexpr int floodTickIntervalMs = 4;
    double floodWindowStartMs = 0.0;
    int drainedInFloodWindow = 0;
    bool floodPace = false;

    /** Lets work posted from the input thread find the session later on the
        message thread, or find it gone. */
    struct AliveFlag
    {
        std::atomic<bool> alive { true };
    };
    std::shared_ptr<AliveFlag> aliveFlag = std::make_shared<AliveFlag>();

    /** Keys whose pressure changed, marked on the input thread and
        repainted by the tick that drains the message: a posted call per
        pressure message would keep the message queue so busy under a flood
        that the window's own events wait, and even one per batch wakes the
        message thread twice for each batch. One bit a note: the tick,
        which runs thousands of times a second under a flood, takes them
        all in two exchanges. */
    std::array<std::atomic<uint64_t>, 2> keysToRepaint {};

    /** Calls every listener; one that is removed meanwhile is skipped. */
    template<typename Call>
    void notifyListeners (Call&& call);

    void tick();
    void tickFirmwareStream();
    void wakeTickTimer();
    void followDrainRate (int drained);
    void setTickTimer (int intervalMs); // 0 stops it
    void repaintPendingKeys();
    void endKeyCalibrationInput();
    void setSettingsEnabled (bool enabled);
    void reportSystemError();
    /** The instrument went away: work that would talk to it stops. */
    void stopInstrumentWork();
    /** Closes the open output when its port is no longer listed: nothing
        may be sent to a port that is gone. */
    void closeVanishedOutput();

    // Sending; nothing is sent while no output is open.
    void sendRawMessage (const uint8_t* bytes, size_t length) override;
    void sendMessage (const LegacyMessage& message) { sendRawMessage (message.data(), message.size); }
    void sendMessageNow (const juce::MidiMessage& message);
    void sendUmpPacket (const UmpPacket& packet);

    // Settings (SessionSettings.cpp)
    /** The value the tool shows for a setting: the model's, or the panel's
        starting value while the instrument has not reported it. */
    double shownValue (Setting setting) const;
    void setSplitNotes (int note);
    void sendSettingChange (Setting setting, int value);
    void sendMiddleCReference (int semitones, int octaves);
    void recordSetting (Setting setting, double value);
    /** Counts the answers a message the tool sends will bring. */
    void noteAwaitedAnswers (const uint8_t* bytes, size_t length);
    void notifySettingChanged (Setting setting);

    // MidiInputReceiver: the input's thread
    void handleIncomingMidiMessage (const juce::MidiMessage& message) override;
    // AsyncUpdater: the input queued something while the tick timer slept
    void handleAsyncUpdate() override;

    // IncomingMidiRouter::Host
    void repaintKeyLater (int note) override;
    void handleMidiCi (const uint8_t* body, size_t length) override;
    void handleLegacyReply (const uint8_t* body, size_t length) override;
    void handleUmpFrame (const uint8_t* body, size_t length) override;
    juce::String describeMidiMessage (const juce::MidiMessage& message, const char* leading) override;
    void postInActivityLine (const juce::String& text) override
    {
        if (onMonitorLine)
            onMonitorLine (text);

        log.postInActivityLine (text);
    }

    // UmpFrameHandler
    void handleKeyReport (int note, uint32_t value) override;
    void handleSx8Packet (const UmpPacket& packet) override;
    void handleParameterReport (const UmpPacket& packet) override;

    // FirmwareStream::Host
    void appendOutActivityText (const juce::String& text) override { log.appendOutActivityText (text); }
    void handleStatusReply (const UmpPacket& packet) override { handleParameterReport (packet); }
    uint8_t boardVariant() const override { return instrumentModel.info().boardVariant; }

    // InstrumentReports: what the replies and reports say (SessionSettings.cpp)
    void settingReported (Setting setting, double value) override;
    void boardSizesReported (const uint8_t (&keyCounts)[boardCount], uint8_t variant) override;
    void boardVersionReported (int board, const juce::String& versionLine) override;
    void serialNumberReported (int serialNumber) override;

    // KeyCalibrationProcedure::Host (SessionCalibration.cpp)
    void sendToInstrument (const uint8_t* bytes, size_t length) override { sendRawMessage (bytes, length); }
    void postOutActivityLine (const juce::String& text) override { log.postOutActivityLine (text); }
    void applySetting (Setting setting, int value) override;
    void returnToNormalPlay (uint8_t pressureGain, std::optional<int> playerSplit) override;
    void returnToNormalPlayWhenBack (uint8_t pressureGain, std::optional<int> playerSplit) override;
    void handleAsIncoming (const uint8_t* bytes, size_t length) override;
    void startKeyCalibrationEndTimer() override;

    JUCE_DECLARE_NON_COPYABLE (InstrumentSession)
};

template<typename Call>
inline void InstrumentSession::notifyListeners (Call&& call)
{
    const auto snapshot = listeners;

    for (auto* listener : snapshot)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}
