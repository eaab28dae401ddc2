/*
 * Plays the instrument's half of a MIDI-CI conversation: discovery, protocol negotiation with a
 * test, and profiles. receive() filters each message, remembers who sent it and either answers at
 * once or records what it learned in the shared conversation state. The handshake has no timer or
 * explicit state machine, as each incoming message triggers the next step: a discovery reply
 * starts negotiation, the tool's choice brings the selection and the test, and a correct test
 * answer establishes the protocol. Outgoing messages are built by header(), extended with a
 * payload and closed by finishAndSend().
 */
#include "sim/instrument/VirtualMidiCi.h"

#include "protocol/MidiCiLayout.h"

#include <algorithm>

namespace
{
using namespace MidiCiLayout;

constexpr uint8_t authorityLevel = 0x10;

constexpr VirtualMidiCi::Muid broadcastMuid { 0x7F, 0x7F, 0x7F, 0x7F };

/** Manufacturer 09 00 00, family 01 00, model 01 00. */
constexpr uint8_t deviceIdentity[] = { 0x09, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00 };
constexpr uint8_t category = 0x06;                             // protocol negotiation and profile configuration
// Seven bits per byte, lowest first: 0x02 in the second byte is 2 * 128 = 256.
constexpr uint8_t largestSysEx[] = { 0x00, 0x02, 0x00, 0x00 }; // 256 bytes

constexpr uint8_t midi2Protocol[protocolSize] = { 0x02, 0x00, 0x00, 0x00, 0x00 };
constexpr uint8_t midi1Protocol[protocolSize] = { 0x01, 0x00, 0x00, 0x00, 0x00 };

// The test pattern follows the 14 header bytes and the authority level.
constexpr size_t testDataByte = 15;
constexpr size_t testDataSize = 48; // 00..2F

// Accepts only the exact pattern 00 to 2F in a message of 15 + 48 + 1 = 64 bytes. The size is
// checked first, so the loop cannot read past the end.
bool isTestData (const uint8_t* data, size_t size)
{
    if (size != testDataByte + testDataSize + 1)
        return false;

    for (size_t i = 0; i < testDataSize; ++i)
        if (data[testDataByte + i] != i)
            return false;

    return true;
}

VirtualMidiCi::Muid muidAt (const uint8_t* data)
{
    return { data[0], data[1], data[2], data[3] };
}
} // namespace

VirtualMidiCi::VirtualMidiCi (Send sendFunction) : send (std::move (sendFunction))
{
    // Two profiles the tool knows and one it does not.
    profiles = { { { 0x7E, 0x21, 0x00, 0x01, 0x01 }, true },
                 { { 0x7E, 0x40, 0x01, 0x01, 0x01 }, false },
                 { { 0x7E, 0x31, 0x00, 0x01, 0x01 }, true } };
}

//==============================================================================
void VirtualMidiCi::receive (const uint8_t* data, size_t size)
{
    // Whole messages with the full header only.
    if (data == nullptr || size < payloadByte + 1 || data[0] != 0xF0 || data[1] != 0x7E || data[2] != 0x7F ||
        data[3] != 0x0D || data[5] != midiCiVersion || data[size - 1] != endOfExclusive)
        return;

    const auto destination = muidAt (data + destinationMuidByte);

    // Messages meant for another device are dropped before they can change the remembered tool.
    if (destination != instrumentMuid && destination != broadcastMuid)
        return;

    const uint8_t type = data[typeByte];
    const auto source = muidAt (data + sourceMuidByte);

    // Profile messages come from the tool's report MUID, not its own.
    if (type < 0x22 || type > 0x25)
    {
        // Stored before the switch because the replies sent from there are addressed to this MUID.
        conversation.toolKnown = true;
        conversation.toolMuid = source;
    }

    switch (type)
    {
        case discovery:
            replyToDiscovery();
            break;

        case MidiCiLayout::replyToDiscovery: // the tool answered ours
            // Needs the three manufacturer bytes and the F7 after them. A shorter reply leaves the
            // stored manufacturer as it was, yet negotiation still starts.
            if (size > payloadByte + 3)
                std::copy_n (data + payloadByte, 3, conversation.toolManufacturer.begin());
            initiateProtocolNegotiation();
            break;

        case MidiCiLayout::initiateProtocolNegotiation:
            replyToProtocolNegotiation();
            break;

        case replyToInitiateProtocolNegotiation: // take the tool's first choice
            // The payload is the authority level, the number of protocols, then the protocols
            // themselves. At least one whole entry must be present, and its first byte is the
            // protocol type.
            if (size > payloadByte + 2 + protocolSize && data[payloadByte + 1] > 0)
            {
                // The selection has to go out before the test, and the test follows at once
                // without waiting for an answer.
                setSelectedProtocol (data[payloadByte + 2]);
                sendProtocolTest();
            }
            break;

        case setNewSelectedProtocol:
            // Here no count precedes the protocol, so its type comes directly after the authority
            // level.
            if (size > payloadByte + 1 + protocolSize)
            {
                conversation.selectedProtocol = data[payloadByte + 1];
                sendProtocolTest();
            }
            break;

        case testResponderToInitiator:
            // A damaged or incomplete test answer is ignored, leaving the protocol unestablished
            // by this message.
            if (isTestData (data, size))
                confirmProtocol();
            break;

        case newProtocolEstablished:
            conversation.protocolEstablished = true;
            break;

        case profileInquiry:
            replyToProfileInquiry();
            break;

        case MidiCiLayout::replyToProfileInquiry:
            readToolProfiles (data, size);
            break;

        case setProfileOn:
        case setProfileOff:
        case profileEnabledReport:
        case profileDisabledReport:
            // Guarantees a whole profile ID plus the F7, since changeProfile() reads the ID bytes
            // without knowing the size.
            if (size >= payloadByte + profileIdSize + 1)
                changeProfile (type, data + payloadByte);
            break;

        case nak:
            ++conversation.naksReceived;
            break;

        default:
            break;
    }
}

void VirtualMidiCi::startDiscovery()
{
    auto message = header (discovery, broadcastMuid);
    message.insert (message.end(), std::begin (deviceIdentity), std::end (deviceIdentity));
    message.insert (message.end(), softwareRevision.begin(), softwareRevision.end());
    message.push_back (category);
    message.insert (message.end(), std::begin (largestSysEx), std::end (largestSysEx));
    finishAndSend (message);
}

void VirtualMidiCi::startProfileInquiry()
{
    // Falls back to a broadcast while no message has yet revealed the tool's MUID.
    auto message = header (profileInquiry, conversation.toolKnown ? conversation.toolMuid : broadcastMuid);
    finishAndSend (message);
}

//==============================================================================
void VirtualMidiCi::replyToDiscovery()
{
    auto message = header (MidiCiLayout::replyToDiscovery, conversation.toolMuid);
    message.insert (message.end(), std::begin (deviceIdentity), std::end (deviceIdentity));
    message.insert (message.end(), softwareRevision.begin(), softwareRevision.end());
    message.push_back (category);
    message.insert (message.end(), std::begin (largestSysEx), std::end (largestSysEx));
    finishAndSend (message);
}

void VirtualMidiCi::initiateProtocolNegotiation()
{
    auto message = header (MidiCiLayout::initiateProtocolNegotiation, conversation.toolMuid);
    message.push_back (authorityLevel);
    // Two protocols are offered, MIDI 2.0 ahead of MIDI 1.0.
    message.push_back (2);
    message.insert (message.end(), std::begin (midi2Protocol), std::end (midi2Protocol));
    message.insert (message.end(), std::begin (midi1Protocol), std::end (midi1Protocol));
    finishAndSend (message);
}

void VirtualMidiCi::replyToProtocolNegotiation()
{
    auto message = header (replyToInitiateProtocolNegotiation, conversation.toolMuid);
    message.push_back (authorityLevel);
    message.push_back (2);
    message.insert (message.end(), std::begin (midi2Protocol), std::end (midi2Protocol));
    message.insert (message.end(), std::begin (midi1Protocol), std::end (midi1Protocol));
    finishAndSend (message);
}

void VirtualMidiCi::setSelectedProtocol (uint8_t protocol)
{
    conversation.selectedProtocol = protocol;

    auto message = header (setNewSelectedProtocol, conversation.toolMuid);
    message.push_back (authorityLevel);
    message.push_back (protocol);
    // Fills the protocol entry up to its full size; only the type byte carries a choice.
    message.insert (message.end(), protocolSize - 1, 0x00);
    finishAndSend (message);
}

void VirtualMidiCi::sendProtocolTest()
{
    auto message = header (testInitiatorToResponder, conversation.toolMuid);
    message.push_back (authorityLevel);

    for (size_t i = 0; i < testDataSize; ++i)
        message.push_back ((uint8_t) i);

    finishAndSend (message);
}

void VirtualMidiCi::confirmProtocol()
{
    // Set before sending, so code called from within send already sees the protocol as
    // established.
    conversation.protocolEstablished = true;

    auto message = header (newProtocolEstablished, conversation.toolMuid);
    message.push_back (authorityLevel);
    finishAndSend (message);
}

void VirtualMidiCi::replyToProfileInquiry()
{
    auto message = header (MidiCiLayout::replyToProfileInquiry, conversation.toolMuid);

    // Enabled profiles go first, then disabled ones, each group led by its own 14-bit count, low
    // seven bits first. The initial profiles give 02 00 and two IDs, then 01 00 and one ID. An
    // empty group still sends its zero count.
    for (const bool listed : { true, false })
    {
        const auto count = std::count_if (profiles.begin(), profiles.end(),
                                          [listed] (const Profile& profile) { return profile.enabled == listed; });
        message.push_back ((uint8_t) (count & 0x7F));
        message.push_back ((uint8_t) ((count >> 7) & 0x7F));

        for (const auto& profile : profiles)
            if (profile.enabled == listed)
                message.insert (message.end(), profile.id.begin(), profile.id.end());
    }

    finishAndSend (message);
}

void VirtualMidiCi::readToolProfiles (const uint8_t* data, size_t size)
{
    // The F7 is excluded so that it can never be taken for a count or part of an ID.
    const size_t end = size - 1; // the F7
    size_t at = payloadByte;

    for (auto* list : { &conversation.toolEnabledProfiles, &conversation.toolDisabledProfiles })
    {
        list->clear();

        if (at + 2 > end)
            return;

        // Low seven bits first: 02 00 means 2 and 00 01 means 128.
        const size_t count = (size_t) data[at] | ((size_t) data[at + 1] << 7);
        at += 2;

        // The count is not relied on alone: reading stops at the last whole ID that fits, even if
        // more were announced.
        for (size_t i = 0; i < count && at + profileIdSize <= end; ++i, at += profileIdSize)
            list->push_back ({ data[at], data[at + 1], data[at + 2], data[at + 3], data[at + 4] });
    }
}

void VirtualMidiCi::changeProfile (uint8_t type, const uint8_t* idBytes)
{
    const ProfileId id { idBytes[0], idBytes[1], idBytes[2], idBytes[3], idBytes[4] };
    // Recorded ahead of the checks below, so reports and requests for unknown profiles are kept
    // too.
    conversation.profileMessagesFromTool.emplace_back (type, id);

    if (type != 0x22 && type != 0x23)
        return; // the tool's reports change nothing here

    auto profile = std::find_if (profiles.begin(), profiles.end(), [&id] (const Profile& p) { return p.id == id; });

    if (profile == profiles.end())
        return;

    // A request for the state the profile already has is still answered with a report. Type 0x22
    // enables and is reported as 0x24, type 0x23 disables and is reported as 0x25.
    profile->enabled = type == 0x22;

    auto report = header (profile->enabled ? 0x24 : 0x25, broadcastMuid);
    report.insert (report.end(), id.begin(), id.end());
    finishAndSend (report);
}

//==============================================================================
std::vector<uint8_t> VirtualMidiCi::header (uint8_t type, const Muid& destination) const
{
    // Source comes before destination, 14 bytes in all, the same layout that receive() expects
    // from the tool.
    std::vector<uint8_t> message { 0xF0, 0x7E, 0x7F, 0x0D, type, midiCiVersion };
    message.insert (message.end(), instrumentMuid.begin(), instrumentMuid.end());
    message.insert (message.end(), destination.begin(), destination.end());
    return message;
}

// Appends the F7 to the caller's message, so call it once, after the payload is complete. With no
// send function set, nothing goes out.
void VirtualMidiCi::finishAndSend (std::vector<uint8_t>& message)
{
    message.push_back (endOfExclusive);

    if (send)
        send (message.data(), message.size());
}
