#pragma once

#include "protocol/UmpTransport.h"
#include "sim/instrument/InstrumentSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** The instrument's firmware side: the version text of every board, the
    receive mode a firmware stream needs, the image reassembled from the data
    packets, and the progress dots of the boards the instrument updates by
    itself afterwards.

    A test can make it misbehave with setFault. Everything leaves through the
    send function, synchronously from within the handle calls. */
class VirtualFirmwareTarget : private UmpFrameHandler
{
public:
    using Send = std::function<void (const uint8_t* data, size_t size)>;

    enum class Fault
    {
        none,
        silent,      // never confirms the streams
        abort,       // aborts once atByte image bytes have arrived
        setPosition, // once atByte bytes have arrived: forgets those after position and asks for them again
        vanish       // once atByte bytes have arrived: never answers again
    };

    struct FaultPlan
    {
        Fault fault = Fault::none;
        uint32_t atByte = 0;
        uint32_t position = 0; // for setPosition
    };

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
    bool applyFault();
    void reply (uint8_t command, uint32_t word2 = 0);
    void sendVersionText (const std::string& text);

    Send send;
    const BoardLayout& layout;
    FaultPlan faultPlan;
    bool faultDone = false;
    bool vanished = false;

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
