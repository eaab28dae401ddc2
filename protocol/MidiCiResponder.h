#pragma once

#include "protocol/ActivityLog.h"

#include <array>
#include <cstddef>
#include <cstdint>

/** A MIDI-CI profile ID: five bytes. */
using CiProfileId = std::array<uint8_t, 5>;

/** One entry of the tool's profile table. */
struct CiProfileEntry
{
    enum State : uint8_t
    {
        empty = 0,
        enabled = 1,
        disabled = 2
    };

    uint8_t state = empty;
    CiProfileId id {};
};

/** The tool's side of MIDI-CI (version 1.1 layouts): answers every inquiry
    of the instrument, and starts a Discovery of its own a moment after the
    instrument's ports open.

    Each incoming message is copied into a working buffer and most answers are
    made by editing that buffer in place, so bytes an answer does not touch
    keep the values of the message that caused it. A message goes out from F0
    up to and including its first F7.

    Message thread only: handleMidiCi, sendCiDiscovery, armDiscovery and tick
    all run there. */
class MidiCiResponder
{
public:
    static constexpr int profileCount = 4;
    /** Ticks of the 1 ms timer between both ports opening and Discovery. */
    static constexpr int discoveryDelayTicks = 100;
    /** Longest message handled, F0 to F7; longer ones are ignored. */
    static constexpr size_t maxMessageSize = 255;

    MidiCiResponder (MidiSender& sender, ActivityLog& log);

    /** One MIDI-CI message from the instrument: body points at the byte after
        F0 and length counts the bytes after F0, the closing F7 included. */
    void handleMidiCi (const uint8_t* body, size_t length);

    /** Sends the tool's Discovery inquiry to every device (broadcast). */
    void sendCiDiscovery();

    /** Discovery goes out on the ticks-th call of tick() from now. A second
        call restarts the countdown; 0 cancels it. */
    void armDiscovery (int ticks = discoveryDelayTicks);

    /** One tick of the owner's 1 ms timer. Returns whether the countdown is
        still running, so the owner can stop its timer when it is not. */
    bool tick();

    bool isDiscoveryArmed() const { return discoveryCountdown > 0; }

    /** The profile table as the instrument's profile messages left it. */
    const std::array<CiProfileEntry, profileCount>& getProfiles() const { return profiles; }

private:
    void answerDiscovery (size_t messageSize);
    void answerReplyToDiscovery();
    void answerProtocolNegotiation();
    void answerProtocolNegotiationReply();
    void answerTestInitiatorToResponder();
    void answerTestResponderToInitiator();
    void answerProtocolEstablished();
    void answerProfileInquiry();
    void answerReplyToProfileInquiry (size_t contentEnd);
    void answerSetProfileOn();
    void answerSetProfileOff();
    void setKnownProfileState (uint8_t state);

    void sendNak();
    void swapMuids();
    void addressToAll();
    bool carriesTestData() const;
    int findProfile (const uint8_t* id) const;
    void sendProfileMessage (uint8_t type, const uint8_t* id);
    void transmit();

    MidiSender& sender;
    ActivityLog& log;
    std::array<CiProfileEntry, profileCount> profiles;
    std::array<uint8_t, maxMessageSize + 1> buffer {};
    int discoveryCountdown = 0;
};
