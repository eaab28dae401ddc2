#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/InstrumentReports.h"
#include "protocol/UmpTransport.h"
#include "session/SettingInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/** A copy of some bytes in a heap block of exactly their size, so that the
    address sanitizer reports any read past the end. */
class ExactBuffer
{
public:
    explicit ExactBuffer (const std::vector<uint8_t>& bytes, size_t skip = 0)
        : length (bytes.size() - skip), block (new uint8_t[length])
    {
        std::copy (bytes.begin() + (std::ptrdiff_t) skip, bytes.end(), block.get());
    }

    const uint8_t* data() const { return block.get(); }
    size_t size() const { return length; }

private:
    size_t length;
    std::unique_ptr<uint8_t[]> block;
};

/** The instrument's text reply F0 09 00 29 <text> F7: a board's version
    line, or a progress dot. */
inline std::vector<uint8_t> versionTextReply (const std::string& text)
{
    std::vector<uint8_t> message { 0xF0, 0x09, 0x00, 0x29 };

    for (const char c : text)
        message.push_back ((uint8_t) c);

    message.push_back (0xF7);
    return message;
}

/** A setting's report as the collector writes it: "transpose 11",
    "soft-level 1.5" (setting names as in the settings file). */
inline std::string reportText (Setting setting, double value)
{
    const auto number =
        value == (double) (long long) value ? std::to_string ((long long) value) : juce::String (value).toStdString();
    return std::string (settingInfo (setting).name) + " " + number;
}

/** Records the lines posted to both logs and every report as text (see
    reportText). */
class ProtocolCollector : public ActivityLog, public InstrumentReports
{
public:
    std::vector<std::string> inLines, outLines, reports;
    std::string outText; // appended without line ends

    void postInActivityLine (const juce::String& text) override { inLines.push_back (text.toStdString()); }
    void postOutActivityLine (const juce::String& text) override { outLines.push_back (text.toStdString()); }
    void appendOutActivityText (const juce::String& text) override { outText += text.toStdString(); }

    void settingReported (Setting setting, double value) override { reports.push_back (reportText (setting, value)); }

    void boardSizesReported (const uint8_t (&keyCounts)[boardCount], uint8_t variant) override
    {
        std::string text = "boardSizes";

        for (auto count : keyCounts)
            text += " " + std::to_string (count);

        reports.push_back (text + " variant " + std::to_string (variant));
    }

    void boardVersionReported (int board, const juce::String& line) override
    {
        reports.push_back ("boardVersion " + std::to_string (board) + " " + line.toStdString());
    }

    void serialNumberReported (int serialNumber) override
    {
        reports.push_back ("serialNumber " + std::to_string (serialNumber));
    }
};

/** Records what decodeUmpFrame hands on, as text with the words in hex. */
class UmpCollector : public UmpFrameHandler
{
public:
    std::vector<std::string> calls;

    void handleKeyReport (int note, uint32_t value) override
    {
        calls.push_back ("key " + std::to_string (note) + " " + hex (value));
    }

    void handleSx8Packet (const UmpPacket& packet) override { calls.push_back ("sx8 " + words (packet)); }
    void handleParameterReport (const UmpPacket& packet) override { calls.push_back ("parameter " + words (packet)); }

    static std::string hex (uint32_t word)
    {
        char text[9];
        std::snprintf (text, sizeof (text), "%08x", (unsigned) word);
        return text;
    }

    static std::string words (const UmpPacket& packet)
    {
        return hex (packet.words[0]) + " " + hex (packet.words[1]) + " " + hex (packet.words[2]) + " " +
               hex (packet.words[3]);
    }
};
