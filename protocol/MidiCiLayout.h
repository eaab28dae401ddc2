#pragma once

#include <cstddef>
#include <cstdint>

/** Where things sit in a MIDI-CI message (F0 = byte 0), as both ends of the
    conversation read and write them. */
namespace MidiCiLayout
{
constexpr size_t typeByte = 4;
constexpr size_t versionByte = 5;
constexpr size_t sourceMuidByte = 6;
constexpr size_t destinationMuidByte = 10;
constexpr size_t payloadByte = 14;
constexpr size_t headerSize = 14; // F0 up to the destination MUID
constexpr size_t muidSize = 4;
constexpr size_t profileIdSize = 5;
constexpr size_t protocolSize = 5;

constexpr uint8_t universalSysEx = 0x7E;
constexpr uint8_t toFunctionBlock = 0x7F;
constexpr uint8_t midiCiSubId = 0x0D;
constexpr uint8_t midiCiVersion = 0x01;
constexpr uint8_t endOfExclusive = 0xF7;

/** The message types (byte 4). */
enum MessageType : uint8_t
{
    initiateProtocolNegotiation = 0x10,
    replyToInitiateProtocolNegotiation = 0x11,
    setNewSelectedProtocol = 0x12,
    testInitiatorToResponder = 0x13,
    testResponderToInitiator = 0x14,
    newProtocolEstablished = 0x15,
    profileInquiry = 0x20,
    replyToProfileInquiry = 0x21,
    setProfileOn = 0x22,
    setProfileOff = 0x23,
    profileEnabledReport = 0x24,
    profileDisabledReport = 0x25,
    profileSpecificData = 0x2F,
    discovery = 0x70,
    replyToDiscovery = 0x71,
    invalidateMuid = 0x7E,
    nak = 0x7F
};
} // namespace MidiCiLayout
