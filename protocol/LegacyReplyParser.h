#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/InstrumentReports.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** What the instrument last told about one pedal. A reply overwrites only
    the fields it carries. */
struct PedalRecord
{
    uint8_t mode = 0;
    uint8_t hysteresis = 0;
    uint8_t key4Field = 0;
    uint8_t key5Field = 0;
    uint8_t controllerNumber = 0;
    uint8_t flags = 0;
    uint8_t channel = 0;
};

/** What the parser keeps between replies: the firmware progress the
    version texts' dots count, where the next board version goes, and the
    pedal records. What the replies say about the instrument goes to
    InstrumentReports. Message thread only. */
struct LegacyReplyState
{
    static constexpr int boardCount = InstrumentReports::boardCount;
    static constexpr int pedalCount = 4;
    static constexpr int phaseCount = 3;

    float firmwareProgress = 0.0f; // 0..1

    int versionSlotIndex = 0; // next board version line to fill
    int progressDotCount = 0;
    float progressPhaseCounters[phaseCount] {}; // second, third and fourth quarter
    PedalRecord pedalRecords[pedalCount];       // front, back, aux 2, aux 3
};

/** Handles one legacy reply F0 09 00 <code> ... F7. body points at the byte
    after F0 and length counts the bytes after F0, the closing F7 included.
    Lines go to the IN log; what the reply says about the instrument goes to
    reports. */
void parseLegacyReply (const uint8_t* body, size_t length, LegacyReplyState& state, ActivityLog& log,
                       InstrumentReports& reports);

/** The short board version line (e.g. "v1.2.3_14Mar2024") that a board's
    "P:0 v:<version> size <n> k <month> <day> <year>" text stands for. */
juce::String boardVersionLineFromText (const juce::String& text);
