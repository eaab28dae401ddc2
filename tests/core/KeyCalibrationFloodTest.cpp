#include "SessionTestPeer.h"
#include "core/ProtocolCollectors.h"
#include "core/SessionFakes.h"
#include "protocol/UmpTransport.h"
#include "session/InstrumentSession.h"
#include "session/KeyCalibrationProcedure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

// A whole key calibration while the MIDI input thread floods the tool with
// notes and controllers: the key reports come in between, on that thread,
// while the message thread drains, polls and switches the calibration
// display. The test command runs this under ThreadSanitizer.

namespace
{
using Procedure = KeyCalibrationProcedure;
using State = Procedure::State;

/** The dialog as the procedure sees it: its message, "Next" and timers. */
struct DialogStandIn : Procedure::View
{
    void showMessage (const juce::String& text) override { message = text; }
    void setButtonVisible (Procedure::Button, bool) override {}
    void setButtonEnabled (Procedure::Button b, bool e) override
    {
        if (b == Procedure::Button::keyCalNext)
            nextEnabled = e;
    }
    void placeButtons (Procedure::ButtonLayout) override {}
    void setButtonText (Procedure::Button, const juce::String&) override {}
    void setSpinnerVisible (bool) override {}
    void startTimer (int id, int ms) override { timers[id] = ms; }
    void stopTimer (int id) override { timers.erase (id); }
    void close() override { closed = true; }

    juce::String message;
    bool nextEnabled = false, closed = false;
    std::map<int, int> timers;
};

juce::MidiMessage keyReportFrame (int note)
{
    UmpPacket report;
    report.words[0] = 0x40900000u | ((uint32_t) note << 8);
    report.words[1] = 0x0400u + (uint32_t) note;
    uint8_t frame[maxUmpFrameSize];
    const auto size = packUmpFrame (report, umpKindPlain, frame);
    return juce::MidiMessage (frame, (int) size, 0.0);
}

struct FloodedCalibration : ::testing::Test
{
    DrivenPorts ports;
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session { ports, log, timers };
    DialogStandIn dialog;
    std::unique_ptr<Procedure> calibration = session.beginKeyCalibration (dialog);
    Procedure& procedure = *calibration;

    enum Phase
    {
        waiting,
        rests,
        restsSent,
        downPositions,
        downPositionsSent,
        stop,
        stopped
    };
    std::atomic<int> phase { waiting };

    void SetUp() override
    {
        session.refreshMidiPorts();
        session.timerFired (InstrumentSession::finishInputTimer);
        ASSERT_NE (ports.receiver.load(), nullptr);
    }

    /** The message thread's share while the input runs: the 1 ms tick. */
    void tick() { session.timerFired (InstrumentSession::tickTimer); }

    bool tickUntil (const std::function<bool()>& condition, std::function<void()> alsoEachTick = {})
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            tick();

            if (alsoEachTick)
                alsoEachTick();

            std::this_thread::yield();
        }

        return true;
    }

    /** What the instrument and a player send meanwhile: notes, the pedal, controllers. */
    static juce::MidiMessage noise (int i)
    {
        switch (i % 4)
        {
            case 0:
                return juce::MidiMessage::noteOn (1, 28 + i % 73, (juce::uint8) 100);
            case 1:
                return juce::MidiMessage::noteOff (1, 28 + i % 73);
            case 2:
                return juce::MidiMessage::controllerEvent (1, 64, i % 128);
            default:
                return juce::MidiMessage::controllerEvent (1, 1, i % 128);
        }
    }
};
} // namespace

TEST_F (FloodedCalibration, KeyReportsBetweenAFloodReachTheCalibration)
{
    auto* receiver = ports.receiver.load();
    auto& queue = InstrumentSessionTestPeer::incomingQueue (session);

    std::thread midiThread (
        [&]
        {
            int n = 0;
            auto deliver = [&] (const juce::MidiMessage& m)
            {
                // A driver that outruns the drain would lose messages by
                // design (the oldest are overwritten); this one keeps pace.
                while (queue.size() > queue.capacity() / 2)
                {
                    if (phase.load() == stop)
                        return;

                    std::this_thread::yield();
                }

                receiver->handleIncomingMidiMessage (m);
            };

            while (phase.load() != stop)
            {
                const int now = phase.load();

                if (now == rests || now == downPositions)
                {
                    for (int note = 28; note <= 100; ++note)
                    {
                        for (int k = 0; k < 12; ++k)
                            deliver (noise (n++));

                        // Rests come as packet reports, down positions as
                        // program changes (one key twice, one on channel 2).
                        if (now == rests)
                            deliver (keyReportFrame (note));
                        else
                            deliver (juce::MidiMessage::programChange (note == 50 ? 2 : 1, note));

                        if (now == downPositions && note == 40)
                            deliver (juce::MidiMessage::programChange (1, note));
                    }

                    auto expected = now; // unless told to stop meanwhile
                    phase.compare_exchange_strong (expected, now == rests ? restsSent : downPositionsSent);
                }
                else
                {
                    deliver (noise (n++));
                }
            }

            phase.store (stopped);
        });

    // Stopped and joined however the test ends.
    struct StopAndJoin
    {
        std::atomic<int>& phase;
        std::thread& thread;
        ~StopAndJoin()
        {
            auto running = phase.load();

            while (running != stopped && ! phase.compare_exchange_weak (running, stop))
            {
            }

            thread.join();
        }
    } stopAndJoin { phase, midiThread };

    procedure.buttonClicked (Procedure::Button::keyCalStart);
    ASSERT_EQ (procedure.getState(), State::RestPhase);
    phase.store (rests);

    // Rests are polled once every report is drained: the fifty polls of
    // 100 ms are no clock here. The reports wait in the System Exclusive
    // queue and go after the ring's messages before them, so the ring's
    // count alone may be reached with the last report still waiting (the
    // noise that follows is notes and controllers only).
    ASSERT_TRUE (tickUntil ([&] { return phase.load() == restsSent; }));
    const auto restsPushed = queue.pushedCount();
    ASSERT_TRUE (tickUntil (
        [&] {
            return queue.consumedCount() >= restsPushed &&
                   ! InstrumentSessionTestPeer::hasSystemExclusiveWaiting (session);
        }));
    ASSERT_EQ (dialog.timers.count (Procedure::restTimer), 1u);
    procedure.timerCallback (Procedure::restTimer);
    EXPECT_TRUE (dialog.nextEnabled);
    EXPECT_EQ (procedure.getState(), State::RestPhase);
    EXPECT_TRUE (dialog.message.startsWith ("ALL 73 REST POSITIONS CALIBRATED"));

    procedure.buttonClicked (Procedure::Button::keyCalNext);
    ASSERT_EQ (procedure.getState(), State::DownPhase);
    phase.store (downPositions);

    ASSERT_TRUE (tickUntil ([&] { return procedure.getState() == State::Complete; },
                            [&]
                            {
                                if (dialog.timers.count (Procedure::downTimer) != 0)
                                    procedure.timerCallback (Procedure::downTimer);
                            }));

    for (auto& flag : session.getKeyCalibrationData().keyDown)
        EXPECT_EQ (flag.load(), 0) << "cleared for the next round";

    // Closing switches the display off while the input still floods.
    procedure.buttonClicked (Procedure::Button::keyCalClose);
    EXPECT_TRUE (dialog.closed);

    for (int i = 0; i < 100; ++i)
        tick();

    phase.store (stop);

    while (phase.load() != stopped)
        tick();

    ASSERT_TRUE (tickUntil ([&] { return ! session.hasTickWork(); }));

    EXPECT_EQ (queue.overwrittenCount(), 0u);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationActive.load(), 0);
    ASSERT_TRUE (timers.isSessionTimerRunning (InstrumentSession::keyCalibrationEndTimer));
}
