#include "FuzzSinks.h"
#include "protocol/MidiCiResponder.h"

#include <algorithm>
#include <vector>

namespace
{
/** Checks what the responder sends: a whole System Exclusive message. */
class CheckingSender : public MidiSender
{
public:
    void sendRawMessage (const uint8_t* bytes, size_t length) override
    {
        if (length < 2 || bytes[0] != 0xF0 || bytes[length - 1] != 0xF7)
            __builtin_trap();
    }
};
} // namespace

// The input is a sequence of messages, each preceded by its length byte, so
// that one responder sees a conversation and its profile table changes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    CheckingSender sender;
    FuzzSink log;
    MidiCiResponder responder (sender, log);

    while (size > 0)
    {
        // Lengths run past 255 so that overlong messages come up too.
        const size_t length = std::min (size - 1, (size_t) data[0] * 2);
        std::vector<uint8_t> body (data + 1, data + 1 + length); // exactly the message, for the sanitizer
        responder.handleMidiCi (body.data(), body.size());
        data += 1 + length;
        size -= 1 + length;
    }

    return 0;
}
