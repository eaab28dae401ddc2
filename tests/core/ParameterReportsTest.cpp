#include "ProtocolCollectors.h"

#include "protocol/ParameterReports.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Texts = std::vector<std::string>;

struct ReportCase
{
    const char* name;
    uint32_t address;
    uint32_t value; // 16 bits, carried in the top of word 3
    std::function<void (ParameterReports&)> expectedChange;
    Texts lines;
    Texts controlUpdates;
};

UmpPacket reportOf (uint32_t address, uint32_t value)
{
    UmpPacket packet;
    packet.words[0] = 0xD0110000;
    packet.words[2] = address;
    packet.words[3] = (value << 16) | 0x1234; // the low half is not part of the value
    return packet;
}

ParameterReports earlierReports()
{
    ParameterReports reports;
    reports.reportedStepNumber = 11.0f;
    reports.reportedVelocityMin = 12.0f;
    reports.reportedSoftLevel = 13.0f;
    reports.reportedHardLevel = 14.0f;
    reports.reportedNoteOnPosition = 15.0f;
    reports.reportedNoteOffPosition = 16.0f;
    reports.reportedSharpAdjust = 17.0f;
    reports.reportedPressureResolution = 18;
    reports.reportedBlackKeyOffset = 19;
    return reports;
}

void expectSameReports (const ParameterReports& actual, const ParameterReports& expected)
{
    EXPECT_FLOAT_EQ (actual.reportedStepNumber, expected.reportedStepNumber);
    EXPECT_FLOAT_EQ (actual.reportedVelocityMin, expected.reportedVelocityMin);
    EXPECT_FLOAT_EQ (actual.reportedSoftLevel, expected.reportedSoftLevel);
    EXPECT_FLOAT_EQ (actual.reportedHardLevel, expected.reportedHardLevel);
    EXPECT_FLOAT_EQ (actual.reportedNoteOnPosition, expected.reportedNoteOnPosition);
    EXPECT_FLOAT_EQ (actual.reportedNoteOffPosition, expected.reportedNoteOffPosition);
    EXPECT_FLOAT_EQ (actual.reportedSharpAdjust, expected.reportedSharpAdjust);
    EXPECT_EQ (actual.reportedPressureResolution, expected.reportedPressureResolution);
    EXPECT_EQ (actual.reportedBlackKeyOffset, expected.reportedBlackKeyOffset);
}

const auto nothingStored = [] (ParameterReports&) {};

const std::vector<ReportCase>& reportCases()
{
    static const std::vector<ReportCase> cases = {
        { "step number",
          0x4020412F,
          65530,
          [] (auto& r) { r.reportedStepNumber = 100.0f; },
          { "Controller #412f: fffa" },
          {} },
        { "velocity minimum",
          0x40204141,
          0x8000,
          [] (auto& r) { r.reportedVelocityMin = 64.0f; },
          { "Controller #4141: 8000" },
          {} },
        { "soft level",
          0x40204142,
          0x1800,
          [] (auto& r) { r.reportedSoftLevel = 1.5f; },
          { "Controller #4142: 1800" },
          {} },
        { "hard level",
          0x40204143,
          0x2000,
          [] (auto& r) { r.reportedHardLevel = 2.0f; },
          { "Controller #4143: 2000" },
          {} },
        { "note-on position",
          0x40204145,
          6553,
          [] (auto& r) { r.reportedNoteOnPosition = 10.0f; },
          { "Controller #4145: 1999" },
          {} },
        { "note-off position",
          0x40204146,
          1,
          [] (auto& r) { r.reportedNoteOffPosition = (float) (1 / 655.3); },
          { "Controller #4146: 0001" },
          {} },
        { "reported-only 4140 is silent", 0x40204140, 0x1111, nothingStored, {}, {} },
        { "rest of the registered bank is silent", 0x4020AAAA, 0x1111, nothingStored, {}, {} },
        { "sharp adjust is logged, not stored", 0x4030F905, 0x0042, nothingStored, { "Controller #f905: 0042" }, {} },
        { "reported-only f940 is logged", 0x4030F940, 0x0100, nothingStored, { "Controller #f940: 0100" }, {} },
        { "unknown address is logged, short address padded",
          0x40300005,
          0x0001,
          nothingStored,
          { "Controller #   5: 0001" },
          {} },
        { "sustain mode 0x0200 is smooth",
          0x4030F907,
          0x0200,
          nothingStored,
          { "Controller #f907: 0200" },
          { "sustainMode 2 async" } },
        { "sustain mode 0x0100 is on/off",
          0x4030F907,
          0x0100,
          nothingStored,
          { "Controller #f907: 0100" },
          { "sustainMode 1 async" } },
        { "sustain mode above 1024 read four bits higher",
          0x4030F907,
          0x2000,
          nothingStored,
          { "Controller #f907: 2000" },
          { "sustainMode 2 async" } },
        { "sustain mode 0x0300 is no mode", 0x4030F907, 0x0300, nothingStored, {}, {} },
        { "sustain mode 1024 is no mode", 0x4030F907, 0x0400, nothingStored, {}, {} },
        { "sustain mode 0 is no mode", 0x4030F907, 0x0000, nothingStored, {}, {} },
        { "pressure resolution",
          0x4030F90D,
          0x2000,
          [] (auto& r) { r.reportedPressureResolution = 16; },
          { "Controller #f90d: 2000" },
          {} },
        { "black-key offset below 0x100 is 0, silently",
          0x4030F90E,
          0x00FF,
          [] (auto& r) { r.reportedBlackKeyOffset = 0; },
          {},
          {} },
        { "black-key offset 0x8000 is 0, logged",
          0x4030F90E,
          0x8000,
          [] (auto& r) { r.reportedBlackKeyOffset = 0; },
          { "Controller #f90e: 8000" },
          {} },
        { "black-key offset 0x7A00 is -3",
          0x4030F90E,
          0x7A00,
          [] (auto& r) { r.reportedBlackKeyOffset = -3; },
          { "Controller #f90e: 7a00" },
          {} },
        { "black-key offset top",
          0x4030F90E,
          0xFFFF,
          [] (auto& r) { r.reportedBlackKeyOffset = 63; },
          { "Controller #f90e: ffff" },
          {} },
    };

    return cases;
}
} // namespace

TEST (ParameterReports, EachAddressStoresLogsAndSelects)
{
    for (const auto& c : reportCases())
    {
        SCOPED_TRACE (c.name);
        ParameterReports reports = earlierReports();
        ParameterReports expected = earlierReports();
        c.expectedChange (expected);
        ProtocolCollector collector;

        handleParameterReport (reportOf (c.address, c.value), reports, true, collector, collector);

        expectSameReports (reports, expected);
        EXPECT_EQ (collector.inLines, c.lines);
        EXPECT_EQ (collector.controlUpdates, c.controlUpdates);
    }
}

TEST (ParameterReports, NoLinesWhileControllersAreHidden)
{
    for (const auto& c : reportCases())
    {
        SCOPED_TRACE (c.name);
        ParameterReports reports = earlierReports();
        ParameterReports expected = earlierReports();
        c.expectedChange (expected);
        ProtocolCollector collector;

        handleParameterReport (reportOf (c.address, c.value), reports, false, collector, collector);

        expectSameReports (reports, expected);
        EXPECT_TRUE (collector.inLines.empty());
        EXPECT_EQ (collector.controlUpdates, c.controlUpdates);
    }
}
