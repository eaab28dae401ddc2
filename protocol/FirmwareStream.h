#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/UmpTransport.h"

#include <array>
#include <cstdint>
#include <vector>

/** Moves a firmware image to one key board over MIDI as SysEx8 packets.

    The tool opens two streams to the target board (one for data, one for the
    target's replies), waits until the target confirms both, sends the image
    12 bytes per tick and waits for the target to report the update done.
    The target board follows the board variant of the last LEG_BOARD_SIZE
    reply, read afresh at every use. Progress goes to the reply state's
    firmwareProgress, which the update dialog shows; one board fills at most
    its quarter of it.

    Replies count only while the stream waits for them: the stream-open
    confirmations while it waits for the streams, the update done after the
    last packet, a pause or a new position while it sends. So the outcome
    says completed only once the target has confirmed the whole image.

    Message thread only. The owner calls firmwareStreamTick from its 1 ms
    timer, and runs that timer only while isActive() is true: check it after
    startFirmwareStream and after every handleSx8Packet (a reply may wake the
    stream), and stop the timer once a tick leaves it false. */
class FirmwareStream
{
public:
    /** What the stream needs from its owner beside the logs. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Text appended to the "MIDI OUT Activity" log without a line break:
            the progress dots. */
        virtual void appendOutActivityText (const juce::String& text) = 0;

        /** An SX8_RC_STATUS_RPLY: a parameter report (address in word 2,
            value in the upper half of word 3) for the parameter handler. */
        virtual void handleStatusReply (const UmpPacket& packet) = 0;

        /** The board variant of the last LEG_BOARD_SIZE reply (0 before
            any): it picks the board the stream goes to. */
        virtual uint8_t boardVariant() const = 0;
    };

    static constexpr uint32_t maxImageSize = 400000;
    static constexpr int slotCount = 12;
    /** Ticks waited for both stream confirmations before giving up. */
    static constexpr uint16_t streamOpenTimeoutTicks = 5000;
    /** Ticks waited after the last packet for the update done. */
    static constexpr uint16_t confirmationTimeoutTicks = 10000;
    static constexpr uint32_t firstProgressThreshold = 300;
    static constexpr uint32_t progressStep = 5000;
    static constexpr uint32_t bytesPerPacket = 12;
    /** The share of the progress one board's image fills. */
    static constexpr float boardShare = 0.25f;

    enum SlotState : uint8_t
    {
        idle = 0,
        sending = 1,
        waitingForConfirmation = 2,
        done = 3,
        waitingForStreams = 6
    };

    /** One SysEx8 stream number's record. Only the target's slot streams;
        the others remember who spoke on them last. */
    struct Slot
    {
        uint32_t position = 0; // next image byte to send
        uint32_t length = 0;
        uint8_t sendOpen = 0;
        uint8_t replyOpen = 0;
        uint8_t lastSource = 0;
        uint8_t lastDestination = 0;
        uint8_t state = idle;
        uint16_t waitTicks = 0;
    };

    /** How the last stream ended, for the update dialog. */
    enum class Outcome
    {
        none,            // no stream started yet
        rejected,        // image empty or too long: nothing was sent
        running,         // started, not ended yet
        completed,       // the target confirmed the whole image (update done after the last packet)
        noResponse,      // the target confirmed neither both streams nor the update in time
        abortedByTarget, // SX8_OTA_REPLY_WRITE_ABORT
        instrumentGone   // stopped because the instrument went away
    };

    FirmwareStream (MidiSender& sender, ActivityLog& log, LegacyReplyState& replies, Host& host);

    /** Starts from zero (resetProgress), then copies the image
        (1..maxImageSize bytes), puts the target into its receive mode and
        opens both streams. Any other length posts an empty line and sends
        nothing. */
    void startFirmwareStream (const uint8_t* image, uint32_t length);

    /** Every progress count of an update back to its start: the progress
        value, the remaining boards' dot count and phase counters, and the
        point of the next progress step. */
    void resetProgress();

    /** The instrument went away: a stream that has not ended stops where
        it is and sends nothing more (outcome instrumentGone). A new stream
        starts from the beginning. */
    void stopFirmwareStream();

    /** One tick of the owner's 1 ms timer. */
    void firmwareStreamTick();

    /** One SysEx8 packet from the instrument (UMP type 5). */
    void handleSx8Packet (const UmpPacket& packet);

    /** True while the next tick has work: waiting for the streams or for
        the update done (the time-outs count ticks), sending with both
        streams open, or done and about to report it. */
    bool isActive() const;

    /** True while the next tick sends a data packet: sending, both streams
        open (not paused by the target). */
    bool isReadyToSend() const;

    /** Device number of the board being updated: 7 for variant 1, 9 for
        variant 3, 10 otherwise. */
    int getStreamTarget() const;

    /** stream: 0..slotCount - 1. */
    const Slot& getSlot (int stream) const { return slots[(size_t) stream]; }
    Outcome getOutcome() const { return outcome; }

private:
    Slot& targetSlot();
    void sendPacket (const UmpPacket& packet);
    void sendNextDataPacket (Slot& slot, int target);
    uint32_t imageWordAt (const Slot& slot, uint32_t position) const;

    MidiSender& sender;
    ActivityLog& log;
    LegacyReplyState& replies;
    Host& host;

    std::vector<uint8_t> image;
    std::array<Slot, slotCount> slots {};
    uint32_t progressThreshold = firstProgressThreshold;
    Outcome outcome = Outcome::none;
};
