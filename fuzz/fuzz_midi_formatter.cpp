#include "FuzzCheck.h"

#include "protocol/MidiMessageFormatter.h"

#include <climits>

// The first byte is the sustain value the formatter starts from; the rest is
// the message.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > INT_MAX)
        return 0;

    const uint8_t sustainBefore = data[0];
    ++data;
    --size;

    uint8_t sustainValue = sustainBefore;
    const auto text = describeMidiMessage (data, (int) size, sustainValue);

    // One monitor line per message, never an empty one.
    FUZZ_CHECK (text.isNotEmpty() == (size > 0));
    FUZZ_CHECK (! text.containsAnyOf ("\r\n"));

    // Only controllers 64 and 21 move the sustain value, to their value.
    const bool sustainController = size >= 3 && (data[0] & 0xF0) == 0xB0 && (data[1] == 64 || data[1] == 21);

    if (sustainController)
        FUZZ_CHECK (sustainValue == data[2]);
    else
        FUZZ_CHECK (sustainValue == sustainBefore);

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
