/*
 * Runs the firmware transfer as a small state machine kept in the slot whose index is the target's
 * device number. startFirmwareStream copies the image, resets the slot and asks for both streams;
 * handleSx8Packet moves the slot to sending once both are confirmed; each firmwareStreamTick then
 * sends one packet, counts a time-out or reports the end. The target's replies can pause the data,
 * move the read position, abort or confirm. The slot's state says what the next tick does, while
 * outcome keeps the result for the owner after the slot is idle again.
 */
#include "protocol/FirmwareStream.h"

#include "protocol/MessageCatalogue.h"

namespace
{
constexpr uint32_t streamLengthMarker = 0x02000000;                  // word 2 of both open messages
// The count in this word is one more than the image bytes carried: 12 bytes give 13 (0xD).
// sendNextDataPacket works out the same sum for the end packet.
constexpr uint32_t continuePacketWord0 = 0x502D0000 | SX8_OTA_WRITE; // status 2, 13 data bytes
constexpr uint32_t endPacketWord0 = 0x50300000 | SX8_OTA_WRITE;      // status 3, count added per packet
constexpr uint32_t setPositionMask = 0x00FFFFFF;
/** Replies on this stream number are taken from any source. */
constexpr uint8_t anySourceStream = 11;
} // namespace

FirmwareStream::FirmwareStream (MidiSender& midiSender, ActivityLog& activityLog, LegacyReplyState& replyState,
                                Host& streamHost)
    : sender (midiSender), log (activityLog), replies (replyState), host (streamHost)
{
}

int FirmwareStream::getStreamTarget() const
{
    // The result also indexes slots, so each number firmwareTargetDevice returns must stay below
    // slotCount; 7, 9 and 10 do.
    return firmwareTargetDevice (host.boardVariant());
}

FirmwareStream::Slot& FirmwareStream::targetSlot()
{
    return slots[(size_t) getStreamTarget()];
}

bool FirmwareStream::isActive() const
{
    const auto& slot = slots[(size_t) getStreamTarget()];

    switch (slot.state)
    {
        case waitingForStreams:
        case waitingForConfirmation:
        case done:
            return true;
        // A paused stream has no work for the tick, so this turns false until a reopen packet sets
        // sendOpen again. No time-out runs during a pause.
        case sending:
            return isReadyToSend();
        default:
            return false;
    }
}

bool FirmwareStream::isReadyToSend() const
{
    const auto& slot = slots[(size_t) getStreamTarget()];
    return slot.state == sending && slot.sendOpen == 1 && slot.replyOpen == 1;
}

//==============================================================================
void FirmwareStream::resetProgress()
{
    // A new update, or a retry after a cancelled one, starts from zero.
    progressThreshold = firstProgressThreshold;
    replies.firmwareProgress = 0.0f;
    replies.progressDotCount = 0;

    for (auto& counter : replies.progressPhaseCounters)
        counter = 0.0f;
}

void FirmwareStream::startFirmwareStream (const uint8_t* imageBytes, uint32_t length)
{
    // Runs before the length check, so a rejected image also leaves the progress at zero.
    resetProgress();

    if (imageBytes == nullptr || length == 0 || length > maxImageSize)
    {
        log.postOutActivityLine ({});
        outcome = Outcome::rejected;
        return;
    }

    const int target = getStreamTarget();
    auto& slot = targetSlot();

    // The stream reads from its own copy over many ticks, so the caller may free its buffer as
    // soon as this returns.
    image.assign (imageBytes, imageBytes + length);
    slot.length = length;
    // Preset because handleSx8Packet idles the slot when a packet from the target names a
    // destination other than the one remembered here.
    slot.lastDestination = (uint8_t) target;
    slot.state = waitingForStreams;
    outcome = Outcome::running;

    const auto deepChill = legacyCommand (LEG_DEEP_CHILL);
    sender.sendRawMessage (deepChill.data(), deepChill.size);
    log.postOutActivityLine ({});

    // The whole slot is set before the open requests go out, so a confirmation that arrives during
    // the send finds it waiting. Position must be zeroed here and not later, since the target may
    // set a new one while the streams are still awaited.
    slot.replyOpen = 0;
    slot.lastSource = sx8ToolDevice;
    slot.state = waitingForStreams;
    slot.sendOpen = 0;
    slot.position = 0;
    slot.waitTicks = 0;

    for (const uint8_t open : { SX8_OTA_OPEN_SEND_STREAM, SX8_OTA_OPEN_REPLY_STREAM })
        sendPacket (
            sx8CommandPacket ((uint8_t) target, open, (uint8_t) target, sx8ToolDevice, streamLengthMarker, length));
}

void FirmwareStream::stopFirmwareStream()
{
    // Keeps the result of a stream that has already ended: a completed or aborted update is not
    // turned into instrumentGone when the instrument leaves later.
    if (outcome != Outcome::running)
        return;

    auto& slot = targetSlot();
    slot.state = idle;
    slot.sendOpen = 0;
    slot.replyOpen = 0;
    slot.position = 0;
    slot.waitTicks = 0;
    outcome = Outcome::instrumentGone;
}

//==============================================================================
void FirmwareStream::firmwareStreamTick()
{
    const int target = getStreamTarget();
    auto& slot = targetSlot();

    switch (slot.state)
    {
        case sending:
            // With either stream closed the tick does nothing and the position stays, so sending
            // goes on from the same byte after a pause.
            if (slot.sendOpen == 1 && slot.replyOpen == 1)
                sendNextDataPacket (slot, target);
            break;

        // The update done reply only sets this state; the log line and the completed outcome
        // follow on the next tick. That is why isActive stays true for done.
        case done:
            slot.state = idle;
            slot.sendOpen = 0;
            slot.replyOpen = 0;
            slot.position = 0;
            log.postOutActivityLine ("Single board Done");
            outcome = Outcome::completed;
            break;

        case waitingForStreams:
        case waitingForConfirmation:
        {
            // The count is compared before its increment takes effect, so with a limit of 5000 the
            // stream is cancelled on tick 5002, about five seconds at 1 ms per tick. Both waits
            // share the counter, which is why it is set back to zero when the last packet goes
            // out.
            const auto waited = slot.waitTicks++;
            const auto limit = slot.state == waitingForStreams ? streamOpenTimeoutTicks : confirmationTimeoutTicks;

            if (waited > limit)
            {
                // A board that never says its image arrived is not updated.
                log.postOutActivityLine ("UPDATE Canceled. No response");
                slot.waitTicks = 0;
                slot.state = idle;
                outcome = Outcome::noResponse;
            }
            break;
        }

        default:
            break;
    }
}

void FirmwareStream::sendNextDataPacket (Slot& slot, int target)
{
    const uint32_t position = slot.position;
    UmpPacket packet;

    for (uint32_t word = 0; word < 3; ++word)
        packet.words[word + 1] = imageWordAt (slot, position + 4 * word);

    // The strict comparison makes the packet that reaches the end of the image the end packet,
    // even when it is full. An image of 24 bytes goes as one continue packet and one end packet
    // with 12 bytes; one of 25 bytes needs a third packet holding a single byte.
    if (position + bytesPerPacket < slot.length)
    {
        packet.words[0] = continuePacketWord0 | (uint32_t) target << 8;
        sendPacket (packet);
        slot.position = position + bytesPerPacket;
    }
    else
    {
        // The count says how many of the 12 bytes are image; a set-position
        // beyond the end leaves none.
        const uint32_t bytesLeft = position < slot.length ? slot.length - position : 0;
        // With 400 bytes and position 396, bytesLeft is 4 and the count 5, so the word starts with
        // 0x5035. Image bytes beyond the count are zeros from imageWordAt.
        packet.words[0] = endPacketWord0 | (uint32_t) target << 8 | (1 + bytesLeft) << 16;
        slot.position = position + bytesPerPacket;
        log.postOutActivityLine ({});
        log.postOutActivityLine ("waiting for confirmation");
        // The state changes before sending: a target that answers at once
        // must find the stream already waiting.
        slot.state = waitingForConfirmation;
        slot.waitTicks = 0;
        sendPacket (packet);
    }

    // Adds at most one dot per packet: the first at position 312, the first multiple of 12 above
    // 300, the next at 5304. For an image of 100000 bytes, position 50304 gives 0.50304 * 0.25 =
    // 0.12576. If the target moves the position back, bar and dots stand still until the old
    // threshold is passed again.
    if (slot.position > progressThreshold && slot.length > 0)
    {
        // A set-position far past the end must not push the bar into the
        // next board's quarter.
        replies.firmwareProgress = juce::jmin (boardShare, (float) slot.position / (float) slot.length * boardShare);
        host.appendOutActivityText (".");
        progressThreshold += progressStep;
    }
}

uint32_t FirmwareStream::imageWordAt (const Slot& slot, uint32_t position) const
{
    // Four image bytes read as a little-endian number; bytes past the end of
    // the image are sent as zeros.
    uint32_t word = 0;

    for (uint32_t i = 0; i < 4; ++i)
    {
        // The 64-bit sum cannot wrap near the top of the 32-bit range. Both limits are checked
        // because the length belongs to the slot while the image is shared by all slots. If only
        // two bytes 0xAA 0xBB are left, the word is 0x0000BBAA.
        const uint64_t at = (uint64_t) position + i;

        if (at < slot.length && at < image.size())
            word |= (uint32_t) image[(size_t) at] << (8 * i);
    }

    return word;
}

void FirmwareStream::sendPacket (const UmpPacket& packet)
{
    uint8_t frame[maxUmpFrameSize];
    sender.sendRawMessage (frame, packUmpFrame (packet, umpKindPlain, frame));
}

//==============================================================================
void FirmwareStream::handleSx8Packet (const UmpPacket& packet)
{
    const auto fields = readSx8Fields (packet);

    // Only whole messages or their first packet, in the maker's layout, on a
    // stream number that has a slot.
    if ((fields.status != sx8StatusComplete && fields.status != sx8StatusStart) || fields.dataByte1 != 0x00 ||
        fields.dataByte2 != makerId || fields.stream >= slotCount)
        return;

    const int target = getStreamTarget();
    // This is the record for the packet's own stream number, which may differ from the target's
    // slot that the commands below act on.
    auto& replySlot = slots[fields.stream];

    // The target is heard on any stream number that has a slot. If it names a new destination,
    // that stream's slot falls back to idle, but the command is still handled below.
    if (fields.source == target)
    {
        replySlot.lastSource = fields.source;

        if (replySlot.lastDestination != fields.destination)
        {
            replySlot.lastDestination = fields.destination;
            replySlot.sendOpen = 0;
            replySlot.replyOpen = 0;
            replySlot.state = idle;
        }
    }
    else if (fields.stream != anySourceStream)
    {
        // A new speaker on this stream resets its slot; either way a packet from a source other
        // than the target ends here. Stream 11 skips both this bookkeeping and the return.
        if (replySlot.lastSource != fields.source)
        {
            replySlot.lastSource = fields.source;
            replySlot.lastDestination = fields.destination;
            replySlot.sendOpen = 0;
            replySlot.replyOpen = 0;
            replySlot.state = idle;
        }

        return;
    }

    auto& slot = targetSlot();
    // Read after the bookkeeping above, which may just have set this very slot to idle. The done
    // state is left out, so an abort that comes after the confirmation changes neither state nor
    // outcome.
    const bool underWay =
        slot.state == waitingForStreams || slot.state == sending || slot.state == waitingForConfirmation;

    switch (fields.command)
    {
        case SX8_OTA_WRITE:
            log.postOutActivityLine ("OTA target trying to write here: BOGUS");
            break;
        case SX8_OTA_OPEN_SEND_STREAM:
            log.postOutActivityLine ("OTA target trying to open a stream to send data here: BOGUS... maybe some dey "
                                     "for something but not now");
            break;
        case SX8_OTA_OPEN_REPLY_STREAM:
            log.postOutActivityLine ("OTA target trying to open a stream to open replt stream here: BOGUS... maybe "
                                     "some dey for something but not now");
            break;
        // The stream-open confirmations count only while the streams are
        // awaited: a stray pair must not send an old image again.
        case SX8_OTA_SEND_STREAM_OPENED:
            log.postOutActivityLine ("OTA SX8_OTA_SEND_STREAM_OPENED by target");

            if (slot.state == waitingForStreams)
            {
                slot.sendOpen = 1;

                // The confirmations may come in either order; whichever is second starts the
                // sending.
                if (slot.replyOpen == 1)
                    slot.state = sending;
            }
            break;
        case SX8_OTA_REPLY_STREAM_OPENED:
            log.postOutActivityLine ("OTA SX8_OTA_REPLY_STREAM_OPENED by target");

            if (slot.state == waitingForStreams)
            {
                slot.replyOpen = 1;

                if (slot.sendOpen == 1)
                    slot.state = sending;
            }
            break;
        case SX8_OTA_REPLY_WRITE_ABORT:
            if (underWay)
            {
                slot.replyOpen = 0;
                slot.state = idle;
                outcome = Outcome::abortedByTarget;
            }

            log.postOutActivityLine ("OTA SX8_OTA_REPLY_WRITE_ABORT by target");
            log.postOutActivityLine ("OTA update aborted by target");
            break;
        // An update done that comes before the last packet is ignored without a log line, and the
        // stream carries on.
        case SX8_OTA_UPDATE_DONE:
            // Only the whole image sent counts as an update.
            if (slot.state == waitingForConfirmation)
            {
                slot.state = done;
                slot.replyOpen = 0;
            }
            break;
        // A pause and a new position mean something only while data goes.
        case SX8_OTA_SEND_STREAM_CLOSED:
            // A pause clears only the flag and leaves the state at sending, so a reopen is enough
            // to resume.
            if (slot.state == sending)
                slot.sendOpen = 0;
            break;
        case SX8_OTA_SEND_STREAM_REOPENED:
        case SX8_OTA_SEND_STREAM_REOPENED_ALT:
            if (slot.state == sending)
                slot.sendOpen = 1;
            break;
        case SX8_OTA_ERASE:
            log.postOutActivityLine (
                "OTA target trying to erase data here: BOGUS... maybe some dey for something but not now");
            break;
        case SX8_OTA_SET_POSITION:
            // Also taken before the streams are open, so the target can choose where the data
            // starts. The low 24 bits reach past the largest image; sendNextDataPacket then sends
            // an end packet with no image bytes.
            if (slot.state == waitingForStreams || slot.state == sending)
                slot.position = packet.words[2] & setPositionMask;
            break;
        case SX8_OTA_READ:
            log.postOutActivityLine ("OTA target trying to read here: BOGUS");
            break;
        case SX8_RC_STATUS_REQ:
            log.postOutActivityLine ("SX8_RC_STATUS_REQ");
            break;
        // Passed on whatever the stream's state, so parameter reports get through when no update
        // is running.
        case SX8_RC_STATUS_RPLY:
            host.handleStatusReply (packet);
            log.postOutActivityLine ("SX8_RC_STATUS_RPLY");
            break;
        default:
            break;
    }
}
