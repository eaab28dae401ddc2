/*
 * Runs the traffic between the instrument's MIDI ports, the model and the listeners. Messages from
 * the input thread go through the router into a queue, which tick drains on the message thread;
 * replies then come back through the handle functions, which pass them to parsers, the firmware
 * stream or the calibration data. Outgoing bytes go through sendRawMessage, which counts the
 * answers they will bring before they leave. The presence poll opens the ports when the instrument
 * appears and stops the work when it goes. Opening an input takes two steps, openMidiInput and
 * then finishMidiInput. The tick timer sleeps while idle, and the atomic tickAwake tells the input
 * thread when to wake it.
 */
#include "session/InstrumentSession.h"

#include "protocol/MessageCatalogue.h"
#include "protocol/MidiMessageFormatter.h"
#include "protocol/ParameterReports.h"

#include "ProjectVersion.h"

#include <iostream>

// The router is handed members that the class declares before it, startTime and the incoming queue
// among them. Members are built in the order of declaration, so the router must stay below them
// there.
InstrumentSession::InstrumentSession (MidiPortBackend& p, ActivityLog& activityLog, Timers& t, MidiTrace* midiTrace)
    : log (activityLog), ports (p), timers (t), trace (midiTrace),
      router (*this, keyboardState, incomingQueue, monitorFilters, keyCalibrationSwitches, keyCalibration, polyPressure,
              sustainValue, startTime)
{
}

InstrumentSession::~InstrumentSession()
{
    // Once removed, the backend never calls the receiver again.
    ports.removeMidiInputDeviceCallback (lastInputIdentifier, this);
    // This and the cancelled update come after the receiver's removal: an input message arriving
    // in between could otherwise post a new wake-up for a session that is going away.
    aliveFlag->alive = false;
    cancelPendingUpdate();

    for (auto id : { tickTimer, finishInputTimer, presenceTimer, keyCalibrationEndTimer })
        timers.stopSessionTimer (id);
}

void InstrumentSession::addListener (Listener* listener)
{
    // Null and an already added listener are ignored, so each listener is called once per change.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void InstrumentSession::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
void InstrumentSession::start()
{
    // Raised before the timer starts, so that input arriving from now on posts no wake-up of its
    // own.
    tickAwake = true;
    setTickTimer (1);
    timers.startSessionTimer (presenceTimer, 1000);
}

void InstrumentSession::timerFired (int timerId)
{
    switch (timerId)
    {
        case tickTimer:
            tick();
            break;

        case finishInputTimer:
            finishMidiInput();
            break;

        case presenceTimer:
            pollInstrumentPresence();
            break;

        case keyCalibrationEndTimer:
            endKeyCalibrationInput();
            break;

        default:
            break;
    }
}

bool InstrumentSession::hasTickWork() const
{
    // The discovery countdown and the stream's time-outs advance by ticks, so the timer must keep
    // running for them even when no message is waiting.
    return router.hasQueuedMessages() || midiCiResponder.isDiscoveryArmed() || firmwareStream.isActive();
}

void InstrumentSession::tick()
{
    ticking = true;
    if (! bannerPosted)
    {
        bannerPosted = true;
        log.postInActivityLine (juce::String::formatted ("configurator build date: %d - %d - %4d",
                                                         ProjectVersion::releaseMonth, ProjectVersion::releaseDay,
                                                         ProjectVersion::releaseYear));
        log.postInActivityLine (juce::String::formatted ("Version: %d.%d.%d-%d", ProjectVersion::major,
                                                         ProjectVersion::minor, ProjectVersion::patch,
                                                         ProjectVersion::build));
    }

    // The stream goes first, so that a long drain does not hold its packets back. Key repaints
    // follow the drain, because their marks belong to messages the drain has just handled.
    tickFirmwareStream();
    midiCiResponder.tick();
    followDrainRate (router.drainQueue());
    repaintPendingKeys();

    if (hasTickWork())
    {
        tickAwake = true;
        setTickTimer (1);
    }
    else if (floodPace)
    {
        // The flood's next messages wait for the timer; the input posts none.
        tickAwake = true;
        setTickTimer (floodTickIntervalMs);
    }
    else
    {
        // Asleep while there is nothing to do: the input wakes the timer
        // again. The flag goes down before the last look at the queues, and
        // the input looks at the flag after its push, so one of the two
        // sees the other.
        tickAwake = false;

        // When this last look finds work, a timer that brought us here is still running and takes
        // it. After a tick run from handleAsyncUpdate the timer may be stopped, and that function
        // starts it.
        if (hasTickWork())
            tickAwake = true;
        else
            setTickTimer (0);
    }

    // Cleared before the callback, so the owner's end-of-tick work already sees isTicking as
    // false.
    ticking = false;

    if (onTickEnd)
        onTickEnd();
}

void InstrumentSession::tickFirmwareStream()
{
    if (! firmwareStream.isReadyToSend())
    {
        // Waiting (the time-outs count ticks), done, or paused by the target.
        firmwarePacer.stop();
        firmwareStream.firmwareStreamTick();
        return;
    }

    // The time is read once for the whole loop, which therefore sends at most two packets a tick.
    // With the next packet due at 1002 and a late tick at 1005, two go and the due time moves to
    // 1004; a third is refused because two already went at 1005. Later ticks make up the rest.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    while (firmwareStream.isReadyToSend() && firmwarePacer.isPacketDue (now))
    {
        firmwareStream.firmwareStreamTick();
        firmwarePacer.packetSent (now);
    }
}

void InstrumentSession::wakeTickTimer()
{
    tickAwake = true;

    // A timer running at the flood's slower interval is left at it; the next tick chooses the
    // interval again.
    if (! timers.isSessionTimerRunning (tickTimer))
        setTickTimer (1);
}

void InstrumentSession::setTickTimer (int intervalMs)
{
    // Ticks call this each time they stay awake, so a timer already running at the wanted interval
    // is not restarted.
    if (intervalMs > 0 && (intervalMs != tickTimerIntervalMs || ! timers.isSessionTimerRunning (tickTimer)))
        timers.startSessionTimer (tickTimer, intervalMs);
    else if (intervalMs == 0)
        timers.stopSessionTimer (tickTimer);

    tickTimerIntervalMs = intervalMs;
}

void InstrumentSession::followDrainRate (int drained)
{
    drainedInFloodWindow += drained;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The window closes at the first tick at least 10 ms after it opened, and until then the pace
    // stays as it was. With ticks every 4 ms that is about the third one. A count of 41 turns the
    // flood pace on, 40 turns it off. After a long sleep the window is already over, so the first
    // drain is judged by itself.
    if (now - floodWindowStartMs < floodWindowMs)
        return;

    floodPace = drainedInFloodWindow > floodMessagesPerWindow;
    floodWindowStartMs = now;
    drainedInFloodWindow = 0;
}

void InstrumentSession::handleAsyncUpdate()
{
    // Drain at once rather than a millisecond later; the timer takes the rest.
    tick();

    // Needed when the tick's last look found new work while the timer was stopped: tickAwake is
    // then up, so the input would post no further wake-up and the queue would wait.
    if (hasTickWork())
        wakeTickTimer();
}

//==============================================================================
void InstrumentSession::pollInstrumentPresence()
{
    bool present = false;

    for (const auto& device : ports.getAvailableInputs())
        present = present || device.name.contains ("Vardel") || device.name.contains ("Quill");

    reportSystemError();

    if (present && ! instrumentPresent)
    {
        instrumentPresent = true;
        // The queries below go out while the input is still closed, as refreshMidiPorts only
        // starts the timer that opens it. This flag makes the next poll, about a second later, ask
        // once more when answers can be heard.
        refreshPending = true;
        refreshMidiPorts();
        setSettingsEnabled (true);

        // A key calibration that ended while the instrument was away left it
        // in its diagnostic mode: normal play first, then the queries read
        // the settings it has again.
        if (owedReturnToNormalPlay.has_value() && outputFound == 1)
        {
            // Copied and cleared before it is used, so that it is carried out once. Without an
            // output it stays owed.
            const auto owed = *owedReturnToNormalPlay;
            owedReturnToNormalPlay.reset();
            returnToNormalPlay (owed.pressureGain, owed.playerSplit);
        }

        queryParameters();
        notifyListeners ([] (Listener& l) { l.instrumentPresenceChanged (true); });
    }
    else if (present && refreshPending)
    {
        refreshPending = false;
        queryParameters();
    }
    else if (! present && (instrumentPresent || inputFound == 1))
    {
        // inputFound also counts as having had the instrument, for one unplugged before a poll saw
        // it. The refresh below finds no matching input and sets it to 0, so a loss is handled
        // once and not at every poll.
        instrumentPresent = false;
        stopInstrumentWork();
        notifyListeners ([] (Listener& l) { l.instrumentPresenceChanged (false); });
        setSettingsEnabled (false);
        refreshMidiPorts();
        finishMidiInput();
    }
}

void InstrumentSession::stopInstrumentWork()
{
    log.postOutActivityLine ("Instrument disconnected");
    forgetAwaitedReports();
    firmwareStream.stopFirmwareStream();
    firmwarePacer.stop();
    midiCiResponder.armDiscovery (0);
    // Listed afresh, since closeVanishedOutput judges by this list and the old one still holds the
    // lost port.
    outputDevices = ports.getAvailableOutputs();
    closeVanishedOutput();
}

void InstrumentSession::closeVanishedOutput()
{
    if (midiOutput == nullptr)
        return;

    // Compared by identifier, because a port's place in the list can change when devices come and
    // go.
    for (const auto& device : outputDevices)
        if (device.identifier == openOutputIdentifier)
            return;

    midiOutput.reset();
    openOutputIdentifier.clear();
}

void InstrumentSession::reportSystemError()
{
    const auto error = ports.getSystemError();

    if (error.isEmpty())
    {
        systemErrorReported = false; // said again should the system go away again
        return;
    }

    if (systemErrorReported)
        return;

    systemErrorReported = true;
    const auto line = "No MIDI system available: " + error;
    log.postInActivityLine (line);
    std::cerr << line << std::endl;
}

void InstrumentSession::setSettingsEnabled (bool enabled)
{
    notifyListeners ([enabled] (Listener& l) { l.settingsEnabledChanged (enabled); });
}

//==============================================================================
void InstrumentSession::refreshMidiPorts()
{
    inputDevices = ports.getAvailableInputs();
    outputDevices = ports.getAvailableOutputs();
    reportSystemError();
    // Comes after the new listing it relies on, and before the matching port is opened.
    closeVanishedOutput();
    inputFound = 0;
    outputFound = 0;
    notifyListeners ([] (Listener& l) { l.midiPortsListed(); });

    auto matchesInstrument = [this] (const juce::String& name)
    {
        for (const auto& text : deviceNameMatches)
            if (text.isEmpty() || name.contains (text))
                return true;

        return false;
    };

    // Opens the first port whose name is the instrument's.
    auto openFirstMatch = [&] (const juce::Array<MidiPortInfo>& devices, uint8_t& found, auto&& open)
    {
        for (const auto& device : devices)
        {
            if (found == 0 && matchesInstrument (device.name))
            {
                // Set before the port is opened and not changed by the outcome: it says that a
                // matching port was listed. Whether the output did open is told by midiOutput.
                // Later matches are passed over.
                found = 1;
                open (devices.indexOf (device));
            }
        }
    };

    openFirstMatch (inputDevices, inputFound, [this] (int index) { openMidiInput (index); });
    openFirstMatch (outputDevices, outputFound, [this] (int index) { openMidiOutput (index); });

    if (inputFound == 1 && outputFound == 1)
    {
        midiCiResponder.armDiscovery();
        // The discovery countdown just armed moves only with ticks, and the timer may be asleep.
        wakeTickTimer();
        setSettingsEnabled (true);
    }
    else
    {
        setSettingsEnabled (false);
        log.postOutActivityLine ("Attach valid USB MIDI Device.");
    }

    notifyListeners ([] (Listener& l) { l.midiPortsRefreshed(); });
}

// First half of opening an input: lets go of the old one, notes the new one and leaves the opening
// to finishMidiInput 100 ms later. An index outside the list closes the old input and opens
// nothing.
void InstrumentSession::openMidiInput (int index)
{
    const auto identifier =
        juce::isPositiveAndBelow (index, inputDevices.size()) ? inputDevices[index].identifier : juce::String();

    ports.removeMidiInputDeviceCallback (lastInputIdentifier, this);
    ports.setMidiInputDeviceEnabled (lastInputIdentifier, false);

    if (identifier.isEmpty())
        return;

    // An input that is already enabled is switched off too, so finishMidiInput opens it afresh.
    if (ports.isMidiInputDeviceEnabled (identifier))
        ports.setMidiInputDeviceEnabled (identifier, false);

    lastInputIdentifier = identifier;
    lastInputIndex = index;
    timers.startSessionTimer (finishInputTimer, 100);
}

void InstrumentSession::finishMidiInput()
{
    // What the instrument answered while the input was closed is lost.
    forgetAwaitedReports();
    // Second half of opening an input. It works from lastInputIdentifier and lastInputIndex, so
    // both must be set before the timer fires.
    ports.setMidiInputDeviceEnabled (lastInputIdentifier, true);
    ports.addMidiInputDeviceCallback (lastInputIdentifier, this);

    selectedInputName = juce::isPositiveAndBelow (lastInputIndex, inputDevices.size())
                            ? inputDevices[lastInputIndex].name
                            : juce::String();
    notifyListeners ([this] (Listener& l) { l.midiInputChosen (lastInputIndex); });

    if (! ports.isMidiInputDeviceEnabled (lastInputIdentifier))
    {
        log.postInActivityLine ("ERROR: SET MIDI INPUT FAILED");
    }
    else if (midiOutput != nullptr)
    {
        // Asked only now that the input is enabled, so that the reply can be heard.
        requestBoardSize();
    }

    // Makes the timer a single shot, and cancels one still pending when this function was called
    // directly.
    timers.stopSessionTimer (finishInputTimer);
}

void InstrumentSession::openMidiOutput (int index)
{
    const auto identifier =
        juce::isPositiveAndBelow (index, outputDevices.size()) ? outputDevices[index].identifier : juce::String();
    // The old port is closed before the new one is opened. Assigning alone would open first and
    // close afterwards, with both held at once when the same port is chosen again.
    midiOutput.reset();
    midiOutput = ports.openOutput (identifier);
    // Stays empty after a failure, so the identifier names a port only while one is open.
    openOutputIdentifier = midiOutput != nullptr ? identifier : juce::String();

    if (midiOutput == nullptr)
        log.postInActivityLine ("SET MIDI OUTPUT FAILED");

    notifyListeners ([index] (Listener& l) { l.midiOutputChosen (index); });
}

bool InstrumentSession::isInstrumentListening() const
{
    // While the finish timer runs, the input is chosen but not yet open, and answers would be
    // lost.
    return instrumentPresent && midiOutput != nullptr && ! timers.isSessionTimerRunning (finishInputTimer) &&
           ports.isMidiInputDeviceEnabled (lastInputIdentifier);
}

void InstrumentSession::refreshPortsAndQuery()
{
    refreshMidiPorts();

    // Without the instrument's output no board is known any more.
    if (outputFound == 0 && instrumentModel.forgetBoardVariant())
        notifyListeners ([] (Listener& l) { l.instrumentInfoChanged(); });

    // Called at once instead of waiting for the timer, so the input is open before the queries go
    // out.
    finishMidiInput();
    queryParameters();
    log.postOutActivityLine ("Refresh MIDI Ports");
}

//==============================================================================
void InstrumentSession::sendRawMessage (const uint8_t* bytes, size_t length)
{
    const auto count = (int) (uint16_t) length;

    if (midiOutput == nullptr || bytes == nullptr || count == 0)
        return;

    // Comes after the check for an open output: a message that is dropped must not leave an answer
    // owed, or awaitedReports would wait for a reply that cannot come.
    noteAwaitedAnswers (bytes, (size_t) count);
    sendMessageNow (juce::MidiMessage (bytes, count, 0.0));
}

void InstrumentSession::sendMessageNow (const juce::MidiMessage& message)
{
    if (midiOutput == nullptr)
        return;

    if (trace != nullptr)
        trace->traceOut (message);

    midiOutput->sendMessageNow (message);
}

void InstrumentSession::sendUmpPacket (const UmpPacket& packet)
{
    uint8_t frame[maxUmpFrameSize];
    // Goes through sendRawMessage, so that packets too are counted for the answers they bring.
    sendRawMessage (frame, packUmpFrameTyped (packet, frame));
}

//==============================================================================
void InstrumentSession::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    if (trace != nullptr)
        trace->traceIn (message);

    // Queued before tickAwake is read. The other way round, the tick could fall asleep in between
    // and the message would lie there until another one came.
    router.handleIncomingMidiMessage (message);

    // The running timer drains what was just queued; only a sleeping one
    // needs the wake-up, which posts only when none is pending yet.
    if (! tickAwake.load())
        triggerAsyncUpdate();
}

void InstrumentSession::handleAsIncoming (const juce::MidiMessage& message)
{
    router.handleLocalMidiMessage (message);
    // This runs on the message thread, so the timer can be started directly, with no posted
    // update.
    wakeTickTimer();
}

juce::String InstrumentSession::describeMidiMessage (const juce::MidiMessage& message, const char* leading)
{
    // The leading colons pick the free function; without them the name would mean this member.
    return ::describeMidiMessage (message.getRawData(), message.getRawDataSize(), leading);
}

void InstrumentSession::repaintKeyLater (int note)
{
    // Marked before the message goes into the ring, so the tick that
    // drains it finds the mark; a mark the tick's look missed stays for the
    // tick that drains the next message.
    const auto key = (unsigned) note & 0x7F;
    // Note 70 sets bit 6 of word 1. The atomic OR keeps marks that are already there.
    keysToRepaint[key / 64].fetch_or (uint64_t { 1 } << (key % 64));
}

void InstrumentSession::repaintPendingKeys()
{
    for (size_t word = 0; word < keysToRepaint.size(); ++word)
    {
        // The exchange takes and clears a word's marks in one step, so a mark the input thread
        // sets meanwhile stays for a later tick. Each pass then drops the lowest mark from the
        // local copy: 1100 in binary gives bit 2, becomes 1000, gives bit 3 and ends at 0.
        for (auto marks = keysToRepaint[word].exchange (0); marks != 0; marks &= marks - 1)
        {
            const auto note = (int) (word * 64) + __builtin_ctzll (marks); // the lowest mark
            notifyListeners ([note] (Listener& l) { l.keyChanged (note); });
        }
    }
}

void InstrumentSession::handleMidiCi (const uint8_t* body, size_t length)
{
    midiCiResponder.handleMidiCi (body, length);
}

void InstrumentSession::handleLegacyReply (const uint8_t* body, size_t length)
{
    // The session is passed as the receiver of what the reply says, so settings and board data
    // come back through its InstrumentReports functions. replyState is shared with the firmware
    // stream, which keeps the update's progress there too.
    parseLegacyReply (body, length, replyState, log, *this);
    notifyListeners ([] (Listener& l) { l.legacyReplyHandled(); });
}

void InstrumentSession::handleUmpFrame (const uint8_t* body, size_t length)
{
    decodeUmpFrame (body, length, *this);
}

void InstrumentSession::handleKeyReport (int note, uint32_t value)
{
    // When the report is taken, its note enters the router as a program change made inside the
    // tool. The mask keeps it within the 7 bits a program number has.
    if (applyKeyReport (keyCalibration, note, value))
        router.handleLocalMidiMessage (juce::MidiMessage::programChange (1, note & 0x7F));
}

void InstrumentSession::handleSx8Packet (const UmpPacket& packet)
{
    // The pacer is checked after each packet and not just at the next tick: the target's pause and
    // its go-ahead may both be drained in one tick, and tickFirmwareStream would then never see
    // the pause.
    firmwareStream.handleSx8Packet (packet);

    // A pause the target asked for is no backlog to make up afterwards.
    if (! firmwareStream.isReadyToSend())
        firmwarePacer.stop();

    if (firmwareStream.isActive()) // a reply may wake the stream
        wakeTickTimer();
}

// The firmware stream's status replies arrive here as well, through handleStatusReply, so
// listeners hear of them in the same way.
void InstrumentSession::handleParameterReport (const UmpPacket& packet)
{
    ::handleParameterReport (packet, monitorFilters.showControllers != 0, log, *this);
    notifyListeners ([] (Listener& l) { l.parameterReportHandled(); });
}
