#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

/** The instrument's side of MIDI-CI (version 1.1 layouts). It answers the
    tool's Discovery as the Quillon does (manufacturer 09 00 00), plays the
    rest of the conversation (protocol negotiation, the protocol test,
    profiles), and can start a Discovery or a Profile Inquiry of its own.

    Messages for another MUID are ignored. Everything leaves through the send
    function, synchronously from within receive() or the start calls. */
class VirtualMidiCi
{
public:
    using Send = std::function<void (const uint8_t* data, size_t size)>;
    using Muid = std::array<uint8_t, 4>;
    using ProfileId = std::array<uint8_t, 5>;

    static constexpr Muid instrumentMuid { 0x11, 0x22, 0x33, 0x44 };
    /** Software revision given in the Reply to Discovery: 1.3.0-0. */
    static constexpr std::array<uint8_t, 4> softwareRevision { 0x01, 0x03, 0x00, 0x00 };

    struct Profile
    {
        ProfileId id;
        bool enabled;
    };

    /** What the conversation with the tool left behind. */
    struct Conversation
    {
        bool toolKnown = false; // the tool's MUID was learned from a message of it
        Muid toolMuid {};
        std::array<uint8_t, 3> toolManufacturer {}; // from the tool's Reply to Discovery
        uint8_t selectedProtocol = 0;               // 1 MIDI 1.0, 2 MIDI 2.0, 0 none yet
        bool protocolEstablished = false;           // the protocol test passed
        std::vector<ProfileId> toolEnabledProfiles; // the tool's Reply to Profile Inquiry
        std::vector<ProfileId> toolDisabledProfiles;
        std::vector<std::pair<uint8_t, ProfileId>> profileMessagesFromTool; // type 0x22..0x25, ID
        int naksReceived = 0;
    };

    explicit VirtualMidiCi (Send send);

    /** A whole message F0 7E 7F 0D ... F7 from the tool. */
    void receive (const uint8_t* data, size_t size);

    /** The instrument starts a conversation: Discovery to every device. */
    void startDiscovery();

    /** Asks the tool (the MUID learned from it, else every device) for its
        profiles. */
    void startProfileInquiry();

    const Conversation& getConversation() const { return conversation; }
    const std::vector<Profile>& getProfiles() const { return profiles; }

private:
    void replyToDiscovery();
    void initiateProtocolNegotiation();
    void replyToProtocolNegotiation();
    void setSelectedProtocol (uint8_t protocol);
    void sendProtocolTest();
    void confirmProtocol();
    void replyToProfileInquiry();
    void readToolProfiles (const uint8_t* data, size_t size);
    void changeProfile (uint8_t type, const uint8_t* id);

    /** Starts a message F0 7E 7F 0D type 01 <instrument> <destination>. */
    std::vector<uint8_t> header (uint8_t type, const Muid& destination) const;
    void finishAndSend (std::vector<uint8_t>& message);

    Send send;
    std::vector<Profile> profiles;
    Conversation conversation;
};
