#include "session/routing/IncomingMidiRouter.h"

#include <cstdio>

IncomingMidiRouter::IncomingMidiRouter (Host& h, juce::MidiKeyboardState& state, IncomingQueue& q,
                                        const MonitorFilters& f, const KeyCalibrationSwitches& s, KeyCalibrationData& c,
                                        PolyPressureTable& p, SustainPedalLevel& sustain, double start)
    : host (h), keyboardState (state), queue (q), filters (f), switches (s), calibration (c), polyPressure (p),
      sustainLevel (sustain), startTime (start)
{
}

bool IncomingMidiRouter::pitchWheelPasses (int value)
{
    return value == 16383 || value == 8192 || value % 100 < 50;
}

void IncomingMidiRouter::queueWithTimeStamp (const juce::MidiMessage& message, Origin origin)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size >= 3 && (data[0] & 0xF0) == 0xE0 && ! pitchWheelPasses (data[2] * 128 + data[1]))
        return;

    // Messages made inside the tool (the key-report hand-over) carry no time;
    // they are stamped with the time they arrive here.
    auto seconds = message.getTimeStamp();

    if (seconds <= 0.0)
        seconds = juce::Time::getMillisecondCounterHiRes() * 0.001;

    const auto stamp = seconds - startTime;

    if (origin == Origin::local)
    {
        localMessages.push_back ({ juce::MidiMessage (message, stamp), queue.pushedCount() });
        return;
    }

    // Recorded before the push: a drain that finds this message overwritten
    // has seen the push that overwrote it, and so this record too.
    heldByInput.apply (message);

    if (data[0] != 0xF0 || ! sysExMessages.push (message, stamp, queue.pushedCount()))
        queue.push (juce::MidiMessage (message, stamp)); // a full System Exclusive queue sends the rest this way
}

void IncomingMidiRouter::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    route (message, Origin::input);
}

void IncomingMidiRouter::handleLocalMidiMessage (const juce::MidiMessage& message)
{
    route (message, Origin::local);
}

bool IncomingMidiRouter::hasQueuedMessages() const
{
    return queue.size() > 0 || ! localMessages.empty() || sysExMessages.size() > 0;
}

void IncomingMidiRouter::route (const juce::MidiMessage& message, Origin origin)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size < 1)
        return;

    const int status = data[0];
    const int kind = status & 0xF0;

    if (switches.keyCalibrationActive.load (std::memory_order_relaxed) != 0)
    {
        // During key calibration the instrument's own notes are hidden and
        // its key reports (program changes) light the keys instead.
        if (kind == 0x80 || kind == 0x90)
            return;

        if (kind == 0xC0 && size >= 2)
        {
            const int note = data[1] & 0x7F;
            const bool echo = switches.keyCalibrationNoteEcho.load (std::memory_order_relaxed) != 0;
            const bool release = echo && status != 0xC0;

            auto noteMessage = release ? juce::MidiMessage (0x80, note, 0x00) : juce::MidiMessage (0x90, note, 0xFF);
            noteMessage.setTimeStamp (message.getTimeStamp());

            queueWithTimeStamp (noteMessage, origin);

            if (echo && KeyCalibrationData::coversNote (note))
                calibration.keyDown[note - KeyCalibrationData::lowestNote].store (1, std::memory_order_relaxed);

            return;
        }
    }

    if (kind == 0xA0 && size >= 3)
    {
        polyPressure.values[data[1] & 0x7F].store (data[2], std::memory_order_relaxed);
        host.repaintKeyLater (data[1] & 0x7F);
    }

    // The pedal calibration's meter shows the pedal whatever the monitor's
    // filters let through.
    if (kind == 0xB0 && size >= 3 && (data[1] == 64 || data[1] == 21))
        sustainLevel.store (data[2], std::memory_order_relaxed);

    queueWithTimeStamp (message, origin);
}

bool IncomingMidiRouter::handOverAndFilter (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    const int status = data[0];
    const int kind = status & 0xF0;
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;

    if (status == 0xF0)
    {
        const auto* body = data + 1;
        const auto length = (size_t) (size - 1);

        if (length >= 3 && body[0] == 0x7E && body[1] == 0x7F && body[2] == 0x0D)
        {
            host.handleMidiCi (body, length);
            return false;
        }

        if (length >= 2 && body[0] == 0x09 && body[1] == 0x00)
            host.handleLegacyReply (body, length);
        else if (length >= 2 && body[0] == 0x09 && body[1] == 0x21)
            host.handleUmpFrame (body, length);

        return filters.showSysex != 0;
    }

    switch (kind)
    {
        case 0x90:
            return d2 > 0 ? filters.showNoteOn != 0 : filters.showNoteOff != 0;
        case 0x80:
            return filters.showNoteOff != 0;
        case 0xA0:
            return filters.showPressure != 0;
        case 0xB0:
            return filters.showControllers != 0 && (d1 != 64 || filters.showSustain != 0);
        default:
            return true;
    }
}

void IncomingMidiRouter::handleMonitoredMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 1 || ! handOverAndFilter (message))
        return;

    if (switches.keyCalibrationActive.load (std::memory_order_relaxed) != 0)
        return;

    // The time stamp goes into the line's own string: one allocation a line.
    if (filters.showTime == 0)
    {
        host.postInActivityLine (host.describeMidiMessage (message, ""));
        return;
    }

    const auto prefix = timeStampPrefix (message.getTimeStamp());
    host.postInActivityLine (host.describeMidiMessage (message, prefix.data()));
}

IncomingMidiRouter::TimeStampText IncomingMidiRouter::timeStampPrefix (double x)
{
    const int hours = (int) (x / 3600.0) % 24;
    const int minutes = (int) (x / 60.0) % 60;
    const int seconds = (int) x % 60;
    const int milliseconds = (int) (x * 1000.0) % 1000;
    TimeStampText prefix {};
    std::snprintf (prefix.data(), prefix.size(), "%02d:%02d:%02d.%03d  -  ", hours, minutes, seconds, milliseconds);
    return prefix;
}

juce::String IncomingMidiRouter::notShownLine (uint64_t count)
{
    return "... " + juce::String (count) + (count == 1 ? " message" : " messages") + " not shown\r\n";
}

void IncomingMidiRouter::reportOverwritten (uint64_t ringPosition)
{
    // Only this thread takes messages out, so every push before ringPosition
    // that it has not taken was overwritten in the ring.
    if (ringPosition <= nextRingPosition)
        return;

    const auto lost = ringPosition - nextRingPosition;
    nextRingPosition = ringPosition;
    counts.notShown += lost;
    catchUpHeldNotes();

    if (switches.keyCalibrationActive.load (std::memory_order_relaxed) == 0)
        host.postInActivityLine (notShownLine (lost));
}

void IncomingMidiRouter::catchUpHeldNotes()
{
    // The input's record may be ahead of the drain (messages still in the
    // ring); those messages then apply again on top, which ends in the same
    // keys, and what comes last decides, as it would have.
    for (int note = 0; note < 128; ++note)
    {
        const auto held = heldByInput.channelsHolding (note);
        const auto drained = heldAsDrained.channelsHolding (note);
        const auto velocity = heldByInput.velocityOf (note);
        // Released and struck again, or struck on another channel: the key
        // shows the last strike.
        const bool struckAgain = held != 0 && velocity != heldAsDrained.velocityOf (note);

        if (held == drained && ! struckAgain)
            continue;

        for (int channel = 1; channel <= 16; ++channel)
        {
            const auto bit = (uint16_t) (1u << (channel - 1));
            const bool on = (held & bit) != 0;

            if (on == ((drained & bit) != 0) && ! (on && struckAgain))
                continue;

            const int status = (on ? 0x90 : 0x80) | (channel - 1);
            keyboardState.processNextMidiEvent (juce::MidiMessage (status, note, on ? velocity : 0));
        }

        heldAsDrained.set (note, held, velocity);
    }
}

bool IncomingMidiRouter::takeNextMessage (juce::MidiMessage& message, bool& fromInput)
{
    fromInput = false;
    reportOverwritten (queue.consumedCount());

    // System Exclusive and local messages go once everything the input put
    // into the ring before them is out; System Exclusive first, since the
    // input had it before the message thread made anything of it.
    uint64_t sysExPosition = 0;

    if (sysExMessages.peekRingPosition (sysExPosition) && queue.consumedCount() >= sysExPosition)
        return sysExMessages.pop (message);

    if (! localMessages.empty() && queue.consumedCount() >= localMessages.front().ringPosition)
    {
        // Copied, not moved: this JUCE's move assignment drops the heap
        // buffer a long SysEx left in the target, so it would leak.
        message = localMessages.front().message;
        localMessages.pop_front();
        return true;
    }

    uint64_t position = 0;

    if (! queue.pop (message, position))
        return false;

    reportOverwritten (position);
    nextRingPosition = position + 1;
    fromInput = true;
    return true;
}

int IncomingMidiRouter::drainQueue (double maxMilliseconds)
{
    const int queuedAtStart = queue.size() + (int) localMessages.size() + sysExMessages.size();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    int handled = 0;
    juce::MidiMessage message;
    bool fromInput = false;

    while (handled < queuedAtStart && takeNextMessage (message, fromInput))
    {
        // The keyboard state follows here, on the message thread alone and in
        // the order of arrival: JUCE's MidiKeyboardState::processNextMidiEvent
        // takes no lock, and messages made on this thread reach it too.
        keyboardState.processNextMidiEvent (message);

        if (fromInput)
            heldAsDrained.apply (message);

        handleMonitoredMessage (message);
        ++handled;
        ++counts.handled;

        if ((handled & 31) == 0 && juce::Time::getMillisecondCounterHiRes() - started > maxMilliseconds)
            break;
    }

    return handled;
}
