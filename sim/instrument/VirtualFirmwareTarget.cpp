/*
 * Plays the receiving end of a firmware update as a small state machine. LEG_DEEP_CHILL enters the
 * receive mode, the tool then opens a send stream with the image length and a reply stream, and
 * data packets are appended until one is marked as the last. An image of exactly the announced
 * length is installed and reported done; otherwise the update is aborted. Planned faults step in
 * at stream opening, after a packet's bytes are stored, or at the end. Since replies leave
 * synchronously and may bring the next packet in before they return, state is updated before
 * replying.
 */
#include "sim/instrument/VirtualFirmwareTarget.h"

#include "protocol/MessageCatalogue.h"

#include <algorithm>

namespace
{
constexpr uint32_t maxImageSize = 400000;
constexpr uint32_t bytesPerPacket = 12;
constexpr int bytesPerKilobyte = 1024;
} // namespace

VirtualFirmwareTarget::VirtualFirmwareTarget (Send sendFunction, const BoardLayout& boardLayout)
    : send (std::move (sendFunction)), layout (boardLayout)
{
}

int VirtualFirmwareTarget::getDevice() const
{
    return firmwareTargetDevice (layout.variant);
}

void VirtualFirmwareTarget::setFault (const FaultPlan& plan)
{
    // A new plan is armed afresh and revives a vanished target, but leaves the receive mode, the
    // streams and a running pause as they are.
    faultPlan = plan;
    faultDone = false;
    vanished = false;
}

namespace
{
/** Far enough into an image for the update dialog to show progress first. */
constexpr uint32_t demoFaultByte = 6000;

struct NamedFault
{
    const char* name;
    VirtualFirmwareTarget::FaultPlan plan;
};

// Fields left out take the FaultPlan defaults. silent and abort-after-last-packet need no byte
// position, because applyFault passes over both before comparing it.
const NamedFault namedFaults[] = {
    { "silent", { VirtualFirmwareTarget::Fault::silent } },
    { "abort", { VirtualFirmwareTarget::Fault::abort, demoFaultByte } },
    { "set-position", { VirtualFirmwareTarget::Fault::setPosition, demoFaultByte, demoFaultByte / 2 } },
    { "vanish", { VirtualFirmwareTarget::Fault::vanish, demoFaultByte } },
    { "abort-after-last-packet", { VirtualFirmwareTarget::Fault::abortAfterLastPacket } },
    { "pause-stream", { VirtualFirmwareTarget::Fault::pauseStream, demoFaultByte } },
};
} // namespace

std::optional<VirtualFirmwareTarget::FaultPlan> VirtualFirmwareTarget::faultNamed (const std::string& name)
{
    for (const auto& fault : namedFaults)
        if (name == fault.name)
            return fault.plan;

    return std::nullopt;
}

std::vector<std::string> VirtualFirmwareTarget::faultNames()
{
    std::vector<std::string> names;

    for (const auto& fault : namedFaults)
        names.emplace_back (fault.name);

    return names;
}

void VirtualFirmwareTarget::powerCycle()
{
    // faultDone is left alone, so a fault that has already struck does not strike again after the
    // power cycle.
    receiving = sendOpen = replyOpen = false;
    paused = false;
    vanished = false;
    received.clear();
}

void VirtualFirmwareTarget::advanceClock (double elapsedMs)
{
    if (! paused)
        return;

    // One large step is enough to end the pause; time beyond it is not carried over.
    untilResume -= elapsedMs;

    if (untilResume <= 0.0)
        resumeAfterPause();
}

double VirtualFirmwareTarget::millisecondsUntilNextEvent() const
{
    return paused ? std::max (0.0, untilResume) : -1.0;
}

void VirtualFirmwareTarget::resumeAfterPause()
{
    // Packets that came while the stream was closed were not taken: the
    // tool goes on from what arrived.
    paused = false;
    // The stream must be open before the replies go out, or a packet sent in answer to them from
    // within send would be dropped.
    sendOpen = true;
    reply (SX8_OTA_SET_POSITION, (uint32_t) received.size());
    reply (SX8_OTA_SEND_STREAM_REOPENED);
}

void VirtualFirmwareTarget::setFirmwareVersion (const std::string& newVersion, const std::string& newDate)
{
    version = newVersion;
    date = newDate;
}

//==============================================================================
void VirtualFirmwareTarget::handleLegacyCommand (uint8_t code)
{
    if (vanished)
        return;

    switch (code)
    {
        case LEG_DEEP_CHILL:
        {
            // Entering the receive mode closes both streams, so the tool has to open them again
            // before data counts.
            receiving = true;
            sendOpen = replyOpen = false;
            const auto done = legacyCommand (LEG_DEEP_CHILL);
            send (done.data(), done.size);
            break;
        }

        case LEG_FIRMWARE_STATUS:
        {
            // Rounds up to whole kilobytes: 1024 bytes give 1, 1025 give 2, and no installed image
            // gives 0.
            const auto kilobytes = (installed.size() + bytesPerKilobyte - 1) / bytesPerKilobyte;
            const auto text = "P:0 v:" + version + " size " + std::to_string (kilobytes) + " k " + date;

            // One text per fitted board, so the default layout of 73, 0, 0, 0 sends a single text.
            for (const auto keys : layout.keyCounts)
                if (keys != 0)
                    sendVersionText (text);
            break;
        }

        case LEG_FIRMWARE_STEP_2:
            // The instrument updates the other boards from board 1 and
            // reports each step with a dot.
            for (int i = 0; i < progressDotCount; ++i)
                sendVersionText (".");
            break;

        default:
            break;
    }
}

void VirtualFirmwareTarget::sendVersionText (const std::string& text)
{
    std::vector<uint8_t> message { sysexStart, makerId, legacyFrameMarker, LEG_VERSION_TEXT };

    // Masked to seven bits, because a byte of 0x80 or more inside a SysEx message would be taken
    // for a status byte.
    for (const char c : text)
        message.push_back ((uint8_t) (c & 0x7F));

    message.push_back (sysexEnd);
    send (message.data(), message.size());
}

//==============================================================================
void VirtualFirmwareTarget::handleUmpFrame (const uint8_t* body, size_t length)
{
    // The decoder gets this object as its UmpFrameHandler, which is how a stream packet reaches
    // handleSx8Packet.
    decodeUmpFrame (body, length, *this);
}

void VirtualFirmwareTarget::handleSx8Packet (const UmpPacket& packet)
{
    if (vanished || ! receiving)
        return;

    const auto fields = readSx8Fields (packet);

    // A command fits in one complete packet with the maker ID in its two data bytes, and must run
    // from the tool to this device number. Word 3 is the image length when a send stream is opened
    // and goes unused otherwise.
    if (fields.status == sx8StatusComplete && fields.dataByte1 == 0x00 && fields.dataByte2 == makerId &&
        fields.destination == getDevice() && fields.source == sx8ToolDevice)
    {
        openStream (fields.stream, fields.command, packet.words[3]);
        return;
    }

    // Data needs both streams open and must arrive on the send stream's number; anything else is
    // dropped without an answer.
    const bool isData = fields.status == sx8StatusContinue || fields.status == sx8StatusEnd;

    if (isData && fields.dataByte1 == SX8_OTA_WRITE && fields.stream == dataStream && sendOpen && replyOpen)
        receiveData (packet, fields.status == sx8StatusEnd);
}

void VirtualFirmwareTarget::openStream (uint8_t stream, uint8_t command, uint32_t length)
{
    // The streams stay closed as well as unconfirmed. faultDone plays no part here, so the silence
    // lasts until setFault brings another plan.
    if (faultPlan.fault == Fault::silent)
        return;

    replyStream = stream; // the confirmations go back on the stream opened

    if (command == SX8_OTA_OPEN_SEND_STREAM)
    {
        // A length of 0 or above the maximum gets no confirmation and leaves earlier data in
        // place.
        if (length == 0 || length > maxImageSize)
            return;

        dataStream = stream;
        announcedLength = length;
        received.clear();
        sendOpen = true;
        reply (SX8_OTA_SEND_STREAM_OPENED);
    }
    else if (command == SX8_OTA_OPEN_REPLY_STREAM)
    {
        replyOpen = true;
        reply (SX8_OTA_REPLY_STREAM_OPENED);
    }
}

void VirtualFirmwareTarget::receiveData (const UmpPacket& packet, bool last)
{
    // The count includes data byte 1; the tool sends each group of four image
    // bytes least significant first, so undo that per word.
    const auto fields = readSx8Fields (packet);
    // A count of 13 means 12 image bytes. The test for 0 keeps the subtraction from wrapping, and
    // the cap keeps the loop within words 1..3.
    const uint32_t imageBytes = std::min<uint32_t> (fields.byteCount > 0 ? fields.byteCount - 1u : 0u, bytesPerPacket);

    // Byte 5, for example, comes from bits 15..8 of word 2.
    for (uint32_t i = 0; i < imageBytes; ++i)
        received.push_back ((uint8_t) (packet.words[1 + i / 4] >> (8 * (i % 4))));

    // More data than announced ends the receive mode at once; LEG_DEEP_CHILL is needed before
    // another attempt.
    if (received.size() > announcedLength)
    {
        receiving = false;
        reply (SX8_OTA_REPLY_WRITE_ABORT);
        return;
    }

    // Runs ahead of the completion step, so a fault on the last packet keeps the image from being
    // installed and can leave the streams open for a resend.
    if (applyFault (last))
        return;

    if (! last)
        return;

    // The last packet ends the receive mode whatever the outcome.
    receiving = sendOpen = replyOpen = false;

    // Strikes just when the image would have been accepted; a short image is aborted below and
    // leaves the fault armed.
    if (received.size() == announcedLength && faultPlan.fault == Fault::abortAfterLastPacket && ! faultDone)
    {
        faultDone = true;
        reply (SX8_OTA_REPLY_WRITE_ABORT);
    }
    else if (received.size() == announcedLength)
    {
        // The image and the count are in place before the reply, so whoever receives it can
        // already read them.
        installed = received;
        ++updatesDone;
        reply (SX8_OTA_UPDATE_DONE);
    }
    else
    {
        reply (SX8_OTA_REPLY_WRITE_ABORT);
    }
}

bool VirtualFirmwareTarget::applyFault (bool lastPacket)
{
    // Bytes arrive up to 12 at a time, so the position is tested as reached or passed. A plan with
    // atByte 0 strikes on the first data packet.
    if (faultDone || faultPlan.fault == Fault::none || faultPlan.fault == Fault::silent ||
        faultPlan.fault == Fault::abortAfterLastPacket || received.size() < faultPlan.atByte)
        return false;

    // A pause needs data still to come.
    if (faultPlan.fault == Fault::pauseStream && lastPacket)
        return false;

    // Marked before any reply, because a packet arriving from within send would otherwise set the
    // fault off a second time.
    faultDone = true;

    switch (faultPlan.fault)
    {
        case Fault::abort:
            receiving = sendOpen = replyOpen = false;
            reply (SX8_OTA_REPLY_WRITE_ABORT);
            return true;

        // The demo plan strikes at 6000 bytes, keeps the first 3000 and reports 3000 as the place
        // to go on from. The streams stay open for the resend.
        case Fault::setPosition:
            // Packets carry no position: whatever comes next lands after
            // what is kept.
            received.resize (std::min<size_t> (faultPlan.position, announcedLength));
            reply (SX8_OTA_SET_POSITION, (uint32_t) received.size());
            return true;

        case Fault::vanish:
            // Nothing is sent; later packets and legacy commands are ignored until powerCycle or
            // setFault clears this.
            vanished = true;
            return true;

        case Fault::pauseStream:
            paused = true;
            // While this is false handleSx8Packet discards data, so the received size still marks
            // where to resume.
            sendOpen = false;
            untilResume = faultPlan.pauseMs;
            reply (SX8_OTA_SEND_STREAM_CLOSED);
            return true;

        default:
            return false;
    }
}

void VirtualFirmwareTarget::reply (uint8_t command, uint32_t word2)
{
    // Replies travel on the reply stream, between the same two devices as
    // the stream the tool opened.
    const auto device = (uint8_t) getDevice();
    const auto packet = sx8CommandPacket (replyStream, command, device, device, word2, 0);
    uint8_t frame[maxUmpFrameSize];
    send (frame, packUmpFrame (packet, umpKindPlain, frame));
}
