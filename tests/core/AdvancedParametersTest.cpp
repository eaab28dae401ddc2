/*
 * Checks the exact SysEx frame and log line that the advanced settings produce. The tests hand the
 * send functions a SentMessages sender, which keeps frames as hex text, and a ProtocolCollector,
 * which keeps log lines. Both lists are then compared whole, so an extra frame or a changed order
 * fails too.
 */
#include "protocol/AdvancedParameters.h"

#include "ProtocolCollectors.h"
#include "SentMessages.h"

#include <gtest/gtest.h>

namespace
{
struct AdvancedCase
{
    AdvancedParameter parameter;
    double value;
    std::string bytes;
    std::string line;
};
} // namespace

TEST (AdvancedParameters, EachSliderValueSendsItsExactFrameAndLogLine)
{
    // A velocity curve value fills four data bytes: 16 gives 10 10 10 10. Pressure values are
    // doubled: resolution 12 becomes 24, 0x18. The offset is also centred on 0x80: -3 gives 128 -
    // 6 = 0x7A, and 15 gives 128 + 30 = 0x9E. Frame bytes carry seven bits, so 0x9E travels as 1E
    // with its top bit in the 08 before it.
    const std::vector<AdvancedCase> cases {
        { AdvancedParameter::velocityCurve, 16, "F009001D0110101010F7", "Velocity Curve: 16" },
        { AdvancedParameter::velocityCurve, 0, "F009001D0100000000F7", "Velocity Curve: 0" },
        { AdvancedParameter::velocityCurve, 12, "F009001D010C0C0C0CF7", "Velocity Curve: 12" },
        { AdvancedParameter::pressureResolution, 2, "F00934024030790D0004000000F7",
          "After Touch Pressure Resolution: 2" },
        { AdvancedParameter::pressureResolution, 12, "F00934024030790D0018000000F7",
          "After Touch Pressure Resolution: 12" },
        { AdvancedParameter::blackKeyOffset, -3, "F00934024030790E007A000000F7",
          "After Touch Pressure Sharp Offset: -3" },
        { AdvancedParameter::blackKeyOffset, 0, "F00934024030790E0800000000F7",
          "After Touch Pressure Sharp Offset: 0" },
        { AdvancedParameter::blackKeyOffset, 15, "F00934024030790E081E000000F7",
          "After Touch Pressure Sharp Offset: 15" },
        { AdvancedParameter::blackKeyOffset, -15, "F00934024030790E0062000000F7",
          "After Touch Pressure Sharp Offset: -15" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        SentMessages sent;
        ProtocolCollector log;

        sendAdvancedParameter (c.parameter, c.value, sent, log);

        EXPECT_EQ (sent.hex, std::vector<std::string> { c.bytes });
        EXPECT_EQ (log.outLines, std::vector<std::string> { c.line });
        EXPECT_TRUE (log.inLines.empty());
    }
}

TEST (AdvancedParameters, DefaultSendsTheFactoryValuesOfItsMode)
{
    {
        SentMessages sent;
        ProtocolCollector log;
        sendAdvancedDefaults (afterPressureMode, sent, log);

        // The resolution frame has to come before the offset frame.
        EXPECT_EQ (sent.hex,
                   (std::vector<std::string> { "F00934024030790D0004000000F7", "F00934024030790E007A000000F7" }));
        EXPECT_EQ (log.outLines, (std::vector<std::string> { "After Touch Pressure Resolution: 2",
                                                             "After Touch Pressure Sharp Offset: -3" }));
    }
    {
        SentMessages sent;
        ProtocolCollector log;
        sendAdvancedDefaults (velocityCurveMode, sent, log);

        EXPECT_EQ (sent.hex, std::vector<std::string> { "F009001D010C0C0C0CF7" });
        EXPECT_EQ (log.outLines, std::vector<std::string> { "Velocity Curve: 12" });
    }
}
