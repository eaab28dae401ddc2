#include "FuzzCheck.h"

#include "protocol/MidiMessageFormatter.h"

#include <climits>

// The whole input is the message.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;

    const auto text = describeMidiMessage (data, (int) size);

    // One monitor line per message, never an empty one.
    FUZZ_CHECK (text.isNotEmpty() == (size > 0));
    FUZZ_CHECK (! text.containsAnyOf ("\r\n"));

    // System Exclusive shows at most 255 data bytes, each as two digits.
    if (size > 0 && data[0] == 0xF0)
    {
        FUZZ_CHECK (text.startsWith ("Sysex "));
        const int shown = juce::jmin (255, (int) size - 1 - (size > 1 && data[size - 1] == 0xF7 ? 1 : 0));

        if (shown <= 0)
            FUZZ_CHECK (text == "Sysex ");
        else
            FUZZ_CHECK (text.substring (6).upToFirstOccurrenceOf (" ...", false, false).length() == shown * 3 - 1);
    }

    return 0;
}
