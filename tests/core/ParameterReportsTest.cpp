/*
 * Runs a table of parameter reports through handleParameterReport and checks what comes out: the
 * log lines and the setting reports. A row gives an address, a 16-bit value and the expected
 * texts; reportOf packs the first two into a packet, and a ProtocolCollector catches the output.
 * Both tests walk the same table, once with controller lines shown and once with them hidden, so a
 * row's reports must not depend on that flag.
 */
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
    // Expected in inLines while controllers are shown; empty means the report must pass without a
    // line. The hidden test ignores this field.
    Texts lines;
    Texts reports;
};

// Puts the address in word 2 and the value in the top half of word 3: 6553 (0x1999) gives
// 0x19991234.
UmpPacket reportOf (uint32_t address, uint32_t value)
{
    UmpPacket packet;
    packet.words[0] = 0xD0110000;
    packet.words[2] = address;
    packet.words[3] = (value << 16) | 0x1234; // the low half is not part of the value
    return packet;
}

const std::vector<ReportCase>& reportCases()
{
    // The expected numbers pin the scaling: 65530 reports 100 (655.3 to a unit), 0x8000 reports 64
    // (512 to a unit) and 0x1800 reports 1.5 (4096 to a unit). The black-key offset counts from
    // 0x80 in the high byte, halved: 0x7A is 6 below, so -3, and 0xFF is 127 above, so 63.
    static const std::vector<ReportCase> cases = {
        { "step number", 0x4020412F, 65530, { "Controller #412f: fffa" }, { reportText (Setting::stepNumber, 100) } },
        { "velocity minimum",
          0x40204141,
          0x8000,
          { "Controller #4141: 8000" },
          { reportText (Setting::velocityMin, 64) } },
        { "soft level", 0x40204142, 0x1800, { "Controller #4142: 1800" }, { reportText (Setting::softLevel, 1.5) } },
        { "hard level", 0x40204143, 0x2000, { "Controller #4143: 2000" }, { reportText (Setting::hardLevel, 2) } },
        { "note-on position",
          0x40204145,
          6553,
          { "Controller #4145: 1999" },
          { reportText (Setting::noteOnPosition, 10) } },
        { "note-off position",
          0x40204146,
          1,
          { "Controller #4146: 0001" },
          { reportText (Setting::noteOffPosition, (float) (1 / 655.3)) } },
        { "reported-only 4140 is silent", 0x40204140, 0x1111, {}, {} },
        { "rest of the registered bank is silent", 0x4020AAAA, 0x1111, {}, {} },
        { "sharp adjust is logged, not stored", 0x4030F905, 0x0042, { "Controller #f905: 0042" }, {} },
        { "reported-only f940 is logged", 0x4030F940, 0x0100, { "Controller #f940: 0100" }, {} },
        { "unknown address is logged, short address padded", 0x40300005, 0x0001, { "Controller #   5: 0001" }, {} },
        { "sustain mode 0x0200 is smooth", 0x4030F907, 0x0200, { "Controller #f907: 0200" }, { "sustain-mode 2" } },
        { "sustain mode 0x0100 is on/off", 0x4030F907, 0x0100, { "Controller #f907: 0100" }, { "sustain-mode 1" } },
        { "sustain mode above 1024 read four bits higher",
          0x4030F907,
          0x2000,
          { "Controller #f907: 2000" },
          { "sustain-mode 2" } },
        { "sustain mode 0x0300 is no mode", 0x4030F907, 0x0300, {}, {} },
        { "sustain mode 1024 is no mode", 0x4030F907, 0x0400, {}, {} },
        { "sustain mode 0 is no mode", 0x4030F907, 0x0000, {}, {} },
        { "pressure resolution",
          0x4030F90D,
          0x2000,
          { "Controller #f90d: 2000" },
          { reportText (Setting::pressureResolution, 16) } },
        { "black-key offset below 0x100 is 0, silently",
          0x4030F90E,
          0x00FF,
          {},
          { reportText (Setting::blackKeyOffset, 0) } },
        { "black-key offset 0x8000 is 0, logged",
          0x4030F90E,
          0x8000,
          { "Controller #f90e: 8000" },
          { reportText (Setting::blackKeyOffset, 0) } },
        { "black-key offset 0x7A00 is -3",
          0x4030F90E,
          0x7A00,
          { "Controller #f90e: 7a00" },
          { reportText (Setting::blackKeyOffset, -3) } },
        { "black-key offset top",
          0x4030F90E,
          0xFFFF,
          { "Controller #f90e: ffff" },
          { reportText (Setting::blackKeyOffset, 63) } },
    };

    return cases;
}
} // namespace

TEST (ParameterReports, EachAddressReportsAndLogs)
{
    for (const auto& c : reportCases())
    {
        SCOPED_TRACE (c.name);
        ProtocolCollector collector;

        // The collector goes in twice because it is both the activity log and the receiver of
        // reports. A new one per row keeps earlier output out of the comparison.
        handleParameterReport (reportOf (c.address, c.value), true, collector, collector);

        EXPECT_EQ (collector.inLines, c.lines);
        EXPECT_EQ (collector.reports, c.reports);
    }
}

TEST (ParameterReports, NoLinesWhileControllersAreHidden)
{
    for (const auto& c : reportCases())
    {
        SCOPED_TRACE (c.name);
        ProtocolCollector collector;

        handleParameterReport (reportOf (c.address, c.value), false, collector, collector);

        EXPECT_TRUE (collector.inLines.empty());
        // Hiding the lines must not lose a setting: the reports are the same as in the test above.
        EXPECT_EQ (collector.reports, c.reports);
    }
}
