#include "FuzzSinks.h"

#include "protocol/LegacyReplyParser.h"

// The state lives across inputs, as it does across replies in the tool, so
// the slot index, dot count and pedal records reach every value they can.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static LegacyReplyState state;
    FuzzSink sink;
    parseLegacyReply (data, size, state, sink, sink);
    return 0;
}
