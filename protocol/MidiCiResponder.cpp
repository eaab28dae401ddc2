/*
 * Holds the tool's side of a MIDI-CI conversation: discovery, protocol negotiation, the protocol
 * test and profile configuration. An incoming message is copied into one working buffer, checked
 * and dispatched by type; most answers are made by editing that buffer in place and sending it up
 * to its first F7. The steps of the conversation are not tracked, so each answer follows from the
 * message just received and the profile table. Separately, a tick countdown can send the tool's
 * own Discovery inquiry.
 */
#include "protocol/MidiCiResponder.h"

#include "protocol/MidiCiLayout.h"

#include <algorithm>
#include <cstring>

namespace
{
using namespace MidiCiLayout;

// The same four bytes stand as the source in discoveryInquiry and must change together with it: a
// reply comes back to the MUID in the inquiry, and one that differs from ownMuid is answered with
// a NAK.
constexpr uint8_t ownMuid[muidSize] = { 0x04, 0x05, 0x06, 0x07 };
constexpr uint8_t broadcastMuid[muidSize] = { 0x7F, 0x7F, 0x7F, 0x7F };
constexpr uint8_t reportMuid[muidSize] = { 0x00, 0x00, 0x00, 0x00 };

/** Bytes 14..29 of the tool's Reply to Discovery: manufacturer, family,
    model, software revision, category (protocol negotiation and profile
    configuration), largest System Exclusive it takes (128 bytes). */
constexpr uint8_t replyIdentity[] = { 0x09, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                                      0x05, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00 };
constexpr size_t discoveryReplyEnd = payloadByte + sizeof (replyIdentity); // byte 30: F7
constexpr uint8_t makerManufacturerId[] = { 0x09, 0x00, 0x00 };
// Payload byte 14 plus three bytes of manufacturer, two of family and two of model makes 21.
constexpr size_t softwareRevisionByte = 21;

/** The tool's own Discovery inquiry, to every device. */
constexpr uint8_t discoveryInquiry[] = { 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x04, 0x05, 0x06, 0x07, 0x7F,
                                         0x7F, 0x7F, 0x7F, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                         0x00, 0x00, 0x00, 0x0E, 0x00, 0x10, 0x00, 0x00, 0xF7 };

/** MIDI 1.0 protocol (preferred), then MIDI 2.0 protocol. */
constexpr uint8_t protocols[2][protocolSize] = { { 0x01, 0x00, 0x00, 0x00, 0x00 }, { 0x02, 0x00, 0x00, 0x00, 0x00 } };
constexpr uint8_t authorityLevel = 0x30;

/** Test New Protocol messages carry 00..2F in bytes 15..62 and F7 at 63. */
constexpr size_t testDataByte = 15;
constexpr size_t testDataSize = 48;
constexpr size_t testMessageEnd = testDataByte + testDataSize;

bool sameMuid (const uint8_t* a, const uint8_t* b)
{
    return std::memcmp (a, b, muidSize) == 0;
}

// These types are handled even when they are not addressed to ownMuid, for instance when
// broadcast. Any other type with a foreign destination gets a NAK.
bool acceptedForAnyDestination (uint8_t type)
{
    return type == profileEnabledReport || type == profileDisabledReport || type == discovery || type == invalidateMuid;
}
} // namespace

// Sets the starting state of the two profiles the tool knows. Later messages only switch an entry
// between enabled and disabled; an ID that is not in the table is never added.
MidiCiResponder::MidiCiResponder (MidiSender& midiSender, ActivityLog& activityLog)
    : sender (midiSender), log (activityLog)
{
    profiles[0] = { CiProfileEntry::enabled, { 0x7E, 0x21, 0x00, 0x01, 0x01 } };
    profiles[1] = { CiProfileEntry::disabled, { 0x7E, 0x40, 0x01, 0x01, 0x01 } };
}

//==============================================================================
void MidiCiResponder::handleMidiCi (const uint8_t* body, size_t length)
{
    // The caller's body starts after F0, so byte positions in MidiCiLayout match the buffer only
    // once F0 is put back in front.
    const size_t messageSize = length + 1; // F0 included

    // The header up to the destination MUID and an F7 at least; the working
    // buffer holds nothing longer than maxMessageSize.
    if (body == nullptr || messageSize < headerSize + 1 || messageSize > maxMessageSize)
        return;

    // Clearing matters because the answers read fixed positions whatever the message's length: a
    // short message then shows zeros there, not bytes of the one before, and transmit cannot stop
    // at an old F7.
    buffer.fill (0);
    buffer[0] = 0xF0;
    std::memcpy (buffer.data() + 1, body, length);

    // This comes before the MUID test so that other System Exclusive messages are dropped silently
    // and do not draw a NAK.
    if (buffer[1] != universalSysEx || buffer[2] != toFunctionBlock || buffer[3] != midiCiSubId ||
        buffer[versionByte] != midiCiVersion)
        return;

    const uint8_t type = buffer[typeByte];

    if (! sameMuid (buffer.data() + destinationMuidByte, ownMuid) && ! acceptedForAnyDestination (type))
    {
        sendNak();
        return;
    }

    switch (type)
    {
        case discovery:
            // The size is handed on because the answer overwrites bytes 14 to 29 and must know
            // whether the inquiry's F7 was among them.
            answerDiscovery (messageSize);
            break;
        case replyToDiscovery:
            answerReplyToDiscovery();
            break;
        case initiateProtocolNegotiation:
            answerProtocolNegotiation();
            break;
        case replyToInitiateProtocolNegotiation:
            answerProtocolNegotiationReply();
            break;
        case testInitiatorToResponder:
            answerTestInitiatorToResponder();
            break;
        case testResponderToInitiator:
            answerTestResponderToInitiator();
            break;
        case newProtocolEstablished:
            answerProtocolEstablished();
            break;
        case profileInquiry:
            answerProfileInquiry();
            break;
        case replyToProfileInquiry:
        {
            // Fields count only when they lie wholly before the message's F7.
            const auto* end = std::find (buffer.begin(), buffer.begin() + (std::ptrdiff_t) messageSize, endOfExclusive);
            answerReplyToProfileInquiry ((size_t) (end - buffer.begin()));
            break;
        }
        case setProfileOn:
            answerSetProfileOn();
            break;
        case setProfileOff:
            answerSetProfileOff();
            break;
        // Profile specific data also marks its profile as enabled. Unlike the enabled report, it
        // gets this far only when addressed to ownMuid.
        case profileEnabledReport:
        case profileSpecificData:
            setKnownProfileState (CiProfileEntry::enabled);
            break;
        case profileDisabledReport:
            setKnownProfileState (CiProfileEntry::disabled);
            break;
        default:
            // Set New Selected Protocol, property exchange, Invalidate MUID,
            // NAK and anything unknown: no answer.
            break;
    }
}

void MidiCiResponder::sendCiDiscovery()
{
    sender.sendRawMessage (discoveryInquiry, sizeof (discoveryInquiry));
}

//==============================================================================
void MidiCiResponder::armDiscovery (int ticks)
{
    // Arming again restarts the count; zero or a negative number disarms it.
    discoveryCountdown = std::max (0, ticks);
}

bool MidiCiResponder::tick()
{
    // After armDiscovery (3) the first two ticks return true, and the third sends the inquiry and
    // returns false. Further ticks do nothing until it is armed again.
    if (discoveryCountdown > 0 && --discoveryCountdown == 0)
        sendCiDiscovery();

    return discoveryCountdown > 0;
}

//==============================================================================
void MidiCiResponder::answerDiscovery (size_t messageSize)
{
    // The tool's own inquiry format shows the usual case: 31 bytes with F7 at byte 30, just behind
    // the identity, so that F7 closes the reply. With 30 bytes or fewer the old F7 lies before
    // byte 30 and may be overwritten, hence the new one.
    swapMuids();
    std::copy (std::begin (replyIdentity), std::end (replyIdentity), buffer.begin() + payloadByte);
    buffer[typeByte] = replyToDiscovery;

    // The rest of the inquiry (normally just its F7) stays; an inquiry that
    // ended inside the identity gets its F7 right after it.
    if (messageSize <= discoveryReplyEnd)
        buffer[discoveryReplyEnd] = endOfExclusive;

    transmit();
}

void MidiCiResponder::answerReplyToDiscovery()
{
    // Only the version line depends on the manufacturer; the negotiation below starts for any
    // device. The line must be posted first, since the protocol list written to bytes 16 to 25
    // covers the revision in bytes 21 to 24.
    if (std::equal (std::begin (makerManufacturerId), std::end (makerManufacturerId), buffer.begin() + payloadByte))
    {
        const auto* revision = buffer.data() + softwareRevisionByte;
        log.postOutActivityLine (
            juce::String::formatted ("version %2d.%d.%d-%d", revision[0], revision[1], revision[2], revision[3]));
    }

    // Our side of the conversation goes on: offer both protocols.
    swapMuids();
    buffer[typeByte] = initiateProtocolNegotiation;
    buffer[payloadByte] = authorityLevel;
    buffer[payloadByte + 1] = 2;
    std::copy (&protocols[0][0], &protocols[0][0] + 2 * protocolSize, buffer.begin() + payloadByte + 2);
    // Two protocols of five bytes from byte 16 put the F7 at byte 26. What is left of the received
    // message behind it is not sent.
    buffer[payloadByte + 2 + 2 * protocolSize] = endOfExclusive;
    transmit();
}

void MidiCiResponder::answerProtocolNegotiation()
{
    // Byte 15 holds the number of protocols. Only zero is refused; the offered list itself is not
    // compared with ours.
    if (buffer[payloadByte + 1] == 0) // no protocol offered
    {
        sendNak();
        return;
    }

    swapMuids();
    buffer[typeByte] = replyToInitiateProtocolNegotiation;
    buffer[payloadByte] = authorityLevel;
    // The answer names one protocol, MIDI 1.0, whatever was offered, and ends with F7 at byte 21.
    buffer[payloadByte + 1] = 1;
    std::copy (std::begin (protocols[0]), std::end (protocols[0]), buffer.begin() + payloadByte + 2);
    buffer[payloadByte + 2 + protocolSize] = endOfExclusive;
    transmit();
}

void MidiCiResponder::answerProtocolNegotiationReply()
{
    if (buffer[payloadByte + 1] == 0)
    {
        sendNak();
        return;
    }

    swapMuids();
    buffer[typeByte] = setNewSelectedProtocol;
    buffer[payloadByte] = authorityLevel;
    // This message type carries no protocol count, so the protocol starts at byte 15, one byte
    // earlier than in the two negotiation messages, and F7 lands at byte 20.
    std::copy (std::begin (protocols[0]), std::end (protocols[0]), buffer.begin() + payloadByte + 1);
    buffer[payloadByte + 1 + protocolSize] = endOfExclusive;
    transmit();
}

void MidiCiResponder::answerTestInitiatorToResponder()
{
    if (! carriesTestData())
    {
        sendNak();
        return;
    }

    // The test data goes back unchanged.
    swapMuids();
    // The authority level at byte 14 lies just before the test data, so bytes 15 to 62 and the F7
    // at 63 stay as received.
    buffer[payloadByte] = authorityLevel;
    buffer[typeByte] = testResponderToInitiator;
    transmit();
}

void MidiCiResponder::answerTestResponderToInitiator()
{
    if (! carriesTestData())
    {
        sendNak();
        return;
    }

    swapMuids();
    buffer[typeByte] = newProtocolEstablished;
    // The F7 takes the place of the first payload byte, so only the 14 header bytes and F7 go out
    // and the received test data is cut off.
    buffer[payloadByte] = endOfExclusive;
    transmit();
}

void MidiCiResponder::answerProtocolEstablished()
{
    // With the protocol settled, ask for the instrument's profiles.
    swapMuids();
    buffer[typeByte] = profileInquiry;
    buffer[payloadByte] = endOfExclusive;
    transmit();
}

// Lists the enabled profiles, then the disabled ones, each list led by its count. In the starting
// state that is 01 00 and one ID, twice, which puts F7 at 14 + 7 + 7 = byte 28.
void MidiCiResponder::answerProfileInquiry()
{
    swapMuids();
    buffer[typeByte] = replyToProfileInquiry;
    size_t at = payloadByte;

    for (const uint8_t listed : { CiProfileEntry::enabled, CiProfileEntry::disabled })
    {
        const auto count = std::count_if (profiles.begin(), profiles.end(),
                                          [listed] (const CiProfileEntry& entry) { return entry.state == listed; });
        // The count is sent low seven bits first, the order in which readCount puts it together
        // again.
        buffer[at++] = (uint8_t) (count & 0x7F);
        buffer[at++] = (uint8_t) ((count >> 7) & 0x7F);

        for (const auto& entry : profiles)
        {
            if (entry.state == listed)
            {
                std::copy (entry.id.begin(), entry.id.end(), buffer.begin() + (std::ptrdiff_t) at);
                at += profileIdSize;
            }
        }
    }

    buffer[at] = endOfExclusive;
    transmit();
}

// Compares the instrument's lists with the profile table: known enabled profiles are confirmed,
// unknown enabled ones are told to switch off, and known disabled ones are told to switch on. The
// table itself is not changed here. contentEnd is the index just past the last usable byte.
void MidiCiResponder::answerReplyToProfileInquiry (size_t contentEnd)
{
    // The list is read from a copy: an answer that comes back while we are
    // still sending (a direct link) refills the working buffer.
    const auto listed = buffer;
    size_t at = payloadByte;

    auto readCount = [&]() -> size_t
    {
        if (at + 2 > contentEnd)
            return 0;

        // The bytes 02 01 give 2 + 128 = 130. A count cut off by the end of the message reads as
        // zero and leaves the position where it was.
        const size_t count = (size_t) listed[at] | ((size_t) listed[at + 1] << 7);
        at += 2;
        return count;
    };

    const size_t enabledCount = readCount();

    for (size_t i = 0; i < enabledCount && at + profileIdSize <= contentEnd; ++i, at += profileIdSize)
        sendProfileMessage (findProfile (listed.data() + at) >= 0 ? profileEnabledReport : setProfileOff,
                            listed.data() + at);

    // The disabled list follows the enabled one only when that was complete.
    if (at != payloadByte + 2 + enabledCount * profileIdSize)
        return;

    const size_t disabledCount = readCount();

    // Unknown profiles in the disabled list need no answer, as they are already off.
    for (size_t i = 0; i < disabledCount && at + profileIdSize <= contentEnd; ++i, at += profileIdSize)
        if (findProfile (listed.data() + at) >= 0)
            sendProfileMessage (setProfileOn, listed.data() + at);
}

void MidiCiResponder::answerSetProfileOn()
{
    const int entry = findProfile (buffer.data() + payloadByte);

    if (entry >= 0)
        profiles[(size_t) entry].state = CiProfileEntry::enabled;

    // An unknown profile is answered with Set Profile Off carrying the same ID, which is still in
    // the buffer from the request.
    buffer[typeByte] = entry >= 0 ? profileEnabledReport : setProfileOff;
    // Profile reports go to everyone, so the MUIDs are replaced here and not swapped as in the
    // direct answers.
    addressToAll();
    transmit();
}

void MidiCiResponder::answerSetProfileOff()
{
    const int entry = findProfile (buffer.data() + payloadByte);

    // A request to switch off an unknown profile stays unanswered, unlike one to switch it on.
    if (entry < 0)
        return;

    profiles[(size_t) entry].state = CiProfileEntry::disabled;
    buffer[typeByte] = profileDisabledReport;
    addressToAll();
    transmit();
}

// Follows a state the other side announced. It sends nothing, and unknown IDs are ignored.
void MidiCiResponder::setKnownProfileState (uint8_t state)
{
    const int entry = findProfile (buffer.data() + payloadByte);

    if (entry >= 0)
        profiles[(size_t) entry].state = state;
}

//==============================================================================
void MidiCiResponder::sendNak()
{
    // The rest of the received message stays in place, so the NAK carries its payload back to the
    // sender.
    buffer[typeByte] = nak;
    swapMuids();
    transmit();
}

void MidiCiResponder::swapMuids()
{
    // The sender's MUID must be moved before ownMuid overwrites it. For the same reason an answer
    // calls this just once: a second call would address the message to ourselves.
    std::copy_n (buffer.begin() + sourceMuidByte, muidSize, buffer.begin() + destinationMuidByte);
    std::copy_n (ownMuid, muidSize, buffer.begin() + sourceMuidByte);
}

void MidiCiResponder::addressToAll()
{
    std::copy_n (reportMuid, muidSize, buffer.begin() + sourceMuidByte);
    std::copy_n (broadcastMuid, muidSize, buffer.begin() + destinationMuidByte);
}

// Byte 15 must be 0, byte 16 must be 1 and so on up to 2F at byte 62. A shorter message fails
// because its F7 or the zeros behind it break the series.
bool MidiCiResponder::carriesTestData() const
{
    for (size_t i = 0; i < testDataSize; ++i)
        if (buffer[testDataByte + i] != i)
            return false;

    return buffer[testMessageEnd] == endOfExclusive;
}

// Returns the index of the matching table entry, or -1. Five bytes must be readable at id.
int MidiCiResponder::findProfile (const uint8_t* id) const
{
    for (size_t i = 0; i < profiles.size(); ++i)
        if (std::equal (profiles[i].id.begin(), profiles[i].id.end(), id))
            return (int) i;

    return -1;
}

void MidiCiResponder::sendProfileMessage (uint8_t type, const uint8_t* id)
{
    // A message of its own leaves the working buffer alone. Its size is exact: 14 header bytes,
    // five of ID and F7.
    uint8_t message[20] = { 0xF0, universalSysEx, toFunctionBlock, midiCiSubId, type, midiCiVersion };
    std::copy_n (reportMuid, muidSize, message + sourceMuidByte);
    std::copy_n (broadcastMuid, muidSize, message + destinationMuidByte);
    std::copy_n (id, profileIdSize, message + payloadByte);
    message[payloadByte + profileIdSize] = endOfExclusive;
    sender.sendRawMessage (message, sizeof (message));
}

// Each answer calls this as its last step, because a direct link can refill the buffer while the
// send is still running.
void MidiCiResponder::transmit()
{
    // From F0 up to and including the first F7; without one nothing goes.
    const auto end = std::find (buffer.begin(), buffer.end(), endOfExclusive);

    if (end != buffer.end())
        sender.sendRawMessage (buffer.data(), (size_t) (end - buffer.begin()) + 1);
}
