#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/SettingControls.h"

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

/** Everything the legacy replies leave behind for other parts of the tool,
    plus the parser's own counters. Message thread only. */
struct LegacyReplyState
{
    static constexpr int boardCount = 4;
    static constexpr int pedalCount = 4;
    static constexpr int phaseCount = 3;

    uint8_t boardKeyCounts[boardCount] {}; // boards 1..4, 0 = no board
    uint8_t boardVariant = 0;              // 1, 3 or 4 once reported
    juce::String boardVersionLines[boardCount];
    int lastReportedPressureGain = 0;
    int lastReportedVelocityCurveShape = 0;
    float firmwareProgress = 0.0f; // 0..1

    int versionSlotIndex = 0; // next board version line to fill
    int progressDotCount = 0;
    float progressPhaseCounters[phaseCount] {}; // second, third and fourth quarter
    PedalRecord pedalRecords[pedalCount];       // front, back, aux 2, aux 3
};

/** Handles one legacy reply F0 09 00 <code> ... F7. body points at the byte
    after F0 and length counts the bytes after F0, the closing F7 included.
    Lines go to the IN log; the CONTROLS panel's controls follow the values. */
void parseLegacyReply (const uint8_t* body, size_t length, LegacyReplyState& state, ActivityLog& log,
                       SettingControls& controls);

/** The short board version line (e.g. "v1.2.3_14Mar2024") that a board's
    "P:0 v:<version> size <n> k <month> <day> <year>" text stands for. */
juce::String boardVersionLineFromText (const juce::String& text);
