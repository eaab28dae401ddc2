#include "session/InstrumentSession.h"
#include "SessionTestPeer.h"
#include "core/ProtocolCollectors.h"
#include "core/SessionFakes.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/UmpTransport.h"
#include "session/SettingInfo.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

namespace
{
/** Remembers what the session told its views. */
class RecordingListener : public InstrumentSession::Listener
{
public:
    void midiPortsListed() override { events.add ("listed"); }
    void midiInputChosen (int index) override { events.add ("input " + juce::String (index)); }
    void midiOutputChosen (int index) override { events.add ("output " + juce::String (index)); }
    void settingsEnabledChanged (bool enabled) override { events.add (enabled ? "enabled" : "disabled"); }
    void instrumentPresenceChanged (bool present) override { events.add (present ? "present" : "absent"); }
    void midiPortsRefreshed() override { events.add ("refreshed"); }

    juce::StringArray events;
};

struct SessionFixture : ::testing::Test
{
    VirtualMidiBackend instrument;
    RecordingPorts ports { instrument };
    ProtocolCollector log;
    ManualTimers timers;
    RecordingListener listener;
    InstrumentSession session { ports, log, timers };

    SessionFixture() { session.addListener (&listener); }

    ~SessionFixture() override { session.removeListener (&listener); }

    /** The 1 ms tick, run until the condition holds (replies come back on
        the virtual instrument's thread). */
    bool tickUntil (const std::function<bool()>& condition, double timeoutMs = 3000.0)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            session.timerFired (InstrumentSession::tickTimer);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    /** Opens the instrument's ports as the tool does at start-up. */
    void startUp()
    {
        session.refreshMidiPorts();
        ASSERT_TRUE (timers.isSessionTimerRunning (InstrumentSession::finishInputTimer));
        session.timerFired (InstrumentSession::finishInputTimer);
    }

    std::vector<std::vector<uint8_t>> sentBytes() const
    {
        std::vector<std::vector<uint8_t>> result;

        for (const auto& m : ports.sent)
            result.push_back (m.bytes);

        return result;
    }

    bool hasLine (const std::vector<std::string>& lines, const std::string& text) const
    {
        return std::find (lines.begin(), lines.end(), text) != lines.end();
    }
};
/** A key calibration dialog that shows nothing. */
struct NoView : KeyCalibrationProcedure::View
{
    void showMessage (const juce::String&) override {}
    void setButtonVisible (KeyCalibrationProcedure::Button, bool) override {}
    void setButtonEnabled (KeyCalibrationProcedure::Button, bool) override {}
    void placeButtons (KeyCalibrationProcedure::ButtonLayout) override {}
    void setButtonText (KeyCalibrationProcedure::Button, const juce::String&) override {}
    void setSpinnerVisible (bool) override {}
    void startTimer (int, int) override {}
    void stopTimer (int) override {}
    void close() override {}
};
} // namespace

TEST_F (SessionFixture, StartUpOpensThePortsAsksTheBoardSizeAndQueriesOnPresence)
{
    startUp();

    EXPECT_TRUE (session.isInputFound());
    EXPECT_TRUE (session.isOutputFound());
    EXPECT_EQ (session.getSelectedInputName(), VirtualMidiBackend::portName);
    EXPECT_EQ (listener.events.joinIntoString (","), "listed,output 0,enabled,refreshed,input 0");
    EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::finishInputTimer));

    const auto boardSize = boardSizeQuery();
    ASSERT_EQ (sentBytes().size(), 1u);
    EXPECT_EQ (sentBytes()[0], std::vector<uint8_t> (boardSize.data(), boardSize.data() + boardSize.size));
    EXPECT_EQ (log.outLines, std::vector<std::string> { "Get Board Size" });
    EXPECT_FALSE (session.isInstrumentListening()) << "both ports open, but the poll has not found it yet";

    // The board size reply comes back through the queue.
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));
    ASSERT_TRUE (session.model().info().boardKeyCounts.has_value());
    EXPECT_EQ ((*session.model().info().boardKeyCounts)[0], 73);

    // The presence poll finds it, enables the settings and asks the ten queries.
    ports.sent.clear();
    listener.events.clear();
    session.pollInstrumentPresence();
    EXPECT_TRUE (session.isInstrumentPresent());
    EXPECT_TRUE (session.isRefreshPending());
    EXPECT_TRUE (listener.events.contains ("present"));
    EXPECT_TRUE (hasLine (log.outLines, "Querying Parameters..."));

    // The refresh re-opened the ports; the queries follow the board size query 100 ms later.
    EXPECT_FALSE (session.isInstrumentListening()) << "the input is about to open again";
    session.timerFired (InstrumentSession::finishInputTimer);
    EXPECT_TRUE (session.isInstrumentListening());
    const auto sent = sentBytes();
    ASSERT_EQ (sent.size(), 11u);
    const auto velocity = legacyQuery (LEG_VELOCITY);
    EXPECT_EQ (sent[0], std::vector<uint8_t> (velocity.data(), velocity.data() + velocity.size));
    EXPECT_EQ (sent[10], std::vector<uint8_t> (boardSize.data(), boardSize.data() + boardSize.size));

    // The second poll asks once more, then the flags settle.
    session.pollInstrumentPresence();
    EXPECT_FALSE (session.isRefreshPending());
    EXPECT_EQ (ports.sent.size(), 21u);
    session.pollInstrumentPresence();
    EXPECT_EQ (ports.sent.size(), 21u);
}

TEST_F (SessionFixture, ARepliedSettingIsTheModelsAndTheLogSaysSo)
{
    startUp();
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));
    ports.sent.clear();

    ASSERT_TRUE (session.changeSetting (Setting::velocitySensitivity, -5));
    ASSERT_EQ (ports.sent.size(), 1u);

    // The instrument answers the set; the answer is its word, and sends nothing.
    ASSERT_TRUE (tickUntil ([&] { return session.model().entry (Setting::velocitySensitivity).reported.has_value(); }));
    EXPECT_EQ (session.model().get (Setting::velocitySensitivity), -5.0);
    EXPECT_TRUE (hasLine (log.inLines, "Velocity:  -5"));
    EXPECT_EQ (ports.sent.size(), 1u);
}

// An instrument lost while the tool talks to it: the work that would go on
// talking stops, the output of the vanished port is closed, and nothing is
// sent until the instrument is found again. Lost before the first poll saw
// it (its input opened at start-up) counts the same.
TEST_F (SessionFixture, PresenceLostStopsTheWorkAndClosesTheVanishedOutput)
{
    for (const bool polledBefore : { true, false })
    {
        SCOPED_TRACE (polledBefore ? "lost after the poll found it" : "lost before the first poll");
        instrument.setPluggedIn (true);
        startUp();

        if (polledBefore)
        {
            session.pollInstrumentPresence();
            ASSERT_TRUE (session.isInstrumentPresent());
            session.timerFired (InstrumentSession::finishInputTimer); // the poll opened the input afresh
            ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));
            const std::vector<uint8_t> image (5000, 0x5A);
            session.startFirmwareStream (image.data(), (uint32_t) image.size());
            ASSERT_TRUE (tickUntil (
                [&] {
                    return session.getFirmwareStream()
                               .getSlot (session.getFirmwareStream().getStreamTarget())
                               .position > 0;
                }));
        }

        ASSERT_TRUE (session.getMidiCiResponder().isDiscoveryArmed() || polledBefore);
        instrument.setPluggedIn (false);
        log.outLines.clear();
        listener.events.clear();
        session.pollInstrumentPresence();

        EXPECT_FALSE (session.isInstrumentPresent());
        EXPECT_TRUE (listener.events.contains ("absent"));
        EXPECT_TRUE (listener.events.contains ("disabled"));
        ASSERT_FALSE (log.outLines.empty());
        EXPECT_EQ (log.outLines.front(), "Instrument disconnected");
        EXPECT_FALSE (session.isOutputOpen());
        EXPECT_EQ (instrument.getOpenOutputCount(), 0);
        EXPECT_FALSE (session.getMidiCiResponder().isDiscoveryArmed());
        EXPECT_FALSE (session.getFirmwareStream().isActive());
        // What arrived before the unplug is still drained; then the tick sleeps.
        EXPECT_TRUE (tickUntil ([&] { return ! session.hasTickWork(); }));
        session.timerFired (InstrumentSession::tickTimer);
        EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::tickTimer));

        if (polledBefore)
            EXPECT_EQ (session.getFirmwareStream().getOutcome(), FirmwareStream::Outcome::instrumentGone);

        const auto sentBefore = ports.sent.size();
        session.timerFired (InstrumentSession::tickTimer);
        session.queryParameters();
        session.requestBoardSize();
        session.timerFired (InstrumentSession::presenceTimer);
        EXPECT_EQ (ports.sent.size(), sentBefore);
        EXPECT_EQ (instrument.getMessagesSentWhileUnplugged(), 0);
    }

    // Found again: a new output, and the stream starts afresh.
    instrument.setPluggedIn (true);
    session.pollInstrumentPresence();
    EXPECT_TRUE (session.isOutputOpen());
    EXPECT_EQ (instrument.getOpenOutputCount(), 1);
}

TEST_F (SessionFixture, PresenceLostDisablesTheSettingsAndFoundAgainQueriesAgain)
{
    startUp();
    session.pollInstrumentPresence();
    session.pollInstrumentPresence();
    ASSERT_TRUE (session.isInstrumentPresent());

    instrument.setPluggedIn (false);
    listener.events.clear();
    log.inLines.clear();
    session.pollInstrumentPresence();

    EXPECT_FALSE (session.isInstrumentPresent());
    EXPECT_FALSE (session.isInputFound());
    EXPECT_FALSE (session.isOutputFound());
    EXPECT_EQ (listener.events.joinIntoString (","), "absent,disabled,listed,disabled,refreshed,input 0");
    EXPECT_TRUE (hasLine (log.inLines, "ERROR: SET MIDI INPUT FAILED"));
    EXPECT_TRUE (hasLine (log.outLines, "Attach valid USB MIDI Device."));

    instrument.setPluggedIn (true);
    ports.sent.clear();
    session.pollInstrumentPresence();
    EXPECT_TRUE (session.isInstrumentPresent());
    EXPECT_TRUE (session.isInputFound());
    EXPECT_EQ (ports.sent.size(), 10u); // the queries; the board size follows the input
    session.timerFired (InstrumentSession::finishInputTimer);
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));
}

TEST_F (SessionFixture, TheTickTimerSleepsWhenThereIsNothingToDrain)
{
    session.start();
    EXPECT_TRUE (timers.isSessionTimerRunning (InstrumentSession::tickTimer));
    EXPECT_TRUE (timers.isSessionTimerRunning (InstrumentSession::presenceTimer));

    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::tickTimer));
    EXPECT_EQ (log.inLines[0], "configurator build date: 4 - 17 - 2025");
    EXPECT_EQ (log.inLines[1], "Version: 1.3.0-14");
    EXPECT_TRUE (timers.isSessionTimerRunning (InstrumentSession::presenceTimer));
}

TEST_F (SessionFixture, NoMidiSystemIsSaidOnceAndAgainOnlyAfterItCameBack)
{
    FakePorts broken;
    broken.systemError = "cannot open the sequencer";
    InstrumentSession quiet { broken, log, timers };

    for (int poll = 0; poll < 5; ++poll)
        quiet.pollInstrumentPresence();

    quiet.refreshMidiPorts();
    EXPECT_EQ (
        std::count (log.inLines.begin(), log.inLines.end(), "No MIDI system available: cannot open the sequencer"), 1);

    broken.systemError.clear();
    quiet.pollInstrumentPresence();
    broken.systemError = "gone again";
    quiet.pollInstrumentPresence();
    quiet.pollInstrumentPresence();
    EXPECT_TRUE (hasLine (log.inLines, "No MIDI system available: gone again"));
    EXPECT_EQ (log.inLines.size(), 2u);
}

TEST_F (SessionFixture, KeyCalibrationEndRestoresFiltersAndSwitches)
{
    NoView view;

    startUp();
    auto calibration = session.beginKeyCalibration (view);
    EXPECT_EQ (session.getMonitorFilters().showNoteOn, 0);
    EXPECT_EQ (session.getMonitorFilters().showNoteOff, 0);

    calibration->buttonClicked (KeyCalibrationProcedure::Button::keyCalStart);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationActive.load(), 1);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationAux.load(), 1);

    // The close steps clear the switches at once; the monitor's notes and
    // the rest of the input handling come back half a second later.
    calibration->buttonClicked (KeyCalibrationProcedure::Button::keyCalClose);
    EXPECT_EQ (timers.running[InstrumentSession::keyCalibrationEndTimer], 500);
    EXPECT_EQ (session.getMonitorFilters().showNoteOn, 0);
    session.timerFired (InstrumentSession::keyCalibrationEndTimer);

    EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::keyCalibrationEndTimer));
    EXPECT_EQ (session.getMonitorFilters().showNoteOn, 1);
    EXPECT_EQ (session.getMonitorFilters().showNoteOff, 1);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationActive.load(), 0);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationAux.load(), 0);
    EXPECT_EQ (session.getKeyCalibrationSwitches().keyCalibrationNoteEcho.load(), 0);
}

TEST_F (SessionFixture, DiscoveryGoesOutAHundredTicksAfterBothPortsOpenAndTheInstrumentAnswers)
{
    startUp();
    ASSERT_TRUE (session.hasTickWork()); // the countdown keeps the tick awake
    ports.sent.clear();

    for (int tick = 1; tick < MidiCiResponder::discoveryDelayTicks; ++tick)
        session.timerFired (InstrumentSession::tickTimer);

    EXPECT_TRUE (ports.sent.empty());
    // The instrument may answer within the same tick, and the tool goes on
    // with the negotiation: the Discovery is the first message.
    session.timerFired (InstrumentSession::tickTimer);
    ASSERT_GE (ports.sent.size(), 1u);
    EXPECT_EQ (ports.sent[0].bytes[0], 0xF0);
    EXPECT_EQ (ports.sent[0].bytes[1], 0x7E);
    EXPECT_EQ (ports.sent[0].bytes[4], 0x70); // Discovery

    // The instrument's Reply to Discovery names its version in the OUT log.
    ASSERT_TRUE (tickUntil (
        [&]
        {
            return std::any_of (log.outLines.begin(), log.outLines.end(),
                                [] (const std::string& line) { return line.find ("1.3.0") != std::string::npos; });
        }));
}

TEST_F (SessionFixture, AFirmwareImageStreamsToTheInstrumentWhileTheTickRuns)
{
    startUp();
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));

    std::vector<uint8_t> image (3000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 7);

    session.startFirmwareStream (image.data(), (uint32_t) image.size());
    EXPECT_TRUE (timers.isSessionTimerRunning (InstrumentSession::tickTimer));

    // The instrument reports the update done only once the whole image arrived.
    ASSERT_TRUE (
        tickUntil ([&] { return session.getFirmwareStream().getOutcome() == FirmwareStream::Outcome::completed; }));
    EXPECT_TRUE (hasLine (log.outLines, "Single board Done"));
    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::tickTimer));
}

TEST_F (SessionFixture, FirmwarePacketsGoAtOnePerMillisecondHoweverTheTicksCome)
{
    startUp();
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));

    const std::vector<uint8_t> image (FirmwareStream::maxImageSize, 0x5A);
    session.startFirmwareStream (image.data(), (uint32_t) image.size());
    ASSERT_TRUE (tickUntil ([&] { return session.getFirmwareStream().getSlot (7).state == FirmwareStream::sending; }));
    auto position = [&] { return session.getFirmwareStream().getSlot (7).position; };

    // Ticks far faster than the clock (the input's wake-ups add ticks): no
    // more packets than milliseconds have passed, plus the first.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto startPosition = position();

    for (int i = 0; i < 2000; ++i)
        session.timerFired (InstrumentSession::tickTimer);

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    const auto packets = (position() - startPosition) / FirmwareStream::bytesPerPacket;
    EXPECT_LE ((double) packets, elapsedMs + 2.0);

    // A late tick makes up for the packets it missed, two at a time.
    session.timerFired (InstrumentSession::tickTimer);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto beforeLateTick = position();
    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_EQ (position() - beforeLateTick, FirmwarePacer::maxPacketsPerMillisecond * FirmwareStream::bytesPerPacket);
}

// The instrument closes the send stream for 600 ms: the stream waits, then
// goes on at its pace, from where the instrument says, and the whole image
// arrives. Nothing is sent in a burst to make up for the pause.
TEST_F (SessionFixture, APauseTheInstrumentAsksForIsNoBacklog)
{
    startUp();
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));

    using Fault = VirtualFirmwareTarget::Fault;
    ASSERT_TRUE (instrument.changeInstrument (
        [] (VirtualInstrument& i) {
            i.getFirmwareTarget().setFault ({ Fault::pauseStream, 3000, 0, 600.0 });
        }));

    std::vector<uint8_t> image (12000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 13 + 5);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    session.startFirmwareStream (image.data(), (uint32_t) image.size());
    ASSERT_TRUE (tickUntil (
        [&] { return session.getFirmwareStream().getOutcome() != FirmwareStream::Outcome::running; }, 10000.0));
    EXPECT_EQ (session.getFirmwareStream().getOutcome(), FirmwareStream::Outcome::completed);

    std::optional<std::vector<uint8_t>> installed;
    ASSERT_TRUE (tickUntil ([&] { return (installed = instrument.takeInstalledFirmware()).has_value(); }));
    EXPECT_TRUE (*installed == image) << "the installed image differs";

    // The data packets: SysEx8 continue and end packets.
    std::vector<double> sent;

    for (const auto& m : ports.sentSince (start))
    {
        if (m.bytes.size() != maxUmpFrameSize || m.bytes[2] != umpKindPlain)
            continue;

        const auto status = readSx8Fields (UmpPacket { { unpackUmpWord (&m.bytes[3]) } }).status;

        if (status == sx8StatusContinue || status == sx8StatusEnd)
            sent.push_back (m.timeMs);
    }

    ASSERT_GE (sent.size(), 1000u);
    double longestGap = 0.0;
    size_t mostInTenMs = 0;

    for (size_t i = 0; i < sent.size(); ++i)
    {
        if (i > 0)
            longestGap = std::max (longestGap, sent[i] - sent[i - 1]);

        size_t j = i;
        while (j < sent.size() && sent[j] < sent[i] + 10.0)
            ++j;

        mostInTenMs = std::max (mostInTenMs, j - i);
    }

    EXPECT_GT (longestGap, 500.0) << "the pause";
    // Two a millisecond at most, when a late tick is made up; some slack for
    // the time between the tick's clock reading and each send.
    EXPECT_LE (mostInTenMs, 22u);
}

TEST_F (SessionFixture, GetBoardSizeIsSaidOnlyWhenItIsAsked)
{
    session.requestBoardSize(); // no output open
    EXPECT_TRUE (log.outLines.empty());
    EXPECT_TRUE (ports.sent.empty());

    startUp(); // opens the output, then asks
    EXPECT_EQ (log.outLines, std::vector<std::string> { "Get Board Size" });
    EXPECT_EQ (ports.sent.size(), 1u);
}

// The on-screen keyboard draws what the keyboard state holds: the notes the
// instrument plays reach it through the queue, on the message thread's side
// (the drain of the 1 ms tick), in the order they were played.
TEST_F (SessionFixture, NotesTheInstrumentPlaysReachTheKeyboardState)
{
    struct KeyEvents : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            events.add ("on " + juce::String (channel) + " " + juce::String (note) + " " +
                        juce::String (juce::roundToInt (velocity * 127.0f)));
        }
        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
        {
            events.add ("off " + juce::String (channel) + " " + juce::String (note));
        }

        juce::StringArray events;
    } keys;

    startUp();
    ASSERT_TRUE (tickUntil ([&] { return session.model().info().boardVariant == 1; }));
    InstrumentSessionTestPeer::keyboardState (session).addListener (&keys);

    for (const auto& message :
         { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (16, 72, (juce::uint8) 5),
           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), // an off
           juce::MidiMessage::noteOff (16, 72) })
        ASSERT_TRUE (instrument.instrumentPlays (message));

    // Arrived, but the input's thread leaves the keyboard state alone.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    while (InstrumentSessionTestPeer::incomingQueue (session).size() < 4 &&
           juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (InstrumentSessionTestPeer::incomingQueue (session).size(), 4);
    EXPECT_TRUE (keys.events.isEmpty());
    EXPECT_FALSE (InstrumentSessionTestPeer::keyboardState (session).isNoteOn (1, 60));

    session.timerFired (InstrumentSession::tickTimer);

    EXPECT_EQ (keys.events.joinIntoString (","), "on 1 60 100,on 16 72 5,off 1 60,off 16 72");
    EXPECT_FALSE (InstrumentSessionTestPeer::keyboardState (session).isNoteOnForChannels (0xFFFF, 60));
    InstrumentSessionTestPeer::keyboardState (session).removeListener (&keys);
}

// A flood of pressure repaints each key it touched once the message thread
// gets to it, in the tick that drains the flood rather than one posted call
// per message: the window's own events are not kept waiting behind them.
TEST (SessionKeyRepaints, PressureFloodRepaintsEachTouchedKeyOnce)
{
    juce::MessageManager::getInstance(); // this thread takes the posted calls
    std::vector<ReplayTrace::Event> events;

    for (int i = 0; i < 300; ++i)
        events.push_back ({ 0.0, juce::MidiMessage (0xA0, 60 + i % 3, i % 128) });

    // The lowest and highest notes, and either side of 64.
    for (int note : { 0, 63, 64, 127 })
        events.push_back ({ 0.0, juce::MidiMessage (0xA0, note, 1) });

    struct KeyListener : InstrumentSession::Listener
    {
        std::vector<int> keys;
        void keyChanged (int note) override { keys.push_back (note); }
    } listener;

    ReplayMidiBackend replay (events);
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session (replay, log, timers);
    session.addListener (&listener);
    session.refreshMidiPorts();
    session.timerFired (InstrumentSession::finishInputTimer);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;

    while (! replay.isFinished() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (replay.isFinished());
    // The posted wake-up, or the tick timer when it was already awake.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    session.timerFired (InstrumentSession::tickTimer);

    std::sort (listener.keys.begin(), listener.keys.end());
    EXPECT_EQ (listener.keys, (std::vector<int> { 0, 60, 61, 62, 63, 64, 127 }));
    EXPECT_EQ (session.getPolyPressure().values[62].load(), 299 % 128);
    session.removeListener (&listener);
}

// A key calibration closed while the instrument was unplugged leaves it in
// its diagnostic mode with the split off. Plugged in again, it is returned
// to normal play with the player's split before the tool asks for its
// settings, so the queries read the player's settings, not the calibration's.
TEST_F (SessionFixture, ACalibrationClosedWhileTheInstrumentWasAwayEndsWhenItIsBack)
{
    startUp();
    session.pollInstrumentPresence();
    session.timerFired (InstrumentSession::finishInputTimer);
    session.pollInstrumentPresence(); // the queries again, now that the input listens
    ASSERT_TRUE (session.changeSetting (Setting::keySplit, 60));
    ASSERT_TRUE (tickUntil ([&] { return session.model().entry (Setting::keySplit).reported == 60.0; }));
    ASSERT_TRUE (tickUntil ([&] { return session.model().entry (Setting::pressureGain).reported.has_value(); }));
    const auto gain = (uint8_t) session.model().reportedOr (Setting::pressureGain, 0);

    NoView view;
    auto calibration = session.beginKeyCalibration (view);
    calibration->buttonClicked (KeyCalibrationProcedure::Button::keyCalStart);
    ASSERT_TRUE (tickUntil ([&] { return session.model().entry (Setting::keySplit).reported == 0.0; }));

    instrument.setPluggedIn (false);
    session.pollInstrumentPresence();
    calibration->instrumentDisconnected();
    ports.sent.clear();
    calibration->buttonClicked (KeyCalibrationProcedure::Button::keyCalClose);
    EXPECT_TRUE (ports.sent.empty());

    log.outLines.clear();
    instrument.setPluggedIn (true);
    session.pollInstrumentPresence();

    const auto sent = sentBytes();
    ASSERT_GE (sent.size(), 4u);
    EXPECT_EQ (sent[0], (std::vector<uint8_t> { 0xF0, 0x09, 0x00, 0x0A, 0x0A, 0xF7 })) << "fixed mode";
    EXPECT_EQ (sent[1], (std::vector<uint8_t> { 0xF0, 0x09, 0x00, 0x15, 0x01, gain, gain, gain, gain, 0xF7 }));
    EXPECT_EQ (sent[2], (std::vector<uint8_t> { 0xF0, 0x09, 0x00, 0x2C, 0x00, 60, 60, 60, 60, 0xF7 }));
    const auto velocityQuery = legacyQuery (LEG_VELOCITY);
    EXPECT_EQ (sent[3], std::vector<uint8_t> (velocityQuery.data(), velocityQuery.data() + velocityQuery.size));
    EXPECT_TRUE (hasLine (log.outLines, "Entering Fixed Mode."));

    // The replies to what went out before the input listened again are
    // lost; the second round of queries reads the split the player has.
    session.timerFired (InstrumentSession::finishInputTimer);
    session.pollInstrumentPresence();
    ASSERT_TRUE (tickUntil ([&] { return session.model().entry (Setting::keySplit).reported == 60.0; }));

    // Owed once: a later return of the instrument sends nothing of it.
    instrument.setPluggedIn (false);
    session.pollInstrumentPresence();
    instrument.setPluggedIn (true);
    ports.sent.clear();
    session.pollInstrumentPresence();
    ASSERT_FALSE (sentBytes().empty());
    EXPECT_EQ (sentBytes()[0], std::vector<uint8_t> (velocityQuery.data(), velocityQuery.data() + velocityQuery.size));
}

TEST_F (SessionFixture, ReturningToNormalPlaySendsAGainAbove127As127)
{
    startUp();
    ports.sent.clear();
    InstrumentSessionTestPeer::returnToNormalPlay (session, 200, std::nullopt);
    const auto sent = sentBytes();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1], (std::vector<uint8_t> { 0xF0, 0x09, 0x00, 0x15, 0x01, 127, 127, 127, 127, 0xF7 }));
}

// The port list the views are told of shows the output as the listing left
// it: kept while its port is still listed, closed once the port is gone, so
// that nothing is sent to a port that is not there.
TEST (SessionPorts, TheOutputStaysOpenWhileItsPortIsListedAndClosesOnceItIsGone)
{
    DrivenPorts ports;
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session (ports, log, timers);

    struct OutputAtListing : InstrumentSession::Listener
    {
        explicit OutputAtListing (InstrumentSession& s) : session (s) {}
        void midiPortsListed() override { open.push_back (session.isOutputOpen()); }

        InstrumentSession& session;
        std::vector<bool> open;
    } listener { session };

    session.addListener (&listener);
    session.refreshMidiPorts(); // opens the instrument's output
    ASSERT_TRUE (session.isOutputOpen());
    session.refreshMidiPorts(); // the same ports again

    ports.outputs.clearQuick();
    ports.outputs.add ({ "Other Synth", "other-out" }); // the instrument's output is unplugged
    session.refreshMidiPorts();

    EXPECT_EQ (listener.open, (std::vector<bool> { false, true, false }));
    EXPECT_FALSE (session.isOutputOpen());
    EXPECT_FALSE (session.isOutputFound());
    session.removeListener (&listener);
}

namespace
{
/** A started session with both ports open, whose tick the test drives. */
struct SessionTick : ::testing::Test
{
    DrivenPorts ports;
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session { ports, log, timers };

    void SetUp() override
    {
        juce::MessageManager::getInstance(); // this thread takes the posted calls
        session.start();
        session.refreshMidiPorts();
        session.timerFired (InstrumentSession::finishInputTimer);
        ASSERT_NE (ports.receiver.load(), nullptr);
    }

    bool asleep() const { return ! timers.isSessionTimerRunning (InstrumentSession::tickTimer); }
};
} // namespace

// The 1 ms tick runs only while it has work: a message the input queued,
// the discovery countdown, an active firmware stream. Asleep, it is woken
// by the call the input posts, which drains at once.
TEST_F (SessionTick, SleepsWithoutWorkAndWakesForEachKindOfIt)
{
    // Both ports found: the discovery countdown alone keeps the tick awake
    // until the Discovery goes out.
    for (int tick = 0; tick < MidiCiResponder::discoveryDelayTicks; ++tick)
    {
        ASSERT_FALSE (asleep()) << "tick " << tick;
        ASSERT_TRUE (session.hasTickWork()) << "tick " << tick;
        session.timerFired (InstrumentSession::tickTimer);
    }

    ASSERT_TRUE (asleep());
    ASSERT_FALSE (session.hasTickWork());
    log.inLines.clear();

    // A note from the input (the driver's thread; here the test's own).
    ports.receiver.load()->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (session.hasTickWork());
    EXPECT_TRUE (log.inLines.empty()) << "drained on the message thread only";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (log.inLines.size(), 1u);
    EXPECT_NE (log.inLines[0].find ("Note on"), std::string::npos) << log.inLines[0];
    EXPECT_FALSE (session.hasTickWork());
    EXPECT_TRUE (asleep()) << "nothing left after the drain";

    // An active firmware stream alone: it counts the ticks it waits for the
    // instrument to open its streams.
    const std::vector<uint8_t> image (100, 0x5A);
    session.startFirmwareStream (image.data(), (uint32_t) image.size());
    EXPECT_TRUE (session.hasTickWork());
    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_FALSE (asleep());
}

// Under a flood the tick keeps a slower timer instead of sleeping, so the
// input posts no wake-up per message; what arrives meanwhile waits for the
// timer's next tick, and a quiet spell puts the tick to sleep again.
TEST_F (SessionTick, AFloodIsDrainedOnASlowerTimerAndAQuietSpellEndsIt)
{
    auto play = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            ports.receiver.load()->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    };

    while (! asleep())
        session.timerFired (InstrumentSession::tickTimer);

    log.inLines.clear();

    // A flood, drained by the call the input posted, at the end of a
    // measuring window: the timer takes over.
    std::this_thread::sleep_for (std::chrono::milliseconds (15));
    play (100);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (log.inLines.size(), 100u);
    ASSERT_FALSE (asleep());
    EXPECT_EQ (timers.running[InstrumentSession::tickTimer], 4);

    // More of it posts nothing: it waits for the timer, and nothing is lost.
    play (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (log.inLines.size(), 100u);
    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_EQ (log.inLines.size(), 110u);

    // A quiet spell: the next tick after it sleeps, and the input wakes it.
    std::this_thread::sleep_for (std::chrono::milliseconds (15));
    session.timerFired (InstrumentSession::tickTimer);
    EXPECT_TRUE (asleep());
    play (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (log.inLines.size(), 111u);
    EXPECT_TRUE (asleep());
}

// The instrument's ports are opened wherever they stand in the lists, and a
// choice one past the end of a list opens nothing and closes what was open.
TEST (SessionPorts, PortsAreChosenByTheirPlaceInTheList)
{
    DrivenPorts ports;
    ports.inputs.insert (0, { "Other Synth", "other-in" });
    ports.outputs.insert (0, { "Other Synth", "other-out" });
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session (ports, log, timers);
    RecordingListener listener;
    session.addListener (&listener);

    session.refreshMidiPorts();
    session.timerFired (InstrumentSession::finishInputTimer);
    EXPECT_TRUE (listener.events.contains ("output 1")) << listener.events.joinIntoString (",");
    EXPECT_TRUE (listener.events.contains ("input 1")) << listener.events.joinIntoString (",");
    EXPECT_EQ (session.getSelectedInputName(), "Vardel Quillon");
    EXPECT_EQ (session.getOpenInputIdentifier(), "quillon-in");
    EXPECT_TRUE (ports.isMidiInputDeviceEnabled ("quillon-in"));
    EXPECT_FALSE (ports.isMidiInputDeviceEnabled ("other-in"));
    EXPECT_TRUE (session.isOutputOpen());

    session.openMidiInput (2);
    EXPECT_FALSE (ports.isMidiInputDeviceEnabled ("quillon-in"));
    EXPECT_FALSE (timers.isSessionTimerRunning (InstrumentSession::finishInputTimer));
    session.openMidiOutput (2);
    EXPECT_FALSE (session.isOutputOpen());
    ASSERT_FALSE (log.inLines.empty());
    EXPECT_EQ (log.inLines.back(), "SET MIDI OUTPUT FAILED");
    session.removeListener (&listener);
}

// A session whose ports are listed and whose input is open.
struct SessionReports : ::testing::Test
{
    DrivenPorts ports;
    ProtocolCollector log;
    ManualTimers timers;
    InstrumentSession session { ports, log, timers };

    void SetUp() override
    {
        session.refreshMidiPorts();
        session.timerFired (InstrumentSession::finishInputTimer);
    }
};

// The instrument's parameter reports reach the monitor as controller lines
// only while it shows controllers; the reports are taken either way.
TEST_F (SessionReports, ParameterReportsAreShownOnlyWhileControllersAre)
{
    ASSERT_NE (ports.receiver.load(), nullptr);

    UmpPacket sharpAdjust;
    sharpAdjust.words[0] = 0xD0110000;
    sharpAdjust.words[2] = 0x4030F905;
    sharpAdjust.words[3] = 0x00420000;
    uint8_t frame[maxUmpFrameSize];
    const auto size = packUmpFrame (sharpAdjust, umpKindPlain, frame);

    for (const bool shown : { true, false })
    {
        SCOPED_TRACE (shown ? "controllers shown" : "controllers hidden");
        session.setMonitorFilter (&MonitorFilters::showControllers, shown);
        log.inLines.clear();
        ports.receiver.load()->handleIncomingMidiMessage (juce::MidiMessage (frame, (int) size, 0.0));
        session.timerFired (InstrumentSession::tickTimer);
        EXPECT_EQ (std::count (log.inLines.begin(), log.inLines.end(), "Controller #f905: 0042"), shown ? 1 : 0);
    }
}

// Sustain pedal calibration: "Start" puts the pedal into its calibration
// mode (10); "Save" sends the sustain mode the tool shows, which ends it.
TEST_F (SessionFixture, SustainCalibrationStartsInModeTenAndSavesTheShownMode)
{
    startUp();
    ASSERT_TRUE (session.changeSetting (Setting::sustainMode, 1));
    ports.sent.clear();
    log.outLines.clear();

    session.startSustainCalibration();
    const auto calibrationMode = pedalModeSet (10);
    ASSERT_EQ (sentBytes().size(), 1u);
    EXPECT_EQ (sentBytes()[0],
               std::vector<uint8_t> (calibrationMode.data(), calibrationMode.data() + calibrationMode.size));
    EXPECT_EQ (log.outLines, std::vector<std::string> { "Starting Sustain Calibration..." });

    session.saveSustainCalibration();
    const auto onOff = pedalModeSet (1);
    ASSERT_EQ (sentBytes().size(), 2u);
    EXPECT_EQ (sentBytes()[1], std::vector<uint8_t> (onOff.data(), onOff.data() + onOff.size));
}

// Each query the tool sends is an answer the instrument owes on its
// setting, legacy frames and parameter queries alike; an instrument that
// says nothing leaves them owed until they are forgotten.
TEST_F (SessionReports, EachQueryOwesTheAnswerOnItsSetting)
{
    session.forgetAwaitedReports();

    session.querySettingsToConfirm();

    for (const auto setting : { Setting::velocitySensitivity, Setting::pressureGain, Setting::keySplit,
                                Setting::transpose, Setting::octave, Setting::midiChannel, Setting::velocityCurve,
                                Setting::blackKeyOffset, Setting::pressureResolution, Setting::sustainMode })
        EXPECT_EQ (session.awaitedReports (setting), 1) << settingInfo (setting).name;

    session.forgetAwaitedReports();
    EXPECT_EQ (session.awaitedReports (Setting::sustainMode), 0);
}
