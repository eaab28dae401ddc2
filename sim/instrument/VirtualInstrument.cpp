/*
 * Acts as the instrument on the far side of a MIDI connection: it parses what the tool sends,
 * changes or reports its settings, and produces the messages of keys and pedals. Incoming bytes
 * pass from receive through the frame kind and legacy code to a handler, and malformed requests
 * are dropped without an answer. The handlers and the playing methods share one settings object,
 * so a changed channel or controller shows in the next message played. Key calibration, the pedal
 * sweep, MIDI-CI and firmware updates are left to member objects. Time passes only through
 * advanceClock, which the owner must call for timed output to appear.
 */
#include "sim/instrument/VirtualInstrument.h"

#include "protocol/MessageCatalogue.h"
#include "protocol/UmpTransport.h"
#include "session/KeyCalibrationData.h"
#include "sim/instrument/SettingEncoding.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace
{
constexpr size_t legacyHeaderSize = 3;    // 09 00 code, after F0
constexpr size_t fourfoldPayloadSize = 5; // flag, then the value four times
constexpr size_t boardSizeQueryPayloadSize = 6;
constexpr size_t umpHeaderSize = 2; // 09 kind, after F0
// A 32-bit word takes five data bytes, so the part between F0 and F7 is 2 + 5 x 4 = 22 bytes for a
// parameter query and 2 + 5 x 2 = 12 for a set.
constexpr size_t wordGroupSize = 5;
constexpr size_t parameterQueryWords = 4;
constexpr size_t parameterSetWords = 2;
constexpr uint32_t parameterSetType = 0x4;

constexpr uint8_t queryFlag = 0x00;
constexpr uint8_t setFlag = 0x01;
constexpr uint8_t replyFlag = 0x01;
// The key split reads its flag differently from the other values: 0 goes with a note, or with 0
// for a query, and 1 turns the split off.
constexpr uint8_t keySplitNoteFlag = 0x00;
constexpr uint8_t keySplitOffFlag = 0x01;

/** Bit 6 of a pedal key byte asks the instrument to store the value;
        without it the pair only names the pedal to report. */
constexpr uint8_t pedalStoreBit = 0x40;
// The fields a pedal reply lists, in this order. A key added here also needs a case in
// storePedalField and pedalField.
constexpr uint8_t pedalKeys[] = { 0, 1, 2, 4, 5, 6, 9 };
constexpr uint8_t pedalFlagsMask = 0x03;
constexpr uint8_t pedalChannelMask = 0x0F;

constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t noteOffStatus = 0x80;
constexpr uint8_t polyPressureStatus = 0xA0;
constexpr uint8_t controlChangeStatus = 0xB0;
constexpr size_t controlChangeSize = 3;
constexpr uint8_t universalSysExId = 0x7E; // MIDI-CI travels under it

bool isDataByte (int value)
{
    // Takes an int so that a caller's note or value is tested before it is narrowed; 300 cast to a
    // byte first would pass as 44.
    return value >= 0 && value < 0x80;
}

bool allDataBytes (const uint8_t* bytes, size_t count)
{
    // An empty range passes, so F0 F7 gets through here and is dropped later for its length.
    for (size_t i = 0; i < count; ++i)
        if (! isDataByte (bytes[i]))
            return false;

    return true;
}

bool allZero (const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;

    return true;
}

/** Flag byte, then one value repeated four times: a garbled repeat means
        a garbled request. */
bool isFourfold (const uint8_t* payload)
{
    // Reads payload[1] to payload[4], so callers must have checked for the full five bytes.
    return payload[1] == payload[2] && payload[1] == payload[3] && payload[1] == payload[4];
}

/** Word groups whose high-bit byte uses only its low four bits. */
bool readWords (const uint8_t* groups, size_t wordCount, UmpPacket& packet)
{
    for (size_t i = 0; i < wordCount; ++i)
    {
        const uint8_t* group = groups + wordGroupSize * i;

        // Four bits here and seven in each of the other four bytes make up the 32 bits. On failure
        // the packet may be partly filled, and the callers discard it.
        if (group[0] > 0x0F)
            return false;

        packet.words[i] = unpackUmpWord (group);
    }

    return true;
}

void storePedalField (PedalSettings& pedal, int key, uint8_t value)
{
    switch (key)
    {
        case 0:
            // A mode above 3 leaves the old one in place; the reply then shows the mode still
            // held.
            if (value <= pedalModeRaw)
                pedal.mode = value;
            break;
        case 1:
            pedal.hysteresis = value;
            break;
        case 2:
            pedal.controller = value;
            break;
        case 4:
            pedal.field4 = value;
            break;
        case 5:
            pedal.field5 = value;
            break;
        case 6:
            pedal.flags = value & pedalFlagsMask;
            break;
        case 9:
            // Keeps the channel within 0..15, because movePedal ORs it into the status byte.
            pedal.channel = value & pedalChannelMask;
            break;
        default:
            break;
    }
}

uint8_t pedalField (const PedalSettings& pedal, int key)
{
    switch (key)
    {
        case 0:
            return pedal.mode;
        case 1:
            return pedal.hysteresis;
        case 2:
            return pedal.controller;
        case 4:
            return pedal.field4;
        case 5:
            return pedal.field5;
        case 6:
            return pedal.flags;
        case 9:
            return pedal.channel;
        default:
            return 0;
    }
}
} // namespace

VirtualInstrument::VirtualInstrument (MessageSink messageSink, BoardLayout layout)
    : sink (std::move (messageSink)), boardLayout (layout)
{
}

void VirtualInstrument::setMessageSink (MessageSink newSink)
{
    sink = std::move (newSink);
}

//==============================================================================
void VirtualInstrument::receive (const uint8_t* data, size_t size)
{
    // Lets the code below read the first byte without further checks.
    if (data == nullptr || size == 0)
        return;

    const uint8_t status = data[0];

    if (status == sysexStart)
    {
        // Only a whole message counts: F0, data bytes, F7.
        if (size >= 2 && data[size - 1] == sysexEnd && allDataBytes (data + 1, size - 2))
        {
            // MIDI-CI gets the whole message with F0 and F7, while the maker's own handler gets
            // just the bytes between them.
            if (size > 2 && data[1] == universalSysExId)
                midiCi.receive (data, size);
            else
                handleMakerSysEx (data + 1, size - 2);
        }

        return;
    }

    // The low four bits of the status are masked off, which is what makes the channel irrelevant.
    if ((status & 0xF0) == controlChangeStatus && size == controlChangeSize && isDataByte (data[1]) &&
        isDataByte (data[2]))
        handleControlChange (data[1], data[2]);

    // Everything else, running status included, means nothing to the instrument.
}

// Both switches follow the same threshold: 64 and above is on, 63 and below is off.
void VirtualInstrument::handleControlChange (uint8_t controller, uint8_t value)
{
    // Accepted on any channel, answered with nothing.
    if (controller == ccMidiResolution)
        settings.fourteenBitResolution = value >= 64;
    else if (controller == ccControllerTransmission)
        settings.controllerTransmission = value >= 64;
}

void VirtualInstrument::handleMakerSysEx (const uint8_t* body, size_t length)
{
    // body: the bytes between F0 and F7.
    if (length < umpHeaderSize || body[0] != makerId)
        return;

    const uint8_t kind = body[1];

    // The kind byte picks the handler. Parameter frames must have their exact length, because
    // their handlers read a fixed number of word groups without checking again.
    if (kind == legacyFrameMarker && length >= legacyHeaderSize)
        handleLegacyFrame (body[2], body + legacyHeaderSize, length - legacyHeaderSize);
    else if (kind == UMP_PARAMETER_QUERY && length == umpHeaderSize + wordGroupSize * parameterQueryWords)
        handleParameterQuery (body + umpHeaderSize);
    else if (kind == UMP_PARAMETER_SET && length == umpHeaderSize + wordGroupSize * parameterSetWords)
        handleParameterSet (body + umpHeaderSize);
    else if (kind == umpKindPlain)
        firmwareTarget.handleUmpFrame (body, length);
}

// The payload begins after the code byte, and length counts the payload alone.
void VirtualInstrument::handleLegacyFrame (uint8_t code, const uint8_t* payload, size_t length)
{
    switch (code)
    {
        case LEG_BOARD_SIZE:
            // One zero byte more than the other queries.
            if (length == boardSizeQueryPayloadSize && allZero (payload, length))
                sendBoardSize();
            break;

        case LEG_PEDAL_CONFIG:
            handlePedalConfig (payload, length);
            break;

        case LEG_FACTORY_RESTORE:
            if (length == 0)
            {
                // Replaces the settings as a whole but not the board layout, and does not stop a
                // calibration, a pedal sweep or a firmware update in progress.
                settings = InstrumentSettings::factory();
                const uint8_t done[] = { sysexStart, makerId, legacyFrameMarker, LEG_FACTORY_RESTORE, sysexEnd };
                send (done, sizeof (done));
            }
            break;

        case LEG_DEEP_CHILL:
        case LEG_FIRMWARE_STATUS:
        case LEG_FIRMWARE_STEP_2:
            if (length == 0)
                firmwareTarget.handleLegacyCommand (code);
            break;

        // Needs its own case: legacyValueOf gives nothing for this code, so the default branch
        // would ignore it.
        case LEG_KEY_SPLIT:
            if (length == fourfoldPayloadSize)
                handleKeySplitRequest (payload);
            break;

        case LEG_KEY_ADJUST:
            handleKeyAdjust (payload, length);
            break;

        default:
            // legacyValueOf doubles as the list of known value codes. This test is also what
            // allows handleValueRequest to dereference its result.
            if (length == fourfoldPayloadSize && legacyValueOf (settings, code).has_value())
                handleValueRequest (code, payload);
            break;
    }
}

void VirtualInstrument::handleValueRequest (uint8_t code, const uint8_t* payload)
{
    if (! isFourfold (payload))
        return;

    const uint8_t flag = payload[0];
    const uint8_t value = payload[1];

    // A query must carry zeros; flag 0 with another value matches neither branch and gets no
    // reply.
    if (flag == queryFlag && value == 0)
    {
        // a query: answered below
    }
    else if (flag == setFlag)
    {
        // A value the setting cannot take is refused; the reply then tells
        // the tool what the instrument still holds.
        storeLegacyValue (settings, code, value);
    }
    else
    {
        return;
    }

    // The reply is read back from the settings, so it serves queries, accepted sets and refused
    // ones alike. A velocity sensitivity of 0 is answered with 103 four times.
    sendValueReply (code, replyFlag, *legacyValueOf (settings, code));
}

void VirtualInstrument::handleKeyAdjust (const uint8_t* payload, size_t length)
{
    // An empty payload is a command in itself, and a single byte selects one of the other two.
    // Nothing is answered from here.
    if (length == 0)
        keyCalibration.findAllRests();
    else if (length == 1 && payload[0] == keyAdjustDownPositions)
        keyCalibration.findDownPositions (settings.keyCalibrationMode >> 25); // a 7-bit value, MSB-justified
    else if (length == 1 && payload[0] == keyAdjustFixedMode)
        keyCalibration.enterFixedMode();
}

void VirtualInstrument::handleKeySplitRequest (const uint8_t* payload)
{
    if (! isFourfold (payload))
        return;

    const uint8_t flag = payload[0];
    const uint8_t note = payload[1];

    // Note 0 marks the query, which leaves it unavailable as a split note; it is also the value of
    // keySplitOff.
    if (flag == keySplitNoteFlag && note == 0)
    {
        // a query
    }
    else if (flag == keySplitNoteFlag)
    {
        // A note outside the keyboard's range is ignored, and the reply below then shows the split
        // still in force.
        if (KeyCalibrationData::coversNote (note))
            settings.keySplitNote = note;
    }
    else if (flag == keySplitOffFlag)
    {
        // The note bytes must match one another but are otherwise not looked at.
        settings.keySplitNote = keySplitOff;
    }
    else
    {
        return;
    }

    // With no split the reply is flag 1 and zeros; with a split at 60 it is flag 0 and 60 four
    // times.
    if (settings.keySplitNote == keySplitOff)
        sendValueReply (LEG_KEY_SPLIT, keySplitOffFlag, 0);
    else
        sendValueReply (LEG_KEY_SPLIT, keySplitNoteFlag, (uint8_t) settings.keySplitNote);
}

void VirtualInstrument::handlePedalConfig (const uint8_t* pairs, size_t length)
{
    // Refused before the loop, so a message with an odd byte does not get some of its pairs
    // stored.
    if (length == 0 || length % 2 != 0)
        return;

    // Collects the pedals mentioned, so that one named by several pairs gets a single reply, sent
    // after the last pair has been stored.
    bool pedalNamed[pedalCount] {};

    for (size_t i = 0; i < length; i += 2)
    {
        const uint8_t keyByte = pairs[i];
        // Bits 5..4 are the pedal and bits 3..0 the key: 0x52 stores the controller number of
        // pedal 1, and 0x12 just asks for that pedal. The mask keeps the index within the four
        // records.
        const int pedal = (keyByte >> 4) & 0x03;
        pedalNamed[pedal] = true;

        if ((keyByte & pedalStoreBit) != 0)
            storePedalField (settings.pedals[(size_t) pedal], keyByte & 0x0F, pairs[i + 1]);

        // Sustain calibration is a mode of its own, not a stored one.
        if (keyByte == sustainPedalModeKey)
        {
            // Any other value under this key ends a sweep that is running.
            if (pairs[i + 1] == VirtualPedalSweep::calibrationMode)
                pedalSweep.start (settings.pedals[frontPedal].channel);
            else
                pedalSweep.stop();
        }
    }

    for (int pedal = 0; pedal < pedalCount; ++pedal)
        if (pedalNamed[pedal])
            sendPedalReply (pedal);
}

void VirtualInstrument::handleParameterQuery (const uint8_t* groups)
{
    UmpPacket query;

    // The first word must match the query form exactly; an address parameterWordOf does not know
    // also ends without a reply.
    if (! readWords (groups, parameterQueryWords, query) || query.words[0] != parameterQueryWord0)
        return;

    const uint32_t address = query.words[2];
    const auto word = parameterWordOf (settings, address);

    if (! word.has_value())
        return;

    // The report mirrors the query's first two words; the tool reads the
    // address from word 2 and the value from the upper half of word 3.
    UmpPacket report;
    report.words[0] = query.words[0];
    report.words[1] = query.words[1];
    report.words[2] = address;
    // The lower half is cleared in the report but stays in the settings: a stored 0x12345678 is
    // reported as 0x12340000.
    report.words[3] = *word & 0xFFFF0000u;

    uint8_t frame[maxUmpFrameSize];
    send (frame, packUmpFrame (report, umpKindPlain, frame));
}

void VirtualInstrument::handleParameterSet (const uint8_t* groups)
{
    UmpPacket packet;

    // The top four bits of word 0 are the message type, and the whole word is the address:
    // 0x4020412F >> 28 is 4.
    if (! readWords (groups, parameterSetWords, packet) || (packet.words[0] >> 28) != parameterSetType)
        return;

    // The result is not used, because a set gets no answer either way; the tool has to query to
    // see whether the value was taken.
    storeParameterWord (settings, packet.words[0], packet.words[1]);
}

//==============================================================================
void VirtualInstrument::sendBoardSize()
{
    const auto& sizes = boardLayout.keyCounts;
    // The counts and the variant are cut to seven bits so that they remain valid SysEx data.
    const uint8_t reply[] = { sysexStart,
                              makerId,
                              legacyFrameMarker,
                              LEG_BOARD_SIZE,
                              replyFlag,
                              (uint8_t) (sizes[0] & 0x7F),
                              (uint8_t) (sizes[1] & 0x7F),
                              (uint8_t) (sizes[2] & 0x7F),
                              (uint8_t) (sizes[3] & 0x7F),
                              (uint8_t) (boardLayout.variant & 0x7F),
                              sysexEnd };
    send (reply, sizeof (reply));
}

void VirtualInstrument::sendValueReply (uint8_t code, uint8_t flag, uint8_t value)
{
    // The value goes out four times, in the same fourfold layout that isFourfold demands of
    // requests.
    const uint8_t reply[] = {
        sysexStart, makerId, legacyFrameMarker, code, flag, value, value, value, value, sysexEnd
    };
    send (reply, sizeof (reply));
}

void VirtualInstrument::sendPedalReply (int pedal)
{
    const auto& record = settings.pedals[(size_t) pedal];
    // With seven keys this is 4 + 14 + 1 = 19 bytes, and it grows along with pedalKeys.
    uint8_t reply[4 + 2 * sizeof (pedalKeys) + 1]; // F0 09 00 23, the pairs, F7
    size_t size = 0;

    for (auto byte : { sysexStart, makerId, legacyFrameMarker, LEG_PEDAL_CONFIG })
        reply[size++] = byte;

    for (auto key : pedalKeys)
    {
        // Pedal 2 with key 9 becomes 0x29. The store bit stays clear in a reply.
        reply[size++] = (uint8_t) ((pedal << 4) | key);
        reply[size++] = pedalField (record, key);
    }

    reply[size++] = sysexEnd;
    send (reply, size);
}

//==============================================================================
void VirtualInstrument::play (const uint8_t* data, size_t size)
{
    // The bytes go out as given, without a check that they form a valid message.
    if (data != nullptr && size > 0)
        send (data, size);
}

void VirtualInstrument::pressKey (int note, int velocity)
{
    // Key calibration sees the press first and may send output of its own; when it returns true it
    // has used the press, and no note-on follows.
    if (keyCalibration.pressKey (note, [this] (const uint8_t* data, size_t size) { send (data, size); }))
        return;

    sendChannelMessage ((uint8_t) (noteOnStatus | settings.midiChannel), note, velocity);
}

void VirtualInstrument::releaseKey (int note)
{
    // Sent without asking key calibration, so a press it used is still followed by a note-off.
    sendChannelMessage ((uint8_t) (noteOffStatus | settings.midiChannel), note, 0);
}

void VirtualInstrument::applyPressure (int note, int pressure)
{
    sendChannelMessage ((uint8_t) (polyPressureStatus | settings.midiChannel), note, pressure);
}

void VirtualInstrument::movePedal (PedalNumber pedal, int value)
{
    // An enum can be cast from any number, so the range is checked before it indexes the array.
    if (pedal < frontPedal || pedal >= pedalCount)
        return;

    const auto& record = settings.pedals[(size_t) pedal];
    // Uses the pedal's own channel, not the keyboard's midiChannel. Under factory settings the
    // back pedal sends B0 43 and the value.
    sendChannelMessage ((uint8_t) (controlChangeStatus | record.channel), record.controller, value);
}

void VirtualInstrument::playBurst (int firstNote, int count, int velocity)
{
    // All keys go down before the first comes up, so the notes overlap: 60 with a count of 3 gives
    // on 60, 61, 62, then off 60, 61, 62. A count of 0 or less plays nothing.
    for (int i = 0; i < count; ++i)
        pressKey (firstNote + i, velocity);

    for (int i = 0; i < count; ++i)
        releaseKey (firstNote + i);
}

//==============================================================================
void VirtualInstrument::advanceClock (double elapsedMs)
{
    // Goes through send, so a sink set later by setMessageSink is the one used. The firmware
    // target is not given this because it holds its own send function.
    const auto output = [this] (const uint8_t* data, size_t size) { send (data, size); };
    keyCalibration.advanceClock (elapsedMs, output);
    pedalSweep.advanceClock (elapsedMs, output);
    firmwareTarget.advanceClock (elapsedMs);
}

double VirtualInstrument::millisecondsUntilNextEvent() const
{
    // A negative value means nothing is scheduled. The loop skips negative entries and keeps the
    // smallest of the rest: -1, 20 and 5 give 5.
    double next = -1.0;

    for (const auto until : { keyCalibration.millisecondsUntilNextReport(), pedalSweep.millisecondsUntilNextValue(),
                              firmwareTarget.millisecondsUntilNextEvent() })
        if (until >= 0.0 && (next < 0.0 || until < next))
            next = until;

    return next;
}

void VirtualInstrument::powerCycle()
{
    // What the instrument stores survives; the routines it was running do not.
    keyCalibration.enterFixedMode();
    // Stopping the sweep leaves the stored pedal record as it is.
    pedalSweep.stop();
    firmwareTarget.powerCycle();
}

// Expects status to hold its channel already; the two data values may be any int.
void VirtualInstrument::sendChannelMessage (uint8_t status, int data1, int data2)
{
    // A note or value no MIDI message can carry is not sent at all.
    if (! isDataByte (data1) || ! isDataByte (data2))
        return;

    const uint8_t message[] = { status, (uint8_t) data1, (uint8_t) data2 };
    send (message, sizeof (message));
}

void VirtualInstrument::send (const uint8_t* data, size_t size)
{
    // Without a sink the message is dropped, and nothing is queued for a sink set later.
    if (sink)
        sink (data, size);
}
