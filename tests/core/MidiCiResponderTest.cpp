/*
 * Sends MIDI-CI messages to a MidiCiResponder and compares what it sends back. A test builds a
 * request with ci(), passes it through exchange() and gets the messages that this one request
 * caused. The big table uses a new responder for each row, while other tests keep one responder to
 * follow its profile table, its log or its Discovery countdown over several calls.
 */
#include "protocol/MidiCiResponder.h"
#include "core/ProtocolCollectors.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Keeps outgoing messages in sending order. The bytes are copied, so the record does not depend on
// the responder's buffer after the call.
struct SentMessages : MidiSender
{
    std::vector<Bytes> sent;
    void sendRawMessage (const uint8_t* bytes, size_t length) override { sent.emplace_back (bytes, bytes + length); }
};

/** A responder whose messages and lines are recorded. Messages go in as the
    routing hands them over: the bytes after F0, in a block of exactly their
    size. */
struct ResponderUnderTest
{
    SentMessages sender;
    ProtocolCollector log;
    // Must stay declared after the sender and the log it is built from, because members are
    // initialised in order of declaration.
    MidiCiResponder responder { sender, log };

    std::vector<Bytes> exchange (const Bytes& message)
    {
        // Earlier answers are dropped so that the result belongs to this message alone. The log
        // and the responder's own state carry over.
        sender.sent.clear();
        ExactBuffer body (message, 1);
        responder.handleMidiCi (body.data(), body.size());
        return sender.sent;
    }
};

// MUIDs, the four-byte addresses of MIDI-CI. The responder answers as tool, and instrument is the
// device talking to it.
const Bytes instrument { 0x11, 0x22, 0x33, 0x44 };
const Bytes tool { 0x04, 0x05, 0x06, 0x07 };
const Bytes other { 0x01, 0x02, 0x03, 0x04 };
const Bytes broadcast { 0x7F, 0x7F, 0x7F, 0x7F };
// Source of the profile reports and Set Profile messages the responder sends; they go to broadcast
// instead of back to the instrument.
const Bytes report { 0x00, 0x00, 0x00, 0x00 };

const Bytes profileA { 0x7E, 0x21, 0x00, 0x01, 0x01 }; // table entry 0, enabled
const Bytes profileB { 0x7E, 0x40, 0x01, 0x01, 0x01 }; // table entry 1, disabled
// Differs from profileB in the last byte alone, so a lookup that compared fewer than all five
// bytes would take it for known.
const Bytes unknownProfile { 0x7E, 0x40, 0x01, 0x01, 0x02 };

Bytes operator+ (Bytes a, const Bytes& b)
{
    // The left operand is a copy, so chained sums leave the shared constants unchanged.
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** F0 7E 7F 0D type 01 source destination payload F7. */
Bytes ci (uint8_t type, const Bytes& source, const Bytes& destination, const Bytes& payload = {})
{
    // Fixes the offsets used elsewhere: type at 4, source at 6 to 9, destination at 10 to 13,
    // payload from 14. Without a payload the message has 15 bytes.
    return Bytes { 0xF0, 0x7E, 0x7F, 0x0D, type, 0x01 } + source + destination + payload + Bytes { 0xF7 };
}

Bytes testData()
{
    // Each byte equals its index, so a shifted or lost byte shows up in the comparison.
    Bytes data;

    for (uint8_t i = 0; i < 48; ++i)
        data.push_back (i);

    return data;
}

/** The message with type 0x7F, sent back to its source from the tool. */
Bytes nakOf (Bytes message)
{
    // Saved first, because the next copy overwrites it with the tool's address. The old source
    // then becomes the destination, and the payload stays as it came.
    const Bytes source (message.begin() + 6, message.begin() + 10);
    message[4] = 0x7F;
    std::copy (tool.begin(), tool.end(), message.begin() + 6);
    std::copy (source.begin(), source.end(), message.begin() + 10);
    return message;
}

// The 16 bytes after the addresses in a Discovery and in its reply. The maker's ID comes first,
// and the four bytes from index 7, 01 03 00 00, are the version.
const Bytes instrumentIdentity { 0x09, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                                 0x03, 0x00, 0x00, 0x06, 0x00, 0x02, 0x00, 0x00 };
// The whole reply: 14 header bytes, the tool's own 16 identity bytes and F7, 31 in all.
const Bytes toolReplyToDiscovery { 0xF0, 0x7E, 0x7F, 0x0D, 0x71, 0x01, 0x04, 0x05, 0x06, 0x07, 0x11,
                                   0x22, 0x33, 0x44, 0x09, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                                   0x05, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0xF7 };
// Two descriptions of five bytes each. The responder offers both, but when it has to choose from
// them it takes the first, which equals midi1Protocol.
const Bytes bothProtocols { 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00 };
const Bytes midi1Protocol { 0x01, 0x00, 0x00, 0x00, 0x00 };

struct Exchange
{
    const char* name;
    Bytes request;
    // In sending order; an empty list means the responder must stay silent.
    std::vector<Bytes> replies;
};
} // namespace

TEST (MidiCiResponder, AnswersEachMessageWithExactlyTheseBytes)
{
    Bytes wrongTestData = testData();
    wrongTestData[19] = 0x55; // the 20th test byte
    const Bytes testRequest = ci (0x13, instrument, tool, Bytes { 0x10 } + testData());
    const Bytes wrongTestRequest = ci (0x13, instrument, tool, Bytes { 0x10 } + wrongTestData);
    // Kept in a variable because the expected NAK is built from the same request. The 0x00 is the
    // number of protocols, so there is nothing to choose from.
    const Bytes noProtocolOffered = ci (0x10, instrument, tool, { 0x10, 0x00 });
    const Bytes noProtocolReplied = ci (0x11, instrument, tool, { 0x10, 0x00 });

    // In a Reply to Profile Inquiry, an enabled id gets an Enabled Report (0x24) if known and Set
    // Profile Off (0x23) if not; a disabled id gets Set Profile On (0x22) if known and no message
    // otherwise. In the row counting 128, the five bytes after profileA, 01 00 7E 40 01, are taken
    // as an unknown id, and the 01 01 left over is too short for another.
    const std::vector<Exchange> table {
        { "Discovery to everyone", ci (0x70, instrument, broadcast, instrumentIdentity), { toolReplyToDiscovery } },
        { "Reply to Discovery: offer both protocols",
          ci (0x71, instrument, tool, instrumentIdentity),
          { ci (0x10, tool, instrument, Bytes { 0x30, 0x02 } + bothProtocols) } },
        { "Initiate Protocol Negotiation: the preferred protocol",
          ci (0x10, instrument, tool, Bytes { 0x10, 0x02 } + bothProtocols),
          { ci (0x11, tool, instrument, Bytes { 0x30, 0x01 } + midi1Protocol) } },
        { "Initiate Protocol Negotiation offering none", noProtocolOffered, { nakOf (noProtocolOffered) } },
        { "Reply to Initiate: select the preferred protocol",
          ci (0x11, instrument, tool, Bytes { 0x10, 0x02 } + bothProtocols),
          { ci (0x12, tool, instrument, Bytes { 0x30 } + midi1Protocol) } },
        { "Reply to Initiate naming none", noProtocolReplied, { nakOf (noProtocolReplied) } },
        { "Set New Selected Protocol", ci (0x12, instrument, tool, Bytes { 0x10 } + midi1Protocol), {} },
        { "Test Initiator to Responder: the test data goes back",
          testRequest,
          { ci (0x14, tool, instrument, Bytes { 0x30 } + testData()) } },
        { "Test with a wrong 20th byte", wrongTestRequest, { nakOf (wrongTestRequest) } },
        { "Test Responder to Initiator: confirmation without authority",
          ci (0x14, instrument, tool, Bytes { 0x10 } + testData()),
          { ci (0x15, tool, instrument) } },
        { "Protocol established: ask for profiles",
          ci (0x15, instrument, tool, { 0x10 }),
          { ci (0x20, tool, instrument) } },
        { "Profile Inquiry",
          ci (0x20, instrument, tool),
          { ci (0x21, tool, instrument, Bytes { 0x01, 0x00 } + profileA + Bytes { 0x01, 0x00 } + profileB) } },
        { "Reply to Profile Inquiry",
          ci (0x21, instrument, tool,
              Bytes { 0x02, 0x00 } + profileA + unknownProfile + Bytes { 0x02, 0x00 } + profileB + unknownProfile),
          { ci (0x24, report, broadcast, profileA), ci (0x23, report, broadcast, unknownProfile),
            ci (0x22, report, broadcast, profileB) } },
        // A count's second byte counts 128 each: no 255-byte message holds so
        // many ids, so what follows is read as enabled ids and no disabled
        // list is taken from it.
        { "Reply to Profile Inquiry counting 128 enabled",
          ci (0x21, instrument, tool, Bytes { 0x00, 0x01 } + profileA + Bytes { 0x01, 0x00 } + profileB),
          { ci (0x24, report, broadcast, profileA),
            ci (0x23, report, broadcast, Bytes { 0x01, 0x00, 0x7E, 0x40, 0x01 }) } },
        { "Set Profile On, known", ci (0x22, instrument, tool, profileB), { ci (0x24, report, broadcast, profileB) } },
        { "Set Profile On, unknown",
          ci (0x22, instrument, tool, unknownProfile),
          { ci (0x23, report, broadcast, unknownProfile) } },
        { "Set Profile Off, known", ci (0x23, instrument, tool, profileA), { ci (0x25, report, broadcast, profileA) } },
        { "Set Profile Off, unknown", ci (0x23, instrument, tool, unknownProfile), {} },
        { "Profile Enabled Report", ci (0x24, instrument, broadcast, profileB), {} },
        { "Property exchange", ci (0x30, instrument, tool, { 0x01 }), {} },
        { "Invalidate MUID", ci (0x7E, instrument, broadcast, tool), {} },
        { "NAK", ci (0x7F, instrument, tool), {} },
        { "Wrong device ID",
          Bytes { 0xF0, 0x7E, 0x01, 0x0D, 0x70, 0x01 } + instrument + broadcast + Bytes { 0xF7 },
          {} },
        { "MIDI-CI version 2",
          Bytes { 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x02 } + instrument + broadcast + Bytes { 0xF7 },
          {} },
    };

    for (const auto& exchange : table)
    {
        SCOPED_TRACE (exchange.name);
        // New for each row, because Set Profile rows change the table that the Profile Inquiry row
        // reads.
        ResponderUnderTest t;
        EXPECT_EQ (t.exchange (exchange.request), exchange.replies);
    }
}

TEST (MidiCiResponder, ProfileMessagesChangeTheTableOnlyForKnownIds)
{
    ResponderUnderTest t;
    auto states = [&t]
    {
        std::vector<int> result;

        for (const auto& entry : t.responder.getProfiles())
            result.push_back (entry.state);

        return result;
    };

    // 1 is enabled and 2 is disabled: profileA starts on and profileB off. The last two entries
    // stay 0 throughout.
    ASSERT_EQ (states(), (std::vector<int> { 1, 2, 0, 0 }));

    t.exchange (ci (0x22, instrument, tool, unknownProfile));
    t.exchange (ci (0x23, instrument, tool, unknownProfile));
    // Lists no enabled id and one disabled, profileB. The responder asks for it to be switched on,
    // but asking must not change the entry; it stays 2 until a message from the other side sets
    // it.
    t.exchange (ci (0x21, instrument, tool, Bytes { 0x00, 0x00, 0x01, 0x00 } + profileB));
    EXPECT_EQ (states(), (std::vector<int> { 1, 2, 0, 0 }));

    t.exchange (ci (0x22, instrument, tool, profileB));
    EXPECT_EQ (states(), (std::vector<int> { 1, 1, 0, 0 }));

    t.exchange (ci (0x23, instrument, tool, profileA));
    EXPECT_EQ (states(), (std::vector<int> { 2, 1, 0, 0 }));

    // Reports count whatever their destination; so does profile specific data.
    t.exchange (ci (0x24, instrument, other, profileA));
    t.exchange (ci (0x25, instrument, other, profileB));
    EXPECT_EQ (states(), (std::vector<int> { 1, 2, 0, 0 }));
    // The payload starts with the profile's id, and that is enough to turn its entry from 2 to 1.
    t.exchange (ci (0x2F, instrument, tool, profileB + Bytes { 0x00, 0x01, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (states(), (std::vector<int> { 1, 1, 0, 0 }));

    // The inquiry reply follows the table as it now stands.
    EXPECT_EQ (t.exchange (ci (0x20, instrument, tool)),
               std::vector<Bytes> {
                   ci (0x21, tool, instrument, Bytes { 0x02, 0x00 } + profileA + profileB + Bytes { 0x00, 0x00 }) });
}

TEST (MidiCiResponder, MessagesForAnotherMuidGetANakUnlessReportsOrDiscovery)
{
    // The payload is the same for all these types, whether it suits them or not, because the
    // foreign destination alone leads to the NAK.
    for (const uint8_t type : { 0x10, 0x11, 0x12, 0x13, 0x15, 0x20, 0x21, 0x22, 0x23, 0x2F, 0x30, 0x71, 0x7F })
    {
        SCOPED_TRACE (::testing::Message() << "type " << std::hex << (int) type);
        ResponderUnderTest t;
        const auto message = ci (type, instrument, other, profileA);
        EXPECT_EQ (t.exchange (message), std::vector<Bytes> { nakOf (message) });
        EXPECT_TRUE (t.log.outLines.empty());
    }

    // These types get no answer at all when addressed to another device.
    for (const uint8_t type : { 0x24, 0x25, 0x7E })
    {
        ResponderUnderTest t;
        EXPECT_TRUE (t.exchange (ci (type, instrument, other, profileA)).empty());
    }

    ResponderUnderTest t;
    EXPECT_EQ (t.exchange (ci (0x70, instrument, other, instrumentIdentity)),
               std::vector<Bytes> { toolReplyToDiscovery });
}

TEST (MidiCiResponder, PostsTheVersionOfTheMakersDevicesOnly)
{
    ResponderUnderTest t;
    t.exchange (ci (0x71, instrument, tool, instrumentIdentity));
    EXPECT_EQ (t.log.outLines, std::vector<std::string> { "version  1.3.0-0" });

    // Another maker's ID affects only the log; the protocol offer still goes out, so the size
    // below is 1.
    Bytes otherMaker = instrumentIdentity;
    otherMaker[0] = 0x7D;
    // Cleared by hand, because exchange() empties only the sent messages.
    t.log.outLines.clear();
    EXPECT_EQ (t.exchange (ci (0x71, instrument, tool, otherMaker)).size(), 1u);
    EXPECT_TRUE (t.log.outLines.empty());
}

TEST (MidiCiResponder, KeepsBytesTheAnswerDoesNotTouch)
{
    ResponderUnderTest t;

    // A Discovery with a trailing byte (an output path) keeps it; a Set
    // Profile On keeps the bytes after the ID.
    const Bytes longerDiscovery = ci (0x70, instrument, broadcast, instrumentIdentity + Bytes { 0x05 });
    Bytes expected = toolReplyToDiscovery;
    // The extra byte goes in before the closing F7, so the expected reply has 32 bytes.
    expected.insert (expected.end() - 1, 0x05);
    EXPECT_EQ (t.exchange (longerDiscovery), std::vector<Bytes> { expected });

    // Type and addresses are replaced, while the 00 01 after the id passes through into the
    // report.
    EXPECT_EQ (t.exchange (ci (0x22, instrument, tool, profileB + Bytes { 0x00, 0x01 })),
               std::vector<Bytes> { ci (0x24, report, broadcast, profileB + Bytes { 0x00, 0x01 }) });
}

TEST (MidiCiResponder, OverlongShortAndTruncatedMessagesAreHandledSafely)
{
    ResponderUnderTest t;

    // The longest message taken is 255 bytes from F0 to F7; one byte more
    // and it is ignored.
    const Bytes padding (255 - 31, 0x00);
    const Bytes longest = ci (0x70, instrument, broadcast, instrumentIdentity + padding);
    ASSERT_EQ (longest.size(), 255u);
    const auto replies = t.exchange (longest);
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0].size(), 255u);
    // The F7 is left out of the comparison because here it follows the padding, not the identity.
    EXPECT_EQ (Bytes (replies[0].begin(), replies[0].begin() + 30),
               Bytes (toolReplyToDiscovery.begin(), toolReplyToDiscovery.end() - 1));

    EXPECT_TRUE (t.exchange (ci (0x70, instrument, broadcast, instrumentIdentity + padding + Bytes { 0x00 })).empty());
    // With 14 header bytes and F7 this makes 300. A length kept in one byte would read 44 here and
    // look acceptable.
    EXPECT_TRUE (t.exchange (ci (0x20, instrument, tool, Bytes (300 - 15, 0x00))).empty());

    // A 20-byte Discovery gets the whole reply, F7 right after the identity.
    const Bytes shortDiscovery = ci (0x70, instrument, broadcast, { 0x7D, 0x00, 0x00, 0x00, 0x00 });
    // 14 header bytes, five identity bytes and F7. The reply still has 31 bytes, so its length
    // cannot come from the request alone.
    ASSERT_EQ (shortDiscovery.size(), 20u);
    EXPECT_EQ (t.exchange (shortDiscovery), std::vector<Bytes> { toolReplyToDiscovery });

    // Every cut of a valid message, with and without a closing F7, is read
    // only up to its end (the sanitizer build watches) and anything sent
    // still ends with its F7.
    const std::vector<Bytes> messages {
        ci (0x70, instrument, broadcast, instrumentIdentity),
        ci (0x21, instrument, tool, Bytes { 0x02, 0x00 } + profileA + unknownProfile + Bytes { 0x01, 0x00 } + profileB),
        ci (0x13, instrument, tool, Bytes { 0x10 } + testData()),
        ci (0x22, instrument, tool, profileB),
    };

    for (const auto& message : messages)
    {
        // Tries every proper prefix, from F0 alone up to one byte short. The responder is shared,
        // so earlier cuts may have changed its profile table; the framing checked below must hold
        // regardless.
        for (size_t length = 1; length < message.size(); ++length)
        {
            Bytes cut (message.begin(), message.begin() + (long) length);
            Bytes closed = cut;
            closed.push_back (0xF7);

            for (const auto& truncated : { cut, closed })
            {
                for (const auto& sent : t.exchange (truncated))
                {
                    ASSERT_GE (sent.size(), 2u);
                    EXPECT_EQ (sent.front(), 0xF0);
                    EXPECT_EQ (sent.back(), 0xF7);
                }
            }
        }
    }

    // Shorter than the header: nothing, not even a NAK. The header alone,
    // without its F7, is no message either, even one the tool would answer.
    EXPECT_TRUE (t.exchange ({ 0xF0, 0x7E, 0x7F, 0x0D, 0x20, 0x01, 0x11, 0x22, 0x33, 0x44, 0xF7 }).empty());
    EXPECT_TRUE (t.exchange (Bytes { 0xF0, 0x7E, 0x7F, 0x0D, 0x20, 0x01 } + instrument + tool).empty());
    EXPECT_TRUE (t.exchange (Bytes { 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01 } + instrument + broadcast).empty());
}

TEST (MidiCiResponder, DiscoveryGoesOutOnTheLastTickOfTheCountdown)
{
    // Goes from the tool to everyone. The identity in it is not the one the tool gives when it
    // answers a Discovery.
    const Bytes discovery { 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x04, 0x05, 0x06, 0x07, 0x7F,
                            0x7F, 0x7F, 0x7F, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0x00, 0x0E, 0x00, 0x10, 0x00, 0x00, 0xF7 };
    ResponderUnderTest t;
    EXPECT_FALSE (t.responder.isDiscoveryArmed());
    EXPECT_FALSE (t.responder.tick());

    t.responder.armDiscovery();

    // With N ticks to wait, the first N - 1 return true and send nothing; the last one sends and
    // returns false. An unarmed tick returns false too, so false alone does not mean that
    // something was sent.
    for (int i = 1; i < MidiCiResponder::discoveryDelayTicks; ++i)
        ASSERT_TRUE (t.responder.tick()) << "tick " << i;

    EXPECT_TRUE (t.sender.sent.empty());
    EXPECT_FALSE (t.responder.tick());
    EXPECT_EQ (t.sender.sent, std::vector<Bytes> { discovery });

    EXPECT_FALSE (t.responder.tick());
    EXPECT_EQ (t.sender.sent.size(), 1u);

    // Re-arming restarts the count; zero cancels it.
    t.responder.armDiscovery (3);
    // Takes the count from 3 to 2. Arming again puts it back to 3, so the next two ticks send
    // nothing and the third one sends.
    t.responder.tick();
    t.responder.armDiscovery (3);
    t.responder.tick();
    t.responder.tick();
    EXPECT_EQ (t.sender.sent.size(), 1u);
    EXPECT_FALSE (t.responder.tick());
    EXPECT_EQ (t.sender.sent.size(), 2u);

    t.responder.armDiscovery (2);
    t.responder.armDiscovery (0);
    EXPECT_FALSE (t.responder.tick());
    EXPECT_EQ (t.sender.sent.size(), 2u);

    t.sender.sent.clear();
    // Sends the same bytes at once, with no countdown involved.
    t.responder.sendCiDiscovery();
    EXPECT_EQ (t.sender.sent, std::vector<Bytes> { discovery });
}
