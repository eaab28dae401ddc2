#pragma once

#include "protocol/UmpTransport.h"
#include "sim/instrument/InstrumentSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/** The instrument's firmware side: the version text of every board, the
    receive mode a firmware stream needs, the image reassembled from the data
    packets, and the progress dots of the boards the instrument updates by
    itself afterwards.

    A test, or the demo mode, can make it misbehave with setFault; each
    fault happens once per setFault. Everything leaves through the send
    function, synchronously from within the handle calls and advanceClock:
    a pause takes time, but the class has no clock of its own (see
    VirtualKeyCalibration). */
class VirtualFirmwareTarget : private UmpFrameHandler
{
public:
    using Send = std::function<void (const uint8_t* data, size_t size)>;

    enum class Fault
    {
        none,
        silent,               // never confirms the streams
        abort,                // aborts once atByte image bytes have arrived
        setPosition,          // once atByte bytes have arrived: forgets those after position and asks for them again
        vanish,               // once atByte bytes have arrived: never answers again (until a power cycle)
        abortAfterLastPacket, // takes the whole image, then aborts instead of reporting the update done
        pauseStream           // once atByte bytes have arrived: closes the send stream, reopens it pauseMs later
    };

    static constexpr double defaultPauseMs = 600.0;

    struct FaultPlan
    {
        Fault fault = Fault::none;
        uint32_t atByte = 0;
        uint32_t position = 0; // for setPosition
        double pauseMs = defaultPauseMs;
    };

    /** The faults by the names the demo mode takes ("abort-after-last-packet",
        "pause-stream", ...), each with a place in the image to happen at. */
    static std::optional<FaultPlan> faultNamed (const std::string& name);
    static std::vector<std::string> faultNames();

    /** Progress dots after LEG_FIRMWARE_STEP_2: 31 for each of boards 2..4. */
    static constexpr int progressDotCount = 93;
    static constexpr const char* defaultVersion = "1.3.0";
    static constexpr const char* defaultDate = "Mar 14 2024";

    /** layout must outlive this object; its variant names the device number. */
    VirtualFirmwareTarget (Send send, const BoardLayout& layout);

    /** LEG_DEEP_CHILL, LEG_FIRMWARE_STATUS or LEG_FIRMWARE_STEP_2, without payload. */
    void handleLegacyCommand (uint8_t code);

    /** A UMP frame of kind 0x21: body points at the byte after F0 (09 21 ...). */
    void handleUmpFrame (const uint8_t* body, size_t length);

    void setFault (const FaultPlan& plan);

    /** Switched off and on again: the receive mode, the streams and a pause
        are gone, and a target that vanished answers again. The installed
        image and the fault plan stay. */
    void powerCycle();

    void advanceClock (double elapsedMs);
    /** Milliseconds until the target next sends on its own (0 when due), or
        a negative value when nothing is scheduled. */
    double millisecondsUntilNextEvent() const;
    /** The text each board gives: "P:0 v:<version> size <k> k <date>". */
    void setFirmwareVersion (const std::string& version, const std::string& date);

    /** Device number this instrument answers to: 7 for variant 1, 9 for 3, 10 otherwise. */
    int getDevice() const;
    bool isReceiving() const { return receiving; }
    uint32_t getAnnouncedLength() const { return announcedLength; }
    const std::vector<uint8_t>& getReceivedImage() const { return received; }
    /** The last image accepted with an update done. */
    const std::vector<uint8_t>& getInstalledImage() const { return installed; }
    int getUpdatesDone() const { return updatesDone; }

private:
    void handleKeyReport (int, uint32_t) override {}
    void handleParameterReport (const UmpPacket&) override {}
    void handleSx8Packet (const UmpPacket& packet) override;

    void openStream (uint8_t stream, uint8_t command, uint32_t length);
    void receiveData (const UmpPacket& packet, bool last);
    bool applyFault (bool lastPacket);
    void reply (uint8_t command, uint32_t word2 = 0);
    void sendVersionText (const std::string& text);

    void resumeAfterPause();

    Send send;
    const BoardLayout& layout;
    FaultPlan faultPlan;
    bool faultDone = false;
    bool vanished = false;
    bool paused = false;
    double untilResume = 0.0;

    std::string version = defaultVersion;
    std::string date = defaultDate;

    bool receiving = false;
    bool sendOpen = false;
    bool replyOpen = false;
    uint8_t dataStream = 0;
    uint8_t replyStream = 0;
    uint32_t announcedLength = 0;
    std::vector<uint8_t> received;
    std::vector<uint8_t> installed;
    int updatesDone = 0;
};
