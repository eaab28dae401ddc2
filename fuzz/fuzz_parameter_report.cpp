#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/ParameterReports.h"

#include <cstring>

namespace
{
/** The values travel as 16 bits: every reported value has a bounded range,
    and the sustain mode is only ever 1 (on/off) or 2 (smooth). */
class CheckingReports : public IgnoredReports
{
public:
    int reports = 0;

    void settingReported (Setting setting, double value) override
    {
        constexpr double largestPosition = 65535.0 / 655.3 + 0.01;
        ++reports;

        switch (setting)
        {
            case Setting::sustainMode:
                FUZZ_CHECK (value == 1 || value == 2);
                break;
            case Setting::stepNumber:
            case Setting::noteOnPosition:
            case Setting::noteOffPosition:
                FUZZ_CHECK (value >= 0.0 && value <= largestPosition);
                break;
            case Setting::velocityMin:
                FUZZ_CHECK (value >= 0.0 && value < 128.0);
                break;
            case Setting::softLevel:
            case Setting::hardLevel:
                FUZZ_CHECK (value >= 0.0 && value < 16.0);
                break;
            case Setting::pressureResolution:
                FUZZ_CHECK (value >= 0 && value <= 127);
                break;
            case Setting::blackKeyOffset:
                FUZZ_CHECK (value >= -64 && value <= 63);
                break;
            default:
                FUZZ_CHECK (false); // no other setting comes in a parameter report
        }
    }
};

/** Keeps the one line a report may log. */
class LineSink : public FuzzSink
{
public:
    juce::String lastLine;
    void postInActivityLine (const juce::String& text) override
    {
        FuzzSink::postInActivityLine (text);
        lastLine = text;
    }
};

} // namespace

// The bytes fill the packet's four words (missing bytes stay zero); a byte
// past them chooses whether controller lines are shown.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    UmpPacket packet;
    std::memcpy (packet.words, data, size < sizeof (packet.words) ? size : sizeof (packet.words));
    const bool showControllers = size > sizeof (packet.words) && (data[sizeof (packet.words)] & 1) != 0;

    LineSink log;
    CheckingReports reports;
    handleParameterReport (packet, showControllers, log, reports);

    FUZZ_CHECK (reports.reports <= 1);
    FUZZ_CHECK (log.lines <= (showControllers ? 1u : 0u));

    // "Controller #" address ": " value: always four hexadecimal digits each.
    if (log.lines == 1)
        FUZZ_CHECK (log.lastLine.length() == 22 && log.lastLine.startsWith ("Controller #"));

    return 0;
}
