#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/LegacyReplyParser.h"

namespace
{
/** Checks the control values a reply can move the CONTROLS panel to. */
class CheckingControls : public NoSettingControls
{
public:
    void selectPressureMode (int itemId, Notify) override { FUZZ_CHECK (itemId == 1); }
    void selectTranspose (int itemId, Notify) override { FUZZ_CHECK (itemId >= 1 && itemId <= 12); }
    void selectMidiChannel (int itemId, Notify) override { FUZZ_CHECK (itemId >= 1); }
};

void checkState (const LegacyReplyState& state)
{
    FUZZ_CHECK (state.versionSlotIndex >= 0 && state.versionSlotIndex < LegacyReplyState::boardCount);
    FUZZ_CHECK (state.progressDotCount >= 0 && state.progressDotCount <= 93);
    FUZZ_CHECK (state.firmwareProgress >= 0.0f && state.firmwareProgress <= 1.0f);
    FUZZ_CHECK (state.boardVariant == 0 || state.boardVariant == 1 || state.boardVariant == 3 ||
                state.boardVariant == 4);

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
    CheckingControls controls;
    parseLegacyReply (data, size, state, log, controls);
    checkState (state);

    // One line per reply, two for a board size report.
    FUZZ_CHECK (log.lines <= 2);
    return 0;
}
