#pragma once

#include "sim/instrument/InstrumentSettings.h"
#include "sim/instrument/VirtualFirmwareTarget.h"
#include "sim/instrument/VirtualKeyCalibration.h"
#include "sim/instrument/VirtualMidiCi.h"
#include "sim/instrument/VirtualPedalSweep.h"

#include <cstddef>
#include <cstdint>
#include <functional>

/** The instrument's side of the protocol, without hardware: it answers the
    tool's requests as the Quillon does and keeps every setting the tool can
    query or set. No threads and no locks: whoever owns it calls it from one
    thread at a time.

    Replies, and whatever the instrument plays, leave through the message
    sink, one complete MIDI message per call, synchronously from within
    receive() or the play functions. Input that the instrument does not
    understand (unknown codes, truncated or malformed frames, data bytes
    without a status byte) is ignored. */
class VirtualInstrument
{
public:
    /** Receives one complete MIDI message sent by the instrument. */
    using MessageSink = std::function<void (const uint8_t* data, size_t size)>;

    explicit VirtualInstrument (MessageSink sink = {}, BoardLayout layout = {});
    VirtualInstrument (const VirtualInstrument&) = delete;
    VirtualInstrument& operator= (const VirtualInstrument&) = delete;

    void setMessageSink (MessageSink newSink);

    const InstrumentSettings& getSettings() const { return settings; }
    const BoardLayout& getBoardLayout() const { return boardLayout; }
    void setBoardLayout (const BoardLayout& newLayout) { boardLayout = newLayout; }

    /** MIDI-CI: the instrument's conversation with the tool. */
    VirtualMidiCi& getMidiCi() { return midiCi; }
    const VirtualMidiCi& getMidiCi() const { return midiCi; }
    /** Firmware: version texts, the firmware stream's target, fault injection. */
    VirtualFirmwareTarget& getFirmwareTarget() { return firmwareTarget; }
    const VirtualFirmwareTarget& getFirmwareTarget() const { return firmwareTarget; }

    /** One complete MIDI message from the tool. data may be null when size is 0. */
    void receive (const uint8_t* data, size_t size);

    // The instrument plays: messages it sends on its own, as a player causes them.

    /** Sends any message as it stands. */
    void play (const uint8_t* data, size_t size);
    /** Note on / note off on the instrument's MIDI channel. While the
        instrument finds the keys' down positions, a pressed key reports its
        position instead. */
    void pressKey (int note, int velocity);
    void releaseKey (int note);
    /** Polyphonic pressure on the instrument's MIDI channel. */
    void applyPressure (int note, int pressure);
    /** The pedal's controller on the pedal's own channel. */
    void movePedal (PedalNumber pedal, int value);
    /** count keys from firstNote upwards struck one after the other, then
        released in the same order: 2 * count messages. */
    void playBurst (int firstNote, int count, int velocity);

    // Routines that take time (key calibration, the pedal sweep of sustain
    // calibration, a paused firmware stream): the owner advances the
    // instrument's clock.

    void advanceClock (double elapsedMs);
    /** Switched off and on again: the settings and the installed firmware
        stay, the routines in progress (key calibration, the pedal sweep,
        a firmware stream) end. */
    void powerCycle();
    /** Milliseconds until the instrument next sends on its own (0 when
        something is due), or a negative value when nothing is scheduled. */
    double millisecondsUntilNextEvent() const;

    /** Failing rests, automatic key presses. */
    VirtualKeyCalibration& getKeyCalibration() { return keyCalibration; }

private:
    void handleKeyAdjust (const uint8_t* payload, size_t length);
    void handleControlChange (uint8_t controller, uint8_t value);
    void handleMakerSysEx (const uint8_t* body, size_t length);
    void handleLegacyFrame (uint8_t code, const uint8_t* payload, size_t length);
    void handleValueRequest (uint8_t code, const uint8_t* payload);
    void handleKeySplitRequest (const uint8_t* payload);
    void handlePedalConfig (const uint8_t* pairs, size_t length);
    void handleParameterQuery (const uint8_t* groups);
    void handleParameterSet (const uint8_t* groups);

    void sendBoardSize();
    void sendValueReply (uint8_t code, uint8_t flag, uint8_t value);
    void sendPedalReply (int pedal);
    void sendChannelMessage (uint8_t status, int data1, int data2);
    void send (const uint8_t* data, size_t size);

    MessageSink sink;
    BoardLayout boardLayout;
    InstrumentSettings settings = InstrumentSettings::factory();
    VirtualMidiCi midiCi { [this] (const uint8_t* data, size_t size) { send (data, size); } };
    VirtualFirmwareTarget firmwareTarget { [this] (const uint8_t* data, size_t size) { send (data, size); },
                                           boardLayout };
    VirtualKeyCalibration keyCalibration;
    VirtualPedalSweep pedalSweep;
};
