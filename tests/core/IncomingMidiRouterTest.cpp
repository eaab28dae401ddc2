#include "session/routing/IncomingMidiRouter.h"
#include "protocol/MidiMessageFormatter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
struct RecordingHost : IncomingMidiRouter::Host
{
    std::vector<int> repaintedKeys;
    std::vector<std::vector<uint8_t>> midiCi, legacyReplies, umpFrames;
    juce::StringArray inLines;

    void repaintKeyLater (int note) override { repaintedKeys.push_back (note); }
    void handleMidiCi (const uint8_t* body, size_t length) override { midiCi.emplace_back (body, body + length); }
    void handleLegacyReply (const uint8_t* body, size_t length) override
    {
        legacyReplies.emplace_back (body, body + length);
    }
    void handleUmpFrame (const uint8_t* body, size_t length) override { umpFrames.emplace_back (body, body + length); }
    juce::String describeMidiMessage (const juce::MidiMessage& m, const char* leading) override
    {
        return ::describeMidiMessage (m.getRawData(), m.getRawDataSize(), leading);
    }
    void postInActivityLine (const juce::String& text) override { inLines.add (text); }
};

/** What a router works on, as the tool's session keeps it. */
struct RouterParts
{
    juce::MidiKeyboardState keyboardState;
    IncomingQueue queue;
    MonitorFilters filters;
    KeyCalibrationSwitches switches;
    KeyCalibrationData calibration;
    PolyPressureTable pressure;
    SustainPedalLevel sustainLevel { 0 };

    IncomingMidiRouter makeRouter (IncomingMidiRouter::Host& host)
    {
        return { host, keyboardState, queue, filters, switches, calibration, pressure, sustainLevel, 0.0 };
    }
};

struct RouterFixture : ::testing::Test, RouterParts
{
    RecordingHost host;
    IncomingMidiRouter router = makeRouter (host);

    /** Both stages, as the MIDI thread and then the timer run them. */
    void receive (std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> data (bytes);
        router.handleIncomingMidiMessage (juce::MidiMessage (data.data(), (int) data.size(), 1.0));
        router.drainQueue (1000.0);
    }
};

using Flag = uint8_t MonitorFilters::*;

/** N for the line "... N messages not shown", else -1. */
int notShownCount (const juce::String& line)
{
    return line.startsWith ("... ") && line.endsWith (" not shown\r\n") ? line.substring (4).getIntValue() : -1;
}

/** The lost messages the lines report, and how many other lines there are. */
std::pair<uint64_t, int> reportedLossAndOtherLines (const juce::StringArray& lines)
{
    uint64_t lost = 0;
    int others = 0;

    for (const auto& line : lines)
    {
        if (notShownCount (line) > 0)
            lost += (uint64_t) notShownCount (line);
        else
            ++others;
    }

    return { lost, others };
}
} // namespace

TEST_F (RouterFixture, EachKindIsShownOnlyWhileItsFilterIsOn)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        Flag flag;
    };

    const Case cases[] = {
        { { 0x90, 60, 100 }, &MonitorFilters::showNoteOn },
        { { 0x80, 60, 64 }, &MonitorFilters::showNoteOff },
        { { 0x90, 60, 0 }, &MonitorFilters::showNoteOff },
        { { 0xA0, 60, 30 }, &MonitorFilters::showPressure },
        { { 0xB0, 1, 5 }, &MonitorFilters::showControllers },
        { { 0xB0, 64, 127 }, &MonitorFilters::showControllers },
        { { 0xB0, 64, 127 }, &MonitorFilters::showSustain },
        { { 0xF0, 0x7D, 0x01, 0xF7 }, &MonitorFilters::showSysex },
    };

    for (const auto& c : cases)
    {
        for (const uint8_t on : { 1, 0 })
        {
            filters = MonitorFilters();
            filters.showSysex = 1;
            filters.*(c.flag) = on;
            host.inLines.clear();

            router.handleMonitoredMessage (juce::MidiMessage (c.bytes.data(), (int) c.bytes.size()));
            EXPECT_EQ (host.inLines.size(), on)
                << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()) << " flag " << (int) on;
        }
    }

    // Kinds without a filter are always shown; the sustain filter leaves other controllers alone.
    filters = MonitorFilters();
    filters.showSustain = 0;
    host.inLines.clear();

    for (auto message : { juce::MidiMessage::programChange (1, 5), juce::MidiMessage::channelPressureChange (1, 9),
                          juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::midiClock(),
                          juce::MidiMessage::controllerEvent (1, 7, 3) })
        router.handleMonitoredMessage (message);

    EXPECT_EQ (host.inLines.size(), 5);
}

TEST_F (RouterFixture, SystemExclusiveIsHandedOverBeforeTheFilter)
{
    filters.showSysex = 0;
    receive ({ 0xF0, 0x09, 0x00, 0x11, 0x01, 0x62, 0x62, 0x62, 0x62, 0xF7 });
    receive ({ 0xF0, 0x09, 0x21, 0x0A, 0x50, 0x01, 0x70, 0x00, 0xF7 });

    ASSERT_EQ (host.legacyReplies.size(), 1u);
    EXPECT_EQ (host.legacyReplies[0], (std::vector<uint8_t> { 0x09, 0x00, 0x11, 0x01, 0x62, 0x62, 0x62, 0x62, 0xF7 }));
    ASSERT_EQ (host.umpFrames.size(), 1u);
    EXPECT_EQ (host.umpFrames[0].size(), 8u);
    EXPECT_TRUE (host.inLines.isEmpty());

    filters.showSysex = 1;
    receive ({ 0xF0, 0x09, 0x00, 0x2E, 0x01, 0x00, 0xF7 });
    EXPECT_EQ (host.legacyReplies.size(), 2u);
    ASSERT_EQ (host.inLines.size(), 1);
    EXPECT_TRUE (host.inLines[0].startsWith ("Sysex "));
}

TEST_F (RouterFixture, MidiCiIsAnsweredButNeverShown)
{
    filters.showSysex = 1;
    receive ({ 0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01, 0x11, 0x22, 0x33, 0x44, 0x7F, 0x7F, 0x7F, 0x7F, 0xF7 });

    ASSERT_EQ (host.midiCi.size(), 1u);
    EXPECT_EQ (host.midiCi[0].front(), 0x7E);
    EXPECT_TRUE (host.inLines.isEmpty());
}

TEST_F (RouterFixture, PitchWheelIsThinnedBeforeTheQueue)
{
    struct Case
    {
        int value;
        bool queued;
    };

    for (auto c :
         { Case { 8192, true }, Case { 16383, true }, Case { 8249, true }, Case { 8250, false }, Case { 0, true } })
    {
        host.inLines.clear();
        receive ({ 0xE0, (uint8_t) (c.value & 0x7F), (uint8_t) (c.value >> 7) });
        EXPECT_EQ (host.inLines.size(), c.queued ? 1 : 0) << c.value;
    }
}

TEST_F (RouterFixture, TimeStampsAreRelativeToStartAndFormatted)
{
    EXPECT_STREQ (IncomingMidiRouter::timeStampPrefix (3725.5).data(), "01:02:05.500  -  ");
    EXPECT_STREQ (IncomingMidiRouter::timeStampPrefix (0.007).data(), "00:00:00.007  -  ");

    IncomingMidiRouter lateRouter { host,        keyboardState, queue,        filters, switches,
                                    calibration, pressure,      sustainLevel, 100.0 };
    filters.showTime = 1;
    filters.showSysex = 1;

    // A System Exclusive message waits in a queue of its own; it keeps the
    // time it arrived at just as the notes in the ring do.
    const uint8_t reply[] = { 0xF0, 0x09, 0x00, 0x2E, 0x01, 0x00, 0xF7 };
    const std::pair<juce::MidiMessage, const char*> cases[] = {
        { juce::MidiMessage (0x90, 60, 100, 3825.5), "Note on" },
        { juce::MidiMessage (reply, (int) sizeof (reply), 3825.5), "Sysex " },
    };

    for (const auto& [message, kind] : cases)
    {
        host.inLines.clear();
        lateRouter.handleIncomingMidiMessage (message);
        lateRouter.drainQueue (1000.0);

        ASSERT_EQ (host.inLines.size(), 1);
        EXPECT_TRUE (host.inLines[0].startsWith ("01:02:05.500  -  " + juce::String (kind))) << host.inLines[0];
    }
}

// A message without a single byte (a driver may hand one over) is nothing to
// queue, count, draw or show, from the input or from the tool itself.
TEST_F (RouterFixture, AnEmptyMessageIsIgnored)
{
    const uint8_t noteOn[] = { 0x90, 60, 100 };
    const juce::MidiMessage empty (noteOn, 0, 1.0);
    ASSERT_EQ (empty.getRawDataSize(), 0);

    router.handleIncomingMidiMessage (empty);
    router.handleLocalMidiMessage (empty);

    EXPECT_FALSE (router.hasQueuedMessages());
    EXPECT_EQ (router.drainQueue (1000.0), 0);
    EXPECT_EQ (router.getCounts().handled, 0u);
    EXPECT_TRUE (host.inLines.isEmpty());
    EXPECT_TRUE (host.repaintedKeys.empty());
}

TEST_F (RouterFixture, PolyPressureIsRecordedAndTheKeyRepainted)
{
    receive ({ 0xA0, 64, 99 });

    EXPECT_EQ (pressure.values[64].load(), 99);
    EXPECT_EQ (host.repaintedKeys, std::vector<int> { 64 });
}

// The pedal calibration's meter reads the level the input recorded, not what
// the monitor was allowed to show.
TEST_F (RouterFixture, ThePedalLevelIsRecordedWhateverTheMonitorShows)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int level; // -1: unchanged
    };

    const Case cases[] = {
        { "sustain", { 0xB0, 64, 127 }, 127 },
        { "sustain on another channel", { 0xB5, 64, 3 }, 3 },
        { "controller 21, the pedal's travel while calibrated", { 0xB0, 21, 42 }, 42 },
        { "another controller", { 0xB0, 1, 10 }, -1 },
        { "a note", { 0x90, 64, 10 }, -1 },
    };

    struct Filters
    {
        const char* name;
        uint8_t controllers, sustain, calibrating;
    };

    const Filters settings[] = {
        { "all shown", 1, 1, 0 },
        { "controllers hidden", 0, 1, 0 },
        { "sustains hidden", 1, 0, 0 },
        { "key calibration", 1, 1, 1 },
    };

    for (const auto& f : settings)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (f.name) + ", " + c.name);
            filters.showControllers = f.controllers;
            filters.showSustain = f.sustain;
            switches.keyCalibrationActive = f.calibrating;
            sustainLevel = 77;

            router.handleIncomingMidiMessage (juce::MidiMessage (c.bytes.data(), (int) c.bytes.size(), 1.0));
            EXPECT_EQ ((int) sustainLevel.load(), c.level < 0 ? 77 : c.level) << "recorded on the input's side";
            router.drainQueue (1000.0);
            EXPECT_EQ ((int) sustainLevel.load(), c.level < 0 ? 77 : c.level);
        }
    }

    // Also when the ring overwrites the message before the monitor gets it.
    switches.keyCalibrationActive = 0;
    router.handleIncomingMidiMessage (juce::MidiMessage (0xB0, 64, 99, 1.0));

    for (int i = 0; i < queue.capacity() + 10; ++i)
        router.handleIncomingMidiMessage (juce::MidiMessage (0xA0, 40, i % 128, 1.0));

    router.drainQueue (1000.0);
    EXPECT_GT (router.getCounts().notShown, 0u);
    EXPECT_EQ (sustainLevel.load(), 99);
}

TEST_F (RouterFixture, KeyCalibrationTurnsKeyReportsIntoKeysAndHidesThem)
{
    switches.keyCalibrationActive = 1;
    switches.keyCalibrationNoteEcho = 1;

    receive ({ 0x90, 40, 100 }); // the instrument's own notes are dropped
    EXPECT_FALSE (keyboardState.isNoteOnForChannels (0xFFFF, 40));

    receive ({ 0xC0, 60 });
    EXPECT_TRUE (keyboardState.isNoteOnForChannels (0xFFFF, 60));
    EXPECT_EQ (calibration.keyDown[60 - KeyCalibrationData::lowestNote].load(), 1);

    receive ({ 0xC1, 60 }); // another channel releases the key
    EXPECT_FALSE (keyboardState.isNoteOnForChannels (0xFFFF, 60));

    receive ({ 0xC0, 5 }); // outside the instrument's keys: no flag, no crash
    EXPECT_TRUE (host.inLines.isEmpty());

    switches.keyCalibrationNoteEcho = 0;
    receive ({ 0xC1, 70 }); // without echo every report lights its key
    EXPECT_TRUE (keyboardState.isNoteOnForChannels (0xFFFF, 70));
    EXPECT_EQ (calibration.keyDown[70 - KeyCalibrationData::lowestNote].load(), 0);
}

TEST_F (RouterFixture, DrainHandlesEverythingQueuedInOrder)
{
    for (int note = 30; note < 90; ++note)
        router.handleIncomingMidiMessage (juce::MidiMessage (0x90, note, 100, 2.0));

    EXPECT_EQ (router.drainQueue (1000.0), 60);
    ASSERT_EQ (host.inLines.size(), 60);

    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE (host.inLines[i].contains (juce::MidiMessage::getMidiNoteName (30 + i, true, true, 3))) << i;
}

// The MIDI thread's half and the message thread's half at the same time, as
// in the tool; the test command runs this under ThreadSanitizer.
TEST_F (RouterFixture, BothHalvesRunConcurrently)
{
    constexpr int rounds = 5000;
    std::atomic<bool> produced { false };

    std::thread midiThread (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const int note = 28 + i % 73;
                router.handleIncomingMidiMessage (juce::MidiMessage (0x90, note, 1 + i % 127, 1.0));
                router.handleIncomingMidiMessage (juce::MidiMessage (0xA0, note, i % 128, 1.0));
                router.handleIncomingMidiMessage (juce::MidiMessage (0x80, note, 0, 1.0));
            }

            produced = true;
        });

    while (! produced.load() || queue.size() > 0)
        if (router.drainQueue (1000.0) == 0)
            std::this_thread::yield();

    midiThread.join();
    router.drainQueue (1000.0);

    const auto [reportedLost, shown] = reportedLossAndOtherLines (host.inLines);
    EXPECT_EQ (reportedLost, queue.overwrittenCount());
    EXPECT_EQ ((uint64_t) shown + queue.overwrittenCount(), (uint64_t) rounds * 3);
    EXPECT_EQ (host.repaintedKeys.size(), (size_t) rounds);
    EXPECT_FALSE (keyboardState.isNoteOnForChannels (0xFFFF, 60));
}

namespace
{
/** Fills the ring with pressure messages until everything queued before is
    overwritten. */
void floodTheRing (IncomingMidiRouter& router, const IncomingQueue& queue)
{
    for (int i = 0; i < queue.capacity() + 50; ++i)
        router.handleIncomingMidiMessage (juce::MidiMessage (0xA0, 100, i % 128, 1.0));
}

void drainEverything (IncomingMidiRouter& router)
{
    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);
}

/** The velocity of each note's last note-on, as the on-screen keyboard hears it. */
struct StrikeListener : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity) override
    {
        strikes[note] = juce::roundToInt (velocity * 127.0f);
    }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    std::map<int, int> strikes;
};
} // namespace

// A flood makes the ring overwrite its oldest messages: the monitor loses
// them, but the keys must end as the instrument left them, with the strike
// of each held key, and what came after the loss still comes last.
TEST (RouterKeys, TheKeysStayExactWhenTheRingOverwritesTheirNotes)
{
    using M = juce::MidiMessage;

    struct Case
    {
        const char* name;
        std::vector<M> drainedBefore; // reach the keyboard state as usual
        std::vector<M> overwritten;   // then lost in the ring under a flood
        std::vector<M> after;         // queued after the flood
    };

    const std::vector<Case> cases {
        { "a release", { M::noteOn (1, 60, (juce::uint8) 100) }, { M::noteOff (1, 60) }, {} },
        { "a strike", {}, { M::noteOn (1, 61, (juce::uint8) 90) }, {} },
        { "a strike and its release", {}, { M::noteOn (1, 62, (juce::uint8) 90), M::noteOff (1, 62) }, {} },
        { "a release as a note-on of velocity 0",
          { M::noteOn (4, 63, (juce::uint8) 30) },
          { M::noteOn (4, 63, (juce::uint8) 0) },
          {} },
        { "all notes off on one channel",
          { M::noteOn (1, 64, (juce::uint8) 50), M::noteOn (1, 65, (juce::uint8) 51),
            M::noteOn (2, 66, (juce::uint8) 52) },
          { M::allNotesOff (1) },
          {} },
        { "a release on another channel", { M::noteOn (2, 67, (juce::uint8) 70) }, { M::noteOff (3, 67) }, {} },
        { "a strike again, harder",
          { M::noteOn (1, 68, (juce::uint8) 20) },
          { M::noteOff (1, 68), M::noteOn (1, 68, (juce::uint8) 120) },
          {} },
        { "released after the flood", {}, { M::noteOn (1, 69, (juce::uint8) 80) }, { M::noteOff (1, 69) } },
        { "struck after the flood",
          { M::noteOn (1, 70, (juce::uint8) 80) },
          { M::noteOff (1, 70) },
          { M::noteOn (1, 70, (juce::uint8) 10) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingHost host;
        RouterParts parts;
        IncomingMidiRouter router = parts.makeRouter (host);
        StrikeListener shown, meant;
        parts.keyboardState.addListener (&shown);

        // What the keys would be had nothing been lost.
        juce::MidiKeyboardState reference;
        reference.addListener (&meant);

        for (const auto* group : { &c.drainedBefore, &c.overwritten, &c.after })
            for (const auto& message : *group)
                reference.processNextMidiEvent (message);

        for (const auto& message : c.drainedBefore)
            router.handleIncomingMidiMessage (message);

        drainEverything (router);

        for (const auto& message : c.overwritten)
            router.handleIncomingMidiMessage (message);

        floodTheRing (router, parts.queue);

        for (const auto& message : c.after)
            router.handleIncomingMidiMessage (message);

        drainEverything (router);
        ASSERT_GE (router.getCounts().notShown, c.overwritten.size());

        for (int note = 0; note < 128; ++note)
        {
            for (int channel = 1; channel <= 16; ++channel)
                EXPECT_EQ (parts.keyboardState.isNoteOn (channel, note), reference.isNoteOn (channel, note))
                    << "note " << note << " channel " << channel;

            if (reference.isNoteOnForChannels (0xFFFF, note))
                EXPECT_EQ (shown.strikes[note], meant.strikes[note]) << "strike of note " << note;
        }

        parts.keyboardState.removeListener (&shown);
    }
}

// Notes the tool itself put into the keyboard state (a computer key, the key
// calibration's release of every key) are no input to make up for.
TEST (RouterKeys, MakingUpForALossLeavesTheToolsOwnNotesAlone)
{
    RecordingHost host;
    RouterParts parts;
    IncomingMidiRouter router = parts.makeRouter (host);

    router.handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100));
    drainEverything (router);
    router.handleLocalMidiMessage (juce::MidiMessage::noteOff (1, 40));
    drainEverything (router);
    parts.keyboardState.noteOn (1, 72, 1.0f); // a computer key held down

    router.handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 60));
    floodTheRing (router, parts.queue);
    drainEverything (router);

    EXPECT_GT (router.getCounts().notShown, 0u);
    EXPECT_TRUE (parts.keyboardState.isNoteOn (1, 50)) << "the lost strike";
    EXPECT_FALSE (parts.keyboardState.isNoteOn (1, 40)) << "released by the tool";
    EXPECT_TRUE (parts.keyboardState.isNoteOn (1, 72)) << "held by a computer key";
}

// The input plays while the message thread drains, as in the tool, and now
// and then floods the ring while the drain waits for its next tick: the keys
// end exactly as the input left them. The test command runs this under
// ThreadSanitizer.
TEST (RouterKeys, TheKeysEndAsTheInputLeftThemWhileItFloods)
{
    RecordingHost host;
    RouterParts parts;
    IncomingMidiRouter router = parts.makeRouter (host);
    parts.filters.showPressure = 0;
    juce::MidiKeyboardState reference; // the input thread's until it ends

    std::atomic<bool> produced { false };
    std::atomic<int> floodsAsked { 0 }, floodsDone { 0 }, drainRestsFor { 0 };
    std::thread midiThread (
        [&]
        {
            for (int round = 0; round < 300; ++round)
            {
                const int note = 28 + (round * 7) % 73;
                const int channel = 1 + round % 3;
                const auto message = round % 5 < 3
                                         ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + round % 127))
                                         : juce::MidiMessage::noteOff (channel, note);
                reference.processNextMidiEvent (message);
                router.handleIncomingMidiMessage (message);

                if (round % 10 == 9)
                {
                    const int flood = ++floodsAsked;

                    while (drainRestsFor.load() != flood)
                        std::this_thread::yield();

                    floodTheRing (router, parts.queue);
                    floodsDone = flood;
                }
            }

            produced = true;
        });

    while (! produced.load())
    {
        const int flood = floodsAsked.load();

        if (flood > floodsDone.load())
        {
            drainRestsFor = flood;

            while (floodsDone.load() < flood)
                std::this_thread::yield();
        }

        router.drainQueue();
    }

    midiThread.join();
    drainEverything (router);

    EXPECT_GE (router.getCounts().notShown, 30u * 50u);

    for (int note = 0; note < 128; ++note)
        for (int channel = 1; channel <= 16; ++channel)
            ASSERT_EQ (parts.keyboardState.isNoteOn (channel, note), reference.isNoteOn (channel, note))
                << "note " << note << " channel " << channel;
}

namespace
{
/** Hands every UMP frame on as a program change made on the message thread,
    as the key-report hand-over does. */
struct HandOverHost : RecordingHost
{
    IncomingMidiRouter* router = nullptr;
    int framesSeen = 0;

    void handleUmpFrame (const uint8_t* body, size_t length) override
    {
        ++framesSeen;
        router->handleLocalMidiMessage (juce::MidiMessage::programChange (1, length > 2 ? body[2] & 0x7F : 0));
    }
};
/** Runs produce on a thread of its own, as the MIDI input does, while this
    thread drains the router as the message thread's tick does, until
    everything produced is out. */
void drainWhileTheInputFloods (IncomingMidiRouter& router, const std::function<void()>& produce)
{
    std::atomic<bool> produced { false };
    std::thread midiThread (
        [&]
        {
            produce();
            produced = true;
        });

    while (! produced.load() || router.hasQueuedMessages())
        if (router.drainQueue (1000.0) == 0)
            std::this_thread::yield();

    midiThread.join();

    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);
}
} // namespace

// The MIDI thread floods the ring while the message thread makes messages of
// its own; each queue keeps one producer, so nothing is torn or lost, and a
// message made on the message thread comes after what caused it. The test
// command runs this under ThreadSanitizer.
TEST (RouterTwoProducers, MessagesMadeOnTheMessageThreadKeepTheirOwnQueue)
{
    HandOverHost host;
    RouterParts parts;
    IncomingMidiRouter router = parts.makeRouter (host);
    auto& queue = parts.queue;
    host.router = &router;

    constexpr int rounds = 20000;

    drainWhileTheInputFloods (
        router,
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const uint8_t frame[] = { 0xF0, 0x09, 0x21, (uint8_t) (i % 128), 0xF7 };
                router.handleIncomingMidiMessage (juce::MidiMessage (frame, (int) sizeof (frame), 1.0));
                router.handleIncomingMidiMessage (juce::MidiMessage (0x90, 28 + i % 73, 100, 1.0));
            }
        });

    int programChanges = 0, notes = 0;

    for (const auto& line : host.inLines)
    {
        if (line.contains ("Program change"))
            ++programChanges;
        else if (notShownCount (line) < 0)
            ++notes;
    }

    // Every frame that was not overwritten in the ring made exactly one program change.
    EXPECT_GT (host.framesSeen, 0);
    EXPECT_EQ (programChanges, host.framesSeen);
    EXPECT_EQ ((uint64_t) (host.framesSeen + notes) + queue.overwrittenCount(), (uint64_t) rounds * 2);
}

TEST_F (RouterFixture, AMessageMadeOnTheMessageThreadFollowsWhatTheInputQueuedBeforeIt)
{
    router.handleIncomingMidiMessage (juce::MidiMessage (0x90, 40, 100, 1.0));
    router.handleLocalMidiMessage (juce::MidiMessage::programChange (1, 41));
    router.handleIncomingMidiMessage (juce::MidiMessage (0x90, 42, 100, 1.0));

    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);

    ASSERT_EQ (host.inLines.size(), 3);
    EXPECT_TRUE (host.inLines[0].contains ("E1")) << host.inLines[0];
    EXPECT_TRUE (host.inLines[1].contains ("Program change")) << host.inLines[1];
    EXPECT_TRUE (host.inLines[2].contains ("F#1")) << host.inLines[2];
}

// A long SysEx lives on the heap; the message taken out after it must not
// drop that buffer (the sanitizer build reports the leak).
TEST_F (RouterFixture, ALocalMessageAfterALongSysExLeavesNothingBehind)
{
    const uint8_t longSysEx[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7 };
    router.handleIncomingMidiMessage (juce::MidiMessage (longSysEx, (int) sizeof (longSysEx), 1.0));
    router.handleLocalMidiMessage (juce::MidiMessage::programChange (1, 41));

    int handled = 0;

    while (router.hasQueuedMessages())
        handled += router.drainQueue (1000.0);

    EXPECT_EQ (handled, 2);
    ASSERT_FALSE (host.inLines.isEmpty());
    EXPECT_TRUE (host.inLines[host.inLines.size() - 1].contains ("Program change"))
        << host.inLines.joinIntoString ("\n");
}

namespace
{
/** A legacy velocity reply whose value bytes carry a number (0..127). */
juce::MidiMessage numberedReply (int number)
{
    const uint8_t bytes[] = { 0xF0, 0x09, 0x00, 0x11, 0x01, (uint8_t) number, (uint8_t) number, 0x62, 0x62, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes), 1.0);
}

} // namespace

// A flood fills the ring many times over before the message thread gets to
// it: the notes in between are lost, and the monitor says how many in their
// place, but every reply reaches its handler, in order and in its place
// among the notes that are left.
TEST_F (RouterFixture, RepliesOutliveAFloodThatOverwritesTheRing)
{
    filters.showSysex = 1;
    constexpr int total = 5000, replyEvery = 250;
    std::vector<uint64_t> replyRingPositions; // notes pushed before each reply
    uint64_t notes = 0;

    for (int i = 0; i < total; ++i)
    {
        if (i % replyEvery == replyEvery / 2)
        {
            replyRingPositions.push_back (notes);
            router.handleIncomingMidiMessage (numberedReply ((int) replyRingPositions.size()));
        }
        else
        {
            router.handleIncomingMidiMessage (juce::MidiMessage (0x90, 28 + i % 73, 1 + i % 126, 1.0));
            ++notes;
        }
    }

    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);

    const auto replies = (int) replyRingPositions.size();
    const auto lost = notes - (uint64_t) queue.capacity();
    ASSERT_EQ ((int) host.legacyReplies.size(), replies);

    for (int k = 0; k < replies; ++k)
        EXPECT_EQ (host.legacyReplies[(size_t) k][4], k + 1) << "reply " << k + 1;

    ASSERT_EQ (host.inLines.size(), 1 + replies + queue.capacity());
    EXPECT_EQ (host.inLines[0], "... " + juce::String (lost) + " messages not shown\r\n");
    EXPECT_EQ (router.getCounts().notShown, lost);
    EXPECT_EQ (queue.overwrittenCount(), lost);
    EXPECT_EQ (router.getCounts().handled, (uint64_t) (replies + queue.capacity()));

    // Each reply line follows exactly the notes that arrived before it and
    // were kept.
    int reply = 0;
    uint64_t notesSeen = 0;

    for (int i = 1; i < host.inLines.size(); ++i)
    {
        if (host.inLines[i].startsWith ("Sysex "))
        {
            const auto arrivedAfter = replyRingPositions[(size_t) reply++];
            EXPECT_EQ (notesSeen, arrivedAfter > lost ? arrivedAfter - lost : 0) << "reply " << reply;
        }
        else
        {
            EXPECT_EQ (notShownCount (host.inLines[i]), -1) << "one loss, one line";
            ++notesSeen;
        }
    }
}

TEST_F (RouterFixture, EachLossIsReportedOnceWithItsOwnCount)
{
    struct Case
    {
        int pushed;
        juce::String line; // empty: nothing lost
    };

    const Case cases[] = {
        { 1100, "... 76 messages not shown\r\n" }, { 1025, "... 1 message not shown\r\n" }, { 1024, {} }, { 10, {} }
    };
    uint64_t lostSoFar = 0;

    for (const auto& c : cases)
    {
        host.inLines.clear();

        for (int i = 0; i < c.pushed; ++i)
            router.handleIncomingMidiMessage (juce::MidiMessage (0xA0, 28 + i % 73, i % 128, 1.0));

        while (router.hasQueuedMessages())
            router.drainQueue (1000.0);

        const int kept = juce::jmin (c.pushed, queue.capacity());
        ASSERT_EQ (host.inLines.size(), kept + (c.line.isEmpty() ? 0 : 1)) << c.pushed;

        if (c.line.isNotEmpty())
            EXPECT_EQ (host.inLines[0], c.line);

        lostSoFar += (uint64_t) (c.pushed - kept);
        EXPECT_EQ (router.getCounts().notShown, lostSoFar);
    }

    // During key calibration the monitor shows nothing, the loss included.
    host.inLines.clear();
    switches.keyCalibrationActive = 1;

    for (int i = 0; i < 1030; ++i)
        router.handleIncomingMidiMessage (juce::MidiMessage (0xA0, 40, i % 128, 1.0));

    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);

    EXPECT_TRUE (host.inLines.isEmpty()) << host.inLines.joinIntoString ("|");
    EXPECT_EQ (router.getCounts().notShown, lostSoFar + 6);
}

// System Exclusive beyond what its own queue holds goes through the ring,
// after the System Exclusive queued before it: still every message, in order.
TEST_F (RouterFixture, SystemExclusiveBeyondItsQueueKeepsItsOrderThroughTheRing)
{
    constexpr int count = SysExQueue::defaultCapacity + 40;

    for (int i = 0; i < count; ++i)
    {
        const uint8_t bytes[] = { 0xF0, 0x09, 0x00, 0x11, 0x01, (uint8_t) (i & 0x7F), (uint8_t) (i >> 7), 0xF7 };
        router.handleIncomingMidiMessage (juce::MidiMessage (bytes, (int) sizeof (bytes), 1.0));
    }

    EXPECT_EQ (queue.size(), 40);

    while (router.hasQueuedMessages())
        router.drainQueue (1000.0);

    ASSERT_EQ ((int) host.legacyReplies.size(), count);

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (host.legacyReplies[(size_t) i][4] | (host.legacyReplies[(size_t) i][5] << 7), i) << i;

    EXPECT_EQ (router.getCounts().notShown, 0u);
}

// The input floods notes with a reply now and then while the message thread
// drains, as in the tool; the test command runs this under ThreadSanitizer.
TEST_F (RouterFixture, NoReplyIsLostWhileTheInputFloods)
{
    constexpr int rounds = 40000, replyEvery = 97;
    int repliesSent = 0;

    drainWhileTheInputFloods (router,
                              [&]
                              {
                                  for (int i = 0; i < rounds; ++i)
                                  {
                                      if (i % replyEvery == 0)
                                          router.handleIncomingMidiMessage (numberedReply (repliesSent++ % 128));
                                      else
                                          router.handleIncomingMidiMessage (
                                              juce::MidiMessage (0xB0, 1 + i % 100, i % 128, 1.0));
                                  }
                              });

    ASSERT_EQ ((int) host.legacyReplies.size(), repliesSent);

    for (int k = 0; k < repliesSent; ++k)
        ASSERT_EQ (host.legacyReplies[(size_t) k][4], k % 128) << "reply " << k;

    EXPECT_EQ (reportedLossAndOtherLines (host.inLines).first, queue.overwrittenCount());
    EXPECT_EQ (router.getCounts().handled + router.getCounts().notShown, (uint64_t) rounds);
}

// The input's record of the held keys ends as the keyboard state does after
// the same messages, for every note up to 127: all-notes-off releases every
// note of its channel and only those.
TEST (HeldNotes, EndsAsTheKeyboardStateDoesForEveryNote)
{
    HeldNotes held;
    juce::MidiKeyboardState keyboard;
    const juce::MidiMessage messages[] = { juce::MidiMessage::noteOn (1, 0, (juce::uint8) 10),
                                           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 20),
                                           juce::MidiMessage::noteOn (1, 127, (juce::uint8) 30),
                                           juce::MidiMessage::noteOn (2, 127, (juce::uint8) 40),
                                           juce::MidiMessage::noteOn (3, 100, (juce::uint8) 50),
                                           juce::MidiMessage::noteOff (3, 100),
                                           juce::MidiMessage::allNotesOff (1),
                                           juce::MidiMessage::noteOn (4, 126, (juce::uint8) 0),
                                           juce::MidiMessage::noteOn (16, 127, (juce::uint8) 127) };

    for (const auto& message : messages)
    {
        held.apply (message);
        keyboard.processNextMidiEvent (message);
    }

    for (int note = 0; note < 128; ++note)
        for (int channel = 1; channel <= 16; ++channel)
            EXPECT_EQ ((held.channelsHolding (note) >> (channel - 1)) & 1, keyboard.isNoteOn (channel, note) ? 1 : 0)
                << "note " << note << ", channel " << channel;

    EXPECT_EQ (held.channelsHolding (127), (1 << 1) | (1 << 15));
    EXPECT_EQ (held.velocityOf (127), 127);
}
