#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/LegacyReplyParser.h"

namespace
{
/** Checks what a reply can say about the instrument. */
class CheckingReports : public IgnoredReports
{
public:
    void settingReported (Setting setting, double value) override
    {
        if (setting == Setting::pressureMode)
            FUZZ_CHECK (value == 1);
        else if (setting == Setting::transpose)
            FUZZ_CHECK (value >= 0 && value <= 11);
        else if (setting == Setting::midiChannel)
            FUZZ_CHECK (value >= 1 && value <= 256); // one byte + 1, whatever the instrument sends
    }

    void boardSizesReported (const uint8_t (&)[boardCount], uint8_t variant) override
    {
        FUZZ_CHECK (variant == 1 || variant == 3 || variant == 4);
    }

    void boardVersionReported (int board, const juce::String&) override
    {
        FUZZ_CHECK (board >= 0 && board < boardCount);
    }
};

void checkState (const LegacyReplyState& state)
{
    FUZZ_CHECK (state.versionSlotIndex >= 0 && state.versionSlotIndex < LegacyReplyState::boardCount);
    FUZZ_CHECK (state.progressDotCount >= 0 && state.progressDotCount <= 93);
    FUZZ_CHECK (state.firmwareProgress >= 0.0f && state.firmwareProgress <= 1.0f);

    for (const auto& pedal : state.pedalRecords)
    {
        FUZZ_CHECK (pedal.flags <= 3);
        FUZZ_CHECK (pedal.channel <= 15);
    }
}
} // namespace

// The state lives across inputs, as it does across replies in the tool, so
// the slot index, dot count and pedal records reach every value they can.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static LegacyReplyState state;
    FuzzSink log;
    CheckingReports reports;
    parseLegacyReply (data, size, state, log, reports);
    checkState (state);

    // One line per reply, two for a board size report.
    FUZZ_CHECK (log.lines <= 2);
    return 0;
}
