/*
 * Keeps what is sent through sendRawMessage in two lists that grow together, so the same index
 * finds a message as bytes and as hex.
 */
#pragma once

#include "protocol/ActivityLog.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Records every message sent, as upper-case hex without blanks. */
class SentMessages : public MidiSender
{
public:
    std::vector<std::string> hex;
    std::vector<std::vector<uint8_t>> bytes;

    void sendRawMessage (const uint8_t* data, size_t length) override
    {
        bytes.emplace_back (data, data + length);
        hex.push_back (juce::String::toHexString (data, (int) length, 0).toUpperCase().toStdString());
    }
};
