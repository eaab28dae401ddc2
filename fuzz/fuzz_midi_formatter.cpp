#include "protocol/MidiMessageFormatter.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;

    uint8_t sustainValue = 0;
    describeMidiMessage (data, (int) size, sustainValue);
    return 0;
}
