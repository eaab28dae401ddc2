#pragma once

#include "session/KeyCalibrationData.h"
#include "session/routing/HeldNotes.h"
#include "session/routing/IncomingQueue.h"
#include "session/routing/SharedMidiState.h"
#include "session/routing/SysExQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <deque>

/** The two stages every message from the instrument passes through.

    On the MIDI input thread, handleIncomingMidiMessage records polyphonic
    pressure, the sustain pedal's level, the held notes and key-down flags,
    rewrites key-calibration traffic and queues a time-stamped copy. On the
    message thread, drainQueue applies each queued message to the keyboard
    state and hands it to handleMonitoredMessage, which gives System
    Exclusive to the protocol handlers and decides whether and how the
    monitor shows it.

    The monitor may lose messages (the ring overwrites the oldest under a
    flood); the keyboard state may not. What the lost messages did to the
    keys is taken from the input's own record of the held notes as soon as
    the drain finds them missing, before the messages that followed them. */
class IncomingMidiRouter
{
public:
    /** What the routing needs from the application. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** MIDI thread: repaint the on-screen key of this note later. */
        virtual void repaintKeyLater (int note) = 0;

        // Message thread: System Exclusive hand-overs. body points at the
        // byte after F0; length counts the bytes after F0.
        virtual void handleMidiCi (const uint8_t* body, size_t length) = 0;
        virtual void handleLegacyReply (const uint8_t* body, size_t length) = 0;
        virtual void handleUmpFrame (const uint8_t* body, size_t length) = 0;

        /** Message thread: the monitor text of a message, after leading
            (the time stamp, or ""), in one string. */
        virtual juce::String describeMidiMessage (const juce::MidiMessage& message, const char* leading) = 0;

        /** Message thread: a line for the "MIDI IN Activity" log. */
        virtual void postInActivityLine (const juce::String& text) = 0;
    };

    IncomingMidiRouter (Host& host, juce::MidiKeyboardState& keyboardState, IncomingQueue& queue,
                        const MonitorFilters& filters, const KeyCalibrationSwitches& switches,
                        KeyCalibrationData& calibration, PolyPressureTable& polyPressure,
                        SustainPedalLevel& sustainLevel, double startTime);

    /** MIDI input thread only. Time stamps are seconds of the
        high-resolution counter. */
    void handleIncomingMidiMessage (const juce::MidiMessage& message);

    /** Message thread: a message made inside the tool (the key-report
        hand-over) takes the same road as one from the input. It waits in a
        queue of its own, so that the ring keeps its single producer, and is
        drained after every message the input had queued before it. */
    void handleLocalMidiMessage (const juce::MidiMessage& message);

    /** Message thread: whether messages wait to be drained. */
    bool hasQueuedMessages() const;

    /** Message thread: whether System Exclusive (a reply, a key report)
        waits to be drained. It goes after the ring's messages that came
        before it, so an emptied ring does not mean it has been handled. */
    bool hasSystemExclusiveWaiting() const { return sysExMessages.size() > 0; }

    /** Message thread: one queued message. */
    void handleMonitoredMessage (const juce::MidiMessage& message);

    /** Message thread: handles every message that was queued when the call
        began, oldest first, but stops after maxMilliseconds so that a flood
        cannot freeze the window; the rest waits for the next call. Returns the
        number of messages handled. Where the ring overwrote messages, the
        monitor gets the line notShownLine (N) in their place. */
    int drainQueue (double maxMilliseconds = defaultDrainBudgetMs);

    /** "... N messages not shown", with its own line end (it begins with
        ".", so the IN log adds none). */
    static juce::String notShownLine (uint64_t count);

    /** Message thread: what the drain has done so far. */
    struct Counts
    {
        uint64_t handled = 0;  // messages taken out of the queues and handled
        uint64_t notShown = 0; // messages the ring overwrote before they were taken
    };
    const Counts& getCounts() const { return counts; }

    static constexpr double defaultDrainBudgetMs = 4.0;

    /** "hh:mm:ss.mmm  -  " for a time stamp in seconds after start. */
    using TimeStampText = std::array<char, 32>;
    static TimeStampText timeStampPrefix (double seconds);

    /** The pitch-wheel thinning rule: whether a pitch-wheel value is queued. */
    static bool pitchWheelPasses (int value);

private:
    Host& host;
    juce::MidiKeyboardState& keyboardState;
    IncomingQueue& queue;
    const MonitorFilters& filters;
    const KeyCalibrationSwitches& switches;
    KeyCalibrationData& calibration;
    PolyPressureTable& polyPressure;
    SustainPedalLevel& sustainLevel;
    const double startTime;

    /** The notes held after every note message the input queued (input
        thread), and after those of them the drain has handed to the
        keyboard state (message thread). Where the two differ, the ring
        overwrote what made the difference. */
    HeldNotes heldByInput, heldAsDrained;

    /** A message made on the message thread, and how many messages the input
        had queued when it was made. */
    struct LocalMessage
    {
        juce::MidiMessage message;
        uint64_t ringPosition;
    };
    std::deque<LocalMessage> localMessages; // message thread only
    SysExQueue sysExMessages;
    uint64_t nextRingPosition = 0; // message thread only: the ring's push the drain expects next
    Counts counts;                 // message thread only

    enum class Origin
    {
        input,
        local
    };

    void route (const juce::MidiMessage& message, Origin origin);
    void queueWithTimeStamp (const juce::MidiMessage& message, Origin origin);
    /** fromInput: the message came through the ring. */
    bool takeNextMessage (juce::MidiMessage& message, bool& fromInput);
    void reportOverwritten (uint64_t ringPosition);
    /** Gives the keyboard state what overwritten messages did to the keys. */
    void catchUpHeldNotes();
    /** Hands System Exclusive to the protocol handlers, then says whether
        the monitor shows the message. */
    bool handOverAndFilter (const juce::MidiMessage& message);
};
