#include "FuzzCheck.h"
#include "FuzzSinks.h"

#include "protocol/MidiCiLayout.h"
#include "protocol/MidiCiResponder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
/** Checks what the responder sends: one whole System Exclusive message,
    and, while the instrument speaks proper System Exclusive, a MIDI-CI
    message that the tool sends from its own MUID or the report MUID. */
class CheckingSender : public MidiSender
{
public:
    bool wellFormedInput = false;

    void sendRawMessage (const uint8_t* bytes, size_t length) override
    {
        using namespace MidiCiLayout;

        FUZZ_CHECK (length >= 2 && bytes[0] == 0xF0 && bytes[length - 1] == endOfExclusive);
        FUZZ_CHECK (std::find (bytes + 1, bytes + length - 1, endOfExclusive) == bytes + length - 1);
        FUZZ_CHECK (length <= MidiCiResponder::maxMessageSize + 1);

        if (! wellFormedInput)
            return;

        FUZZ_CHECK (std::all_of (bytes + 1, bytes + length - 1, [] (uint8_t b) { return b < 0x80; }));
        FUZZ_CHECK (length > headerSize);
        FUZZ_CHECK (bytes[1] == universalSysEx && bytes[2] == toFunctionBlock && bytes[3] == midiCiSubId &&
                    bytes[versionByte] == midiCiVersion);

        static constexpr uint8_t ownMuid[] = { 0x04, 0x05, 0x06, 0x07 };
        static constexpr uint8_t reportMuid[] = { 0x00, 0x00, 0x00, 0x00 };
        FUZZ_CHECK (std::memcmp (bytes + sourceMuidByte, ownMuid, muidSize) == 0 ||
                    std::memcmp (bytes + sourceMuidByte, reportMuid, muidSize) == 0);
    }
};

void checkProfiles (const MidiCiResponder& responder)
{
    for (const auto& entry : responder.getProfiles())
        FUZZ_CHECK (entry.state <= CiProfileEntry::disabled);
}
} // namespace

// The input is a sequence of messages, each preceded by a length byte, so
// that one responder sees a conversation and its profile table changes.
// Length bytes below 0x80 give a message as the MIDI input delivers it: its
// bytes taken to 7 bits and an F7 added. From 0x80 on the bytes go as they
// are, and lengths run past 255 so that overlong messages come up too.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    CheckingSender sender;
    FuzzSink log;
    MidiCiResponder responder (sender, log);

    while (size > 0)
    {
        const bool raw = (data[0] & 0x80) != 0;
        const size_t length = std::min (size - 1, raw ? (size_t) (data[0] & 0x7F) * 4 : (size_t) data[0] * 2);
        std::vector<uint8_t> body (data + 1, data + 1 + length); // exactly the message, for the sanitizer

        if (! raw)
        {
            for (auto& byte : body)
                byte &= 0x7F;

            body.push_back (MidiCiLayout::endOfExclusive);
        }

        sender.wellFormedInput = ! raw;
        responder.handleMidiCi (body.data(), body.size());
        checkProfiles (responder);
        data += 1 + length;
        size -= 1 + length;
    }

    return 0;
}
