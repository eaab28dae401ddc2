#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/SettingControls.h"
#include "protocol/UmpTransport.h"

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

inline std::string notifyName (Notify notify)
{
    switch (notify)
    {
        case Notify::none:
            return "none";
        case Notify::sync:
            return "sync";
        case Notify::async:
            return "async";
    }

    return "?";
}

/** Records the lines posted to both logs and every control update as text,
    e.g. "transpose 12 async". */
class ProtocolCollector : public ActivityLog, public SettingControls
{
public:
    std::vector<std::string> inLines, outLines, controlUpdates;
    std::string outText; // appended without line ends

    void postInActivityLine (const juce::String& text) override { inLines.push_back (text.toStdString()); }
    void postOutActivityLine (const juce::String& text) override { outLines.push_back (text.toStdString()); }
    void appendOutActivityText (const juce::String& text) override { outText += text.toStdString(); }

    void setVelocitySensitivity (int value, Notify n) override { record ("velocitySensitivity", value, n); }
    void setPressureGain (int value, Notify n) override { record ("pressureGain", value, n); }
    void setKeySplit (int note, Notify n) override { record ("keySplit", note, n); }
    void selectPressureMode (int itemId, Notify n) override { record ("pressureMode", itemId, n); }
    void selectTranspose (int itemId, Notify n) override { record ("transpose", itemId, n); }
    void selectOctave (int itemId, Notify n) override { record ("octave", itemId, n); }
    void selectMidiChannel (int itemId, Notify n) override { record ("midiChannel", itemId, n); }
    void selectSustainMode (int itemId, Notify n) override { record ("sustainMode", itemId, n); }
    void selectMidiResolution (int itemId, Notify n) override { record ("midiResolution", itemId, n); }

private:
    void record (const char* control, int value, Notify n)
    {
        controlUpdates.push_back (std::string (control) + " " + std::to_string (value) + " " + notifyName (n));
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
