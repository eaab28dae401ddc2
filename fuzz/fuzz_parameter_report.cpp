#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/ParameterReports.h"

#include <cstring>

namespace
{
/** Reports only ever choose sustain mode 1 (on/off) or 2 (smooth). */
class CheckingControls : public NoSettingControls
{
public:
    int sustainModeSelections = 0;

    void selectSustainMode (int itemId, Notify) override
    {
        FUZZ_CHECK (itemId == 1 || itemId == 2);
        ++sustainModeSelections;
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

// The values travel as 16 bits: every stored value has a bounded range.
void checkReports (const ParameterReports& reports)
{
    constexpr float largestPosition = 65535.0f / 655.3f + 0.01f;

    for (const float position :
         { reports.reportedStepNumber, reports.reportedNoteOnPosition, reports.reportedNoteOffPosition })
        FUZZ_CHECK (position >= 0.0f && position <= largestPosition);

    FUZZ_CHECK (reports.reportedVelocityMin >= 0.0f && reports.reportedVelocityMin < 128.0f);
    FUZZ_CHECK (reports.reportedSoftLevel >= 0.0f && reports.reportedSoftLevel < 16.0f);
    FUZZ_CHECK (reports.reportedHardLevel >= 0.0f && reports.reportedHardLevel < 16.0f);
    FUZZ_CHECK (reports.reportedSharpAdjust == 0.0f);
    FUZZ_CHECK (reports.reportedPressureResolution >= 0 && reports.reportedPressureResolution <= 127);
    FUZZ_CHECK (reports.reportedBlackKeyOffset >= -64 && reports.reportedBlackKeyOffset <= 63);
}
} // namespace

// The bytes fill the packet's four words (missing bytes stay zero); a byte
// past them chooses whether controller lines are shown.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    UmpPacket packet;
    std::memcpy (packet.words, data, size < sizeof (packet.words) ? size : sizeof (packet.words));
    const bool showControllers = size > sizeof (packet.words) && (data[sizeof (packet.words)] & 1) != 0;

    static ParameterReports reports;
    LineSink log;
    CheckingControls controls;
    handleParameterReport (packet, reports, showControllers, log, controls);
    checkReports (reports);

    FUZZ_CHECK (controls.sustainModeSelections <= 1);
    FUZZ_CHECK (log.lines <= (showControllers ? 1u : 0u));

    // "Controller #" address ": " value: always four hexadecimal digits each.
    if (log.lines == 1)
        FUZZ_CHECK (log.lastLine.length() == 22 && log.lastLine.startsWith ("Controller #"));

    return 0;
}
