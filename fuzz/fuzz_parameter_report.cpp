#include "FuzzSinks.h"

#include "protocol/ParameterReports.h"

#include <cstring>

// The bytes fill the packet's four words (missing bytes stay zero); a byte
// past them chooses whether controller lines are shown.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    UmpPacket packet;
    std::memcpy (packet.words, data, size < sizeof (packet.words) ? size : sizeof (packet.words));
    const bool showControllers = size > sizeof (packet.words) && (data[sizeof (packet.words)] & 1) != 0;

    static ParameterReports reports;
    FuzzSink sink;
    handleParameterReport (packet, reports, showControllers, sink, sink);
    return 0;
}
