/*
 * Drives the calibration procedure without a real window, clock or instrument. A test clicks
 * buttons, fires timer ticks and signals unplugging, and the procedure answers through two
 * interfaces that one fake implements by recording the calls. The tests compare those records with
 * exact packets, messages, log lines and timer states. Calibration flags and switches are shared
 * with the procedure, so a test plays the instrument by writing flags and then fires the tick that
 * makes the procedure look at them. Order matters: the rests must be found and polled before Next
 * leads to the down phase.
 */
#include "session/KeyCalibrationProcedure.h"

#include "ProtocolCollectors.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace
{
using Procedure = KeyCalibrationProcedure;
using Button = Procedure::Button;
using State = Procedure::State;
using Bytes = std::vector<uint8_t>;

// Tests compare these frames byte for byte and in sending order, so a changed, extra or swapped
// message fails.
const Bytes allPositionFinds { 0xF0, 0x09, 0x00, 0x0A, 0xF7 };
const Bytes downPositionFinds { 0xF0, 0x09, 0x00, 0x0A, 0x0C, 0xF7 };
const Bytes fixedMode { 0xF0, 0x09, 0x00, 0x0A, 0x0A, 0xF7 };
// The two 14-byte packets differ only in their tenth byte, 0x0C for the full keyboard and 0x08 for
// a single note, so that byte alone tells the two start buttons apart.
const Bytes fullKeyboardPacket { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xF7 };
const Bytes singleNotePacket { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x08, 0x00, 0x00, 0x00, 0xF7 };

/** The dialog as the procedure sees it (every button's look, the message,
    the spinner, the running timers, where the buttons stand) and the session
    behind it: what is sent, and the log lines and settings, which go to a
    collector ("pressure-gain 90" among its reports). */
struct FakeDialog : Procedure::View, Procedure::Host
{
    struct ButtonLook
    {
        // A button the procedure has not touched reads as visible and enabled with an empty text,
        // because the map creates a missing entry from these defaults.
        bool visible = true, enabled = true;
        juce::String text;
    };

    ProtocolCollector& collector;
    std::map<Button, ButtonLook> buttons;
    // Stays empty until the procedure places the buttons, so a missing call cannot pass for a real
    // layout.
    std::optional<Procedure::ButtonLayout> layout;
    juce::String message;
    // Starts as true, so a test that expects false proves that the procedure hid the spinner.
    bool spinnerVisible = true;
    // Nothing ticks by itself: an entry only says that a timer was started and not stopped.
    // Starting a running id again replaces its interval, and stopping an idle one changes nothing.
    std::map<int, int> runningTimers; // id -> interval
    bool closed = false;
    // Two directions are kept apart: bytes for the instrument, and bytes the procedure hands back
    // to the session as if the instrument had sent them.
    std::vector<Bytes> sent, handedIn;
    std::vector<std::string> normalPlay; // how the instrument is returned to it
    // A count rather than a flag, so that a second start within one close would show.
    int endTimerStarts = 0;

    // Next begins hidden while the other buttons begin visible, so finding it visible later proves
    // that the procedure showed it.
    explicit FakeDialog (ProtocolCollector& c) : collector (c) { buttons[Button::keyCalNext].visible = false; }

    void showMessage (const juce::String& text) override { message = text; }
    void setButtonVisible (Button b, bool v) override { buttons[b].visible = v; }
    void setButtonEnabled (Button b, bool e) override { buttons[b].enabled = e; }
    void placeButtons (Procedure::ButtonLayout l) override { layout = l; }
    void setButtonText (Button b, const juce::String& t) override { buttons[b].text = t; }
    void setSpinnerVisible (bool v) override { spinnerVisible = v; }
    void startTimer (int id, int ms) override { runningTimers[id] = ms; }
    void stopTimer (int id) override { runningTimers.erase (id); }
    void close() override { closed = true; }

    // Copies the bytes, so the record stays valid whatever the caller does with its buffer
    // afterwards.
    void sendToInstrument (const uint8_t* bytes, size_t length) override { sent.emplace_back (bytes, bytes + length); }
    void postOutActivityLine (const juce::String& text) override { collector.postOutActivityLine (text); }
    void applySetting (Setting setting, int value) override { collector.settingReported (setting, value); }
    void returnToNormalPlay (uint8_t gain, std::optional<int> split) override
    {
        // The prefix tells an immediate return from one that waits for the instrument: "now: gain
        // 90" here, "when back: gain 90" in the next method.
        normalPlay.push_back ("now" + describe (gain, split));
    }
    void returnToNormalPlayWhenBack (uint8_t gain, std::optional<int> split) override
    {
        normalPlay.push_back ("when back" + describe (gain, split));
    }

    // Gain 90 with split 60 gives ": gain 90, split 60", and without a split ": gain 90". The test
    // is for presence, not value, so a split of 0 would still be written.
    static std::string describe (uint8_t gain, std::optional<int> split)
    {
        return ": gain " + std::to_string (gain) + (split ? ", split " + std::to_string (*split) : std::string());
    }
    void handleAsIncoming (const uint8_t* bytes, size_t length) override
    {
        handedIn.emplace_back (bytes, bytes + length);
    }
    void startKeyCalibrationEndTimer() override { ++endTimerStarts; }
};

struct KeyCalibrationProcedureTest : ::testing::Test
{
    // Members are built in this order and depend on it: the dialog keeps a reference to the
    // collector, and the procedure takes the dialog, switches and calibration declared above it.
    ProtocolCollector collector;
    FakeDialog dialog { collector };
    KeyCalibrationSwitches switches;
    KeyCalibrationData calibration;
    int32_t splitNote = 60;
    // The dialog is passed twice, once as the view and once as the host. The 90 is the gain that
    // the tests expect back on close.
    Procedure procedure { dialog, dialog, { switches, calibration, splitNote, 90 } };

    std::vector<Bytes> takeSent()
    {
        // Hands over the record and empties it, so each check sees only what was sent since the
        // previous call.
        auto s = dialog.sent;
        dialog.sent.clear();
        return s;
    }

    /** Fires a timer as the dialog's MultiTimer would, if it runs. */
    bool fire (int id)
    {
        // An idle timer gives false and no callback, so ASSERT_TRUE (fire (id)) also checks that
        // the procedure still has that timer running. Tests that call timerCallback directly skip
        // this check.
        if (dialog.runningTimers.count (id) == 0)
            return false;

        procedure.timerCallback (id);
        return true;
    }

    // The order is active, aux, note echo, so (1, 1, 0) means that only the note echo is off.
    std::tuple<int, int, int> switchesNow() const
    {
        return { switches.keyCalibrationActive.load(), switches.keyCalibrationAux.load(),
                 switches.keyCalibrationNoteEcho.load() };
    }

    void findRests (int except = -1)
    {
        // The exception is a note number, not an index: 60 would leave index 32 at 0, as 32 + 28 =
        // 60. The default of -1 matches no key, so all rests are found.
        for (int i = 0; i < KeyCalibrationData::noteCount; ++i)
            calibration.restFound[i] = (i + 28 == except) ? 0 : 1;
    }

    /** The 73 note-offs that release every key of the on-screen keyboard. */
    static std::vector<Bytes> keyboardCleared()
    {
        std::vector<Bytes> offs;

        // Both ends are included, 100 - 28 + 1 = 73 messages. They are compared in order, so the
        // keys must be released from the lowest to the highest.
        for (int n = 28; n <= 100; ++n)
            offs.push_back ({ 0x80, (uint8_t) n, 0xFF });

        return offs;
    }
};
} // namespace

// Start is what sets the split to 0. Without a start there is nothing to undo, so the close
// carries only the gain.
TEST_F (KeyCalibrationProcedureTest, CloseRightAfterOpeningRestoresGainButNotTheSplit)
{
    procedure.buttonClicked (Button::keyCalClose);

    EXPECT_TRUE (takeSent().empty());
    EXPECT_EQ (dialog.normalPlay, (std::vector<std::string> { "now: gain 90" })) << "no split to give back";
    EXPECT_EQ (dialog.handedIn, keyboardCleared());
    EXPECT_EQ (dialog.endTimerStarts, 1);
    EXPECT_TRUE (dialog.closed);
    EXPECT_EQ (switchesNow(), std::make_tuple (0, 0, 0));
}

// Walks one procedure through the rest phase, the down phase and completion. Each step relies on
// the state left by the one before, so the blocks cannot be reordered.
TEST_F (KeyCalibrationProcedureTest, FullKeyboardRunFromRestsToComplete)
{
    procedure.buttonClicked (Button::keyCalStart);

    // The parameter packet must go out before the mode command.
    EXPECT_EQ (takeSent(), (std::vector<Bytes> { fullKeyboardPacket, allPositionFinds }));
    EXPECT_EQ (collector.outLines, (std::vector<std::string> { "Entering Diagnostic Mode: ALL POSITION FINDS",
                                                               "Key Calibration: Updating all rests..." }));
    // The split is off while calibrating. The fixture's split note of 60 comes back only with the
    // close at the end.
    EXPECT_EQ (collector.reports, (std::vector<std::string> { "split 0" }));
    EXPECT_EQ (procedure.getState(), State::RestPhase);
    EXPECT_EQ (switchesNow(), std::make_tuple (1, 1, 0));
    EXPECT_TRUE (dialog.message.startsWith ("UPDATING ALL RESTS\n\n"));
    EXPECT_TRUE (dialog.buttons[Button::keyCalNext].visible);
    // Next is shown but locked until the rests are in, so the user cannot skip ahead.
    EXPECT_FALSE (dialog.buttons[Button::keyCalNext].enabled);
    EXPECT_FALSE (dialog.buttons[Button::keyCalStart].visible);
    EXPECT_FALSE (dialog.buttons[Button::keyCalStartSingle].visible);
    EXPECT_EQ (dialog.layout, Procedure::ButtonLayout::closeBesideNext);
    // Timer 1 polls the rest flags every 100 ms.
    EXPECT_EQ (dialog.runningTimers[1], 100);

    // Polling until every rest is in; then it waits for Next without a limit.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (fire (1));

    findRests();
    ASSERT_TRUE (fire (1));
    EXPECT_EQ (dialog.runningTimers.count (1), 0u) << "polling stops";
    EXPECT_TRUE (dialog.buttons[Button::keyCalNext].enabled);
    EXPECT_EQ (dialog.message,
               "ALL 73 REST POSITIONS CALIBRATED\n\nPress NEXT to continue to calibrate all DOWN Positions.");
    // A flag left at 1 would count as found in a later round, before the instrument had reported
    // that key.
    EXPECT_EQ (std::count (std::begin (calibration.restFound), std::end (calibration.restFound), 0), 73)
        << "the flags are cleared for the next round";

    procedure.buttonClicked (Button::keyCalNext);
    // Going on to the down phase sends only the mode command; the parameter packet is not
    // repeated.
    EXPECT_EQ (takeSent(), (std::vector<Bytes> { downPositionFinds }));
    // The whole record is compared, so this also shows that Start released no keys and that Next
    // did so once.
    EXPECT_EQ (dialog.handedIn, keyboardCleared());
    EXPECT_EQ (procedure.getState(), State::DownPhase);
    // The note echo comes on only now; it was off during the rest phase.
    EXPECT_EQ (switchesNow(), std::make_tuple (1, 1, 1));
    EXPECT_FALSE (dialog.buttons[Button::keyCalNext].enabled);
    EXPECT_TRUE (dialog.message.startsWith ("CALIBRATING ALL DOWN POSITIONS"));
    EXPECT_EQ (collector.outLines.back(), "Key Calibration: Updating all down positions...");

    // Down phase: 72 keys, then one reported twice, then the last.
    for (int i = 0; i < 72; ++i)
        calibration.keyDown[i] = 1;

    ASSERT_TRUE (fire (2));
    // Key 10 is already among the 72. If reports were counted instead of distinct keys, this one
    // would make 73 and end the phase with key 72 still missing.
    calibration.keyDown[10] = 1;
    ASSERT_TRUE (fire (2));
    EXPECT_EQ (procedure.getState(), State::DownPhase);

    calibration.keyDown[72] = 1;
    ASSERT_TRUE (fire (2));
    EXPECT_EQ (procedure.getState(), State::Complete);
    EXPECT_EQ (dialog.runningTimers.count (2), 0u);
    EXPECT_EQ (dialog.message,
               "KEYBOARD CALIBRATION COMPLETE!\n\n73/73 Keys have been calibrated.\n\nYou may now close this window.");
    EXPECT_FALSE (dialog.spinnerVisible);
    EXPECT_FALSE (dialog.buttons[Button::keyCalNext].visible);
    EXPECT_EQ (dialog.layout, Procedure::ButtonLayout::closeCentred);

    // Close puts the split back.
    collector.reports.clear();
    procedure.buttonClicked (Button::keyCalClose);
    EXPECT_TRUE (takeSent().empty());
    // The gain and split are not applied here as single settings; they travel together in the
    // return to normal play.
    EXPECT_TRUE (collector.reports.empty());
    EXPECT_EQ (dialog.normalPlay, (std::vector<std::string> { "now: gain 90, split 60" }));
}

TEST_F (KeyCalibrationProcedureTest, RestsMissingAfterFiftyPollsEndInResults)
{
    // Covers some, none and all but one of the rests; 70 found must give "70/73" and 3 failed.
    const std::pair<int, const char*> cases[] = { { 70, "70/73" }, { 0, "0/73" }, { 72, "72/73" } };

    for (auto [found, text] : cases)
    {
        // Each case needs its own dialog, data and switches, or found rests and tick counts would
        // carry over into the next one.
        FakeDialog d { collector };
        KeyCalibrationData data;
        KeyCalibrationSwitches s;
        Procedure p { d, d, { s, data, splitNote, 90 } };
        p.buttonClicked (Button::keyCalStart);

        for (int i = 0; i < found; ++i)
            data.restFound[i] = 1;

        // Examined at 50 ticks; the 51st ends the phase.
        for (int tick = 0; tick < 50; ++tick)
        {
            // At 100 ms a tick, the 51st comes about 5.1 seconds after the start. Checking the
            // timer on each pass catches a phase that gives up too early.
            p.timerCallback (1);
            ASSERT_EQ (d.runningTimers.count (1), 1u) << tick;
        }

        EXPECT_EQ (p.getState(), State::RestPhase);
        p.timerCallback (1);
        EXPECT_EQ (p.getState(), State::RestResults);
        EXPECT_EQ (p.getFailedRestCount(), 73 - found);
        EXPECT_EQ (d.message, juce::String ("KEYBOARD CALIBRATION RESULTS:\n\n") + text +
                                  " Rests found\n\nSee Keyboard for failed rests.");
        // All three switches must be off here without a close, as the calibration has ended by
        // itself.
        EXPECT_EQ (s.keyCalibrationActive.load() + s.keyCalibrationAux.load() + s.keyCalibrationNoteEcho.load(), 0);
        EXPECT_TRUE (d.spinnerVisible) << "the spinner stays";
        EXPECT_EQ (d.runningTimers.count (1), 0u);

        // Next does nothing now.
        d.sent.clear();
        p.buttonClicked (Button::keyCalNext);
        EXPECT_TRUE (d.sent.empty());
    }
}

TEST_F (KeyCalibrationProcedureTest, SingleNoteShowsTheFirstReportedKeyAndCanBeRepeated)
{
    procedure.buttonClicked (Button::keyCalStartSingle);

    // Single-note mode skips the rests: it goes straight to the down position command, after its
    // own parameter packet.
    EXPECT_EQ (takeSent(), (std::vector<Bytes> { singleNotePacket, downPositionFinds }));
    EXPECT_EQ (collector.outLines, (std::vector<std::string> { "Entering Diagnostic Mode: DOWN POSITION FINDS" }));
    EXPECT_EQ (procedure.getState(), State::SingleNote);
    EXPECT_EQ (switchesNow(), std::make_tuple (1, 0, 1));
    // These two flags make applyKeyReport keep the next key as the single result instead of
    // marking a rest as found.
    EXPECT_EQ (calibration.singleNoteMode, 1);
    EXPECT_EQ (calibration.singleNoteWaiting, 1);
    EXPECT_EQ (dialog.buttons[Button::keyCalClose].text, "Done");
    EXPECT_EQ (dialog.layout, Procedure::ButtonLayout::singleNote);
    EXPECT_EQ (dialog.buttons[Button::keyCalNext].text, "Calibrate\nAnother Note");
    EXPECT_FALSE (dialog.buttons[Button::keyCalNext].enabled);
    EXPECT_EQ (dialog.message, "Press a down a single note all the way\nuntil the key turns GREEN.\n\n");
    // Timer 3 polls for the result every 500 ms, more slowly than the rest phase.
    EXPECT_EQ (dialog.runningTimers[3], 500);

    ASSERT_TRUE (fire (3));
    EXPECT_EQ (dialog.runningTimers.count (3), 1u) << "keeps waiting";

    // The first key report after the request, as the packet decoder fills it.
    EXPECT_TRUE (applyKeyReport (calibration, 61, 12345));
    // The report only fills the shared data. The message, the button and the mode command follow
    // when this tick finds the result.
    ASSERT_TRUE (fire (3));
    // Note 61 is 5 * 12 + 1, the second semitone of its octave, hence C#. The octave number is 5 -
    // 2 = 3, so note 60 would be C3.
    EXPECT_EQ (dialog.message, "Press a down a single note all the way\nuntil the key turns GREEN.\n\n"
                               "The following note has been calibrated:\n\nC#3, with a value of 12345");
    EXPECT_TRUE (dialog.buttons[Button::keyCalNext].enabled);
    EXPECT_EQ (dialog.runningTimers.count (3), 0u);
    EXPECT_EQ (takeSent(), (std::vector<Bytes> { fixedMode }));
    EXPECT_EQ (collector.outLines.back(), "Entering Fixed Mode.");

    // Later reports are dropped until the next request.
    EXPECT_FALSE (applyKeyReport (calibration, 70, 1));
    EXPECT_EQ (calibration.singleNoteNote, 61);

    procedure.buttonClicked (Button::keyCalNext);
    // In this mode Next repeats the same request instead of moving on to another phase.
    EXPECT_EQ (takeSent(), (std::vector<Bytes> { singleNotePacket, downPositionFinds }));
    EXPECT_EQ (dialog.handedIn, keyboardCleared());
    // Both flags matter: a result still marked ready, or a request not marked as waiting, would
    // make applyKeyReport drop the next key.
    EXPECT_EQ (calibration.singleNoteReady, 0);
    EXPECT_EQ (calibration.singleNoteWaiting, 1);
    EXPECT_FALSE (dialog.buttons[Button::keyCalNext].enabled);

    // Done: the single-note mode ends and the split comes back.
    collector.reports.clear();
    procedure.buttonClicked (Button::keyCalClose);
    EXPECT_EQ (calibration.singleNoteMode, 0);
    EXPECT_EQ (dialog.normalPlay, (std::vector<std::string> { "now: gain 90, split 60" }));
    EXPECT_TRUE (dialog.closed);
}

// A gain of 200 is above 127 but fits the byte it is passed in, so it must come back neither
// limited nor cut to seven bits.
TEST_F (KeyCalibrationProcedureTest, TheReportedGainGoesBackAsItWasReported)
{
    FakeDialog d { collector };
    Procedure p { d, d, { switches, calibration, splitNote, 200 } };
    p.buttonClicked (Button::keyCalClose);
    EXPECT_EQ (d.normalPlay, (std::vector<std::string> { "now: gain 200" }));
}

// The instrument unplugged: in any phase polling stops, no button but
// "Close" acts, and closing sends nothing and moves no control, yet still
// switches the display off and releases the keys.
TEST_F (KeyCalibrationProcedureTest, AnUnpluggedInstrumentStopsEveryPhaseAndCloseSendsNothing)
{
    // Each entry brings a fresh procedure into one phase. The down phase captures the fixture
    // because findRests writes the calibration data that the procedure reads.
    const std::pair<const char*, std::function<void (Procedure&, FakeDialog&)>> phases[] = {
        { "before a start", [] (Procedure&, FakeDialog&) {} },
        { "rest phase", [] (Procedure& p, FakeDialog&) { p.buttonClicked (Button::keyCalStart); } },
        { "down phase",
          [this] (Procedure& p, FakeDialog&)
          {
              p.buttonClicked (Button::keyCalStart);
              findRests();
              // This tick has to see the found rests before Next is clicked, since it is what
              // unlocks the step to the down phase.
              p.timerCallback (1);
              p.buttonClicked (Button::keyCalNext);
          } },
        { "single note", [] (Procedure& p, FakeDialog&) { p.buttonClicked (Button::keyCalStartSingle); } },
    };

    for (const auto& [name, reach] : phases)
    {
        SCOPED_TRACE (name);
        ProtocolCollector c;
        FakeDialog d { c };
        // The dialog and collector are new for each phase, but the switches and calibration data
        // are the fixture's. What one close leaves behind is what the next phase starts with.
        Procedure p { d, d, { switches, calibration, splitNote, 90 } };
        reach (p, d);

        p.instrumentDisconnected();
        EXPECT_TRUE (p.isInstrumentGone());
        EXPECT_TRUE (d.runningTimers.empty());
        EXPECT_EQ (d.message, Procedure::disconnectedMessage);
        EXPECT_FALSE (d.spinnerVisible);
        EXPECT_FALSE (d.buttons[Button::keyCalNext].visible);
        EXPECT_FALSE (d.buttons[Button::keyCalStart].visible);
        // Single-note mode had renamed this button "Done"; unplugging must put the name back.
        EXPECT_EQ (d.buttons[Button::keyCalClose].text, "Close");

        // Reaching a phase has already sent packets, reported settings and perhaps released keys.
        // Clearing the records leaves only what happens after the unplugging.
        d.sent.clear();
        c.reports.clear();
        d.handedIn.clear();

        for (auto button : { Button::keyCalStart, Button::keyCalStartSingle, Button::keyCalNext })
            p.buttonClicked (button);

        // Called directly, because fire would refuse a stopped timer. A late tick must neither
        // start a timer again nor close the dialog.
        p.timerCallback (1);
        p.timerCallback (2);
        p.timerCallback (3);
        EXPECT_TRUE (d.runningTimers.empty());
        EXPECT_FALSE (d.closed);

        p.buttonClicked (Button::keyCalClose);
        EXPECT_TRUE (d.sent.empty());
        EXPECT_TRUE (c.reports.empty());
        // The split is owed only where a start had set it to 0, so the phase before a start gives
        // back the gain alone.
        EXPECT_EQ (d.normalPlay, (std::vector<std::string> { std::string (name) == "before a start"
                                                                 ? "when back: gain 90"
                                                                 : "when back: gain 90, split 60" }))
            << "owed to the instrument for when it is back";
        EXPECT_EQ (d.handedIn, keyboardCleared());
        EXPECT_EQ (switchesNow(), std::make_tuple (0, 0, 0));
        EXPECT_EQ (calibration.singleNoteMode, 0);
        EXPECT_EQ (d.endTimerStarts, 1);
        EXPECT_TRUE (d.closed);
    }
}

// A key pressed in an earlier run, or before a phase began, is no key of
// the phase: the down phase completes only once every key was pressed in it.
TEST_F (KeyCalibrationProcedureTest, KeysPressedBeforeAPhaseDoNotCountInIt)
{
    // Takes an index from 0 to 72, not a note number; -1 leaves no key out.
    auto setAllBut = [&] (int except)
    {
        for (int i = 0; i < KeyCalibrationData::noteCount; ++i)
            calibration.keyDown[i] = i == except ? 0 : 1;
    };

    setAllBut (-1); // an earlier run left every flag set
    procedure.buttonClicked (Button::keyCalStart);
    findRests();
    ASSERT_TRUE (fire (1));

    setAllBut (-1); // pressed during the rest phase
    procedure.buttonClicked (Button::keyCalNext);
    ASSERT_EQ (procedure.getState(), State::DownPhase);
    // Every flag was set before Next, so this tick would complete the phase if starting it had not
    // discarded them.
    ASSERT_TRUE (fire (2));
    EXPECT_EQ (procedure.getState(), State::DownPhase) << "no key was pressed in the down phase yet";

    // Gives 72 of 73 keys, one short of completion, with the gap in the middle of the keyboard.
    setAllBut (40);
    ASSERT_TRUE (fire (2));
    EXPECT_EQ (procedure.getState(), State::DownPhase);
    calibration.keyDown[40] = 1;
    ASSERT_TRUE (fire (2));
    EXPECT_EQ (procedure.getState(), State::Complete);
}

// Unplugged and plugged in again while the dialog is open: the calibration
// stays stopped, the dialog says so, and "Close" returns the instrument to
// normal play with the gain and the split the player had.
TEST_F (KeyCalibrationProcedureTest, AnInstrumentBackAgainIsReturnedToNormalPlayByClose)
{
    procedure.buttonClicked (Button::keyCalStart);
    procedure.instrumentDisconnected();
    procedure.instrumentReconnected();

    EXPECT_FALSE (procedure.isInstrumentGone());
    EXPECT_EQ (dialog.message, Procedure::reconnectedMessage);
    EXPECT_EQ (collector.outLines.back(), "Key Calibration: instrument reconnected.");

    // The result is dropped on purpose: it empties the record of the start packets before the
    // check below.
    takeSent();
    procedure.buttonClicked (Button::keyCalNext);
    procedure.timerCallback (1);
    EXPECT_TRUE (takeSent().empty()) << "the calibration stays stopped";
    EXPECT_FALSE (dialog.closed);

    procedure.buttonClicked (Button::keyCalClose);
    // The instrument is present again, so the return happens "now" and not "when back". The split
    // is included because Start had switched it off.
    EXPECT_EQ (dialog.normalPlay, (std::vector<std::string> { "now: gain 90, split 60" }));
    EXPECT_EQ (switchesNow(), std::make_tuple (0, 0, 0));
    EXPECT_TRUE (dialog.closed);
}

// The session tells the procedure of every presence change it sees, also
// of one it told before: the procedure says each change once, and a
// "reconnected" without an unplug before it leaves a running calibration
// running.
TEST_F (KeyCalibrationProcedureTest, EachUnplugAndReturnIsSaidOnce)
{
    procedure.buttonClicked (Button::keyCalStart);
    // Start writes log lines of its own, which would hide whether the calls below add one.
    collector.outLines.clear();

    procedure.instrumentReconnected();
    EXPECT_FALSE (procedure.isInstrumentGone());
    EXPECT_TRUE (collector.outLines.empty());
    EXPECT_NE (dialog.message, Procedure::reconnectedMessage);
    EXPECT_EQ (dialog.runningTimers.count (Procedure::restTimer), 1u) << "the rest phase still polls";

    procedure.instrumentDisconnected();
    // The repeated call must add no second line, and the same holds for the repeated return below.
    procedure.instrumentDisconnected();
    EXPECT_EQ (collector.outLines, (std::vector<std::string> { "Key Calibration stopped: instrument disconnected." }));

    procedure.instrumentReconnected();
    procedure.instrumentReconnected();
    EXPECT_EQ (collector.outLines, (std::vector<std::string> { "Key Calibration stopped: instrument disconnected.",
                                                               "Key Calibration: instrument reconnected." }));
    EXPECT_EQ (dialog.message, Procedure::reconnectedMessage);
}
