/*
 * Runs the tool against the virtual instrument or fake ports and checks how it picks, loses and
 * reopens ports, what it writes to its logs and trace file, and how its windows and menu react. A
 * test acts on a control or on the ports, then pumps the message loop until the effect shows,
 * since clicks, log lines and replies arrive asynchronously. Results are read from the recorded
 * messages, the log texts and the components. Start times are taken before the action, so the time
 * stamps of recorded messages can be measured from them.
 */
#include "PanelTestSupport.h"

#include "app/PlugToggleKey.h"
#include "protocol/MessageCatalogue.h"

#include <thread>

namespace
{
// The whole frame from F0 to F7, because recorded messages are compared with it byte for byte.
const auto boardSizeQueryBytes = bytesOf ({ 0xF0, 0x09, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 });

// Equality over the full length keeps other frames with the same beginning out: the reply F0 09 00
// 1F 01 49 ... shares four bytes with the query and is not counted.
bool isBoardSizeQuery (const SentMessage& m)
{
    return m.bytes == boardSizeQueryBytes;
}

// Unlike SettledTool, this fixture does not wait for start-up to end, so a test can watch the
// first messages go out. A test that needs the instrument to be present has to pump for that
// itself.
struct VirtualInstrumentTool : ::testing::Test
{
    VirtualMidiBackend instrument;
    RecordingPorts ports { instrument };
    // Members are initialised in the order they are declared, so this is read before the tool is
    // built, and a delay measured from it includes the building.
    double startedMs = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (ports);

    // Ends the tool while the ports and the instrument it was built on still exist.
    void TearDown() override { tool = nullptr; }
};
} // namespace

TEST_F (VirtualInstrumentTool, FindsTheInstrumentAndAsksForTheBoardSizeAfterTheInputOpens)
{
    auto& content = tool->content();
    EXPECT_TRUE (content.getSession().isInputFound());
    EXPECT_TRUE (content.getSession().isOutputFound());
    EXPECT_EQ (content.controls.midiOutputBox.getText(), VirtualMidiBackend::portName);
    EXPECT_TRUE (content.getMenuButton (1).isEnabled());

    // Has to be an ASSERT: front() on an empty list is undefined.
    ASSERT_TRUE (pumpUntil ([&] { return ! ports.sent.empty(); }));
    EXPECT_TRUE (isBoardSizeQuery (ports.sent.front()));
    // Bounded on both sides: a query sent at once, say after 5 ms, fails the first check, and one
    // that comes after 700 ms fails the second.
    const auto delay = ports.sent.front().timeMs - startedMs;
    EXPECT_GE (delay, 90.0);
    EXPECT_LE (delay, 600.0);

    EXPECT_EQ (content.controls.midiInputBox.getText(), VirtualMidiBackend::portName);
    EXPECT_EQ (content.getSession().getSelectedInputName(), VirtualMidiBackend::portName);

    // The instrument's answer travels through the MIDI thread, the queue and the parser.
    ASSERT_TRUE (pumpUntil ([&] { return content.getSession().model().info().boardVariant == 1; }));
    // Without a kept answer value_or supplies four zeros, so the check fails with 0 against 73
    // instead of reading an empty optional. 73 is 0x49, the byte that the trace test further down
    // expects in the reply.
    EXPECT_EQ (content.getSession().model().info().boardKeyCounts.value_or (std::array<uint8_t, 4> {})[0], 73);
    EXPECT_TRUE (pumpUntil ([&] { return tool->inLog().contains ("73 Notes: 1 Board sized:73"); }));
    // Compares the start of the log, so the query's line must also be the first one written there.
    EXPECT_TRUE (tool->outLog().startsWith ("Get Board Size\n"));
}

TEST_F (VirtualInstrumentTool, UnpluggingSwitchesToControlsAndPluggingInQueriesAgain)
{
    auto& content = tool->content();
    ASSERT_TRUE (pumpUntil ([&] { return content.getSession().isInstrumentPresent(); }, 2500));

    // SETUP is opened first so that the unplugging has something to close; with CONTROLS showing
    // from the start, the visibility checks below would hold without any switch.
    content.getMenuButton (1).triggerClick();
    pumpMessages (50);
    ASSERT_TRUE (content.setup.isVisible());

    const auto unpluggedMs = juce::Time::getMillisecondCounterHiRes();
    instrument.setPluggedIn (false);
    // The wait is longer than the limit checked next, so a reaction after 1700 ms is reported with
    // its time and not just as a wait that ran out.
    ASSERT_TRUE (pumpUntil ([&] { return ! content.controls.midiChannelBox.isEnabled(); }, 2000));
    EXPECT_LE (juce::Time::getMillisecondCounterHiRes() - unpluggedMs, 1500.0);
    EXPECT_TRUE (content.controls.isVisible());
    EXPECT_FALSE (content.setup.isVisible());
    EXPECT_TRUE (content.getMenuButton (0).getToggleState());
    EXPECT_FALSE (content.getMenuButton (1).isEnabled());
    EXPECT_TRUE (pumpUntil ([&] { return tool->inLog().contains ("ERROR: SET MIDI INPUT FAILED"); }));
    EXPECT_TRUE (tool->outLog().contains ("Attach valid USB MIDI Device."));

    // Read before the instrument comes back, so sentSince leaves out the queries of start-up and
    // returns just what plugging in has caused.
    const auto pluggedMs = juce::Time::getMillisecondCounterHiRes();
    instrument.setPluggedIn (true);
    ASSERT_TRUE (pumpUntil ([&] { return content.controls.midiChannelBox.isEnabled(); }, 1500));
    // One board-size query and the ten setting queries of queryParameters make 11. The count is a
    // minimum, and a message of another kind counts towards it too, which is why the board-size
    // query is looked for by its bytes.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto since = ports.sentSince (pluggedMs);
            return std::any_of (since.begin(), since.end(), isBoardSizeQuery) && since.size() >= 11;
        },
        2500));

    // Fetched again because the list inside the lambda is gone once the wait ends.
    const auto since = ports.sentSince (pluggedMs);
    const auto velocityQuery = legacyQuery (LEG_VELOCITY);
    // The message carries its length beside its buffer, so just the first size bytes are compared.
    // Finding the velocity query shows that the settings are asked for again, not the board size
    // alone.
    EXPECT_TRUE (std::any_of (since.begin(), since.end(),
                              [&] (const SentMessage& m) {
                                  return m.bytes == std::vector<uint8_t> (velocityQuery.bytes,
                                                                          velocityQuery.bytes + velocityQuery.size);
                              }));
    EXPECT_TRUE (content.getSession().isInputFound());
    EXPECT_TRUE (content.getMenuButton (1).isEnabled());
}

TEST (PortHandling, WithoutAnInstrumentPortNothingOpensAndSetupIsDisabled)
{
    // These ports exist and could be opened, but their name is not recognised as the instrument's,
    // so the session must leave them closed.
    FakePorts ports;
    ports.inputs.add ({ "Some Synth", "synth-in" });
    ports.outputs.add ({ "Some Synth", "synth-out" });
    RunningTool tool (ports);
    auto& content = tool.content();

    EXPECT_FALSE (content.getSession().isInputFound());
    EXPECT_FALSE (content.getSession().isOutputFound());
    EXPECT_FALSE (content.getSession().isOutputOpen());
    EXPECT_FALSE (content.getMenuButton (1).isEnabled());
    EXPECT_FALSE (content.controls.velocitySensitivitySlider.isEnabled());
    // The box lists ports whether or not they are recognised, so the user can still choose one by
    // hand.
    EXPECT_EQ (content.controls.midiInputBox.getNumItems(), 1);
    EXPECT_EQ (content.controls.midiInputBox.getItemText (0), "Some Synth");
    EXPECT_TRUE (pumpUntil ([&] { return tool.outLog().contains ("Attach valid USB MIDI Device."); }));
}

TEST (PortHandling, AnOutputThatCannotBeOpenedIsReported)
{
    FakePorts ports;
    // The two names differ, yet both are recognised as the instrument's: input and output are
    // looked up separately and need not share a name.
    ports.inputs.add ({ "MIDI 1 Vardel", "vardel-in" });
    ports.outputs.add ({ "Quillon", "quillon-out" });
    // The failing lists hold identifiers, not names.
    ports.failingOutputs.add ("quillon-out");
    RunningTool tool (ports);
    auto& content = tool.content();

    EXPECT_TRUE (content.getSession().isOutputFound()); // found by name, even though it failed to open
    EXPECT_FALSE (content.getSession().isOutputOpen());
    EXPECT_TRUE (pumpUntil ([&] { return tool.inLog().contains ("SET MIDI OUTPUT FAILED"); }));

    // The input opens; with no output the board-size query is not logged.
    ASSERT_TRUE (pumpUntil ([&] { return ports.isMidiInputDeviceEnabled ("vardel-in"); }));
    pumpMessages (50);
    EXPECT_FALSE (tool.outLog().contains ("Get Board Size"));
}

TEST (PortHandling, AnInputThatCannotBeEnabledIsReported)
{
    FakePorts ports;
    ports.inputs.add ({ "Other", "other-in" });
    ports.inputs.add ({ "Vardel A", "a-in" });
    ports.inputs.add ({ "Vardel B", "b-in" });
    ports.outputs.add ({ "Vardel A", "a-out" });
    // Two inputs match and just the first one fails. The identifier stays a-in although b-in could
    // be opened, so a failure does not make the session move on to the next match.
    ports.failingInputs.add ("a-in");
    RunningTool tool (ports);

    // Only the first matching input is chosen; all are listed.
    EXPECT_EQ (tool.content().getSession().getOpenInputIdentifier(), "a-in");
    EXPECT_EQ (tool.content().controls.midiInputBox.getNumItems(), 3);
    EXPECT_TRUE (pumpUntil ([&] { return tool.inLog().contains ("ERROR: SET MIDI INPUT FAILED"); }));
    // The query follows an input that opened, so with the input failing it must not show in the
    // log.
    EXPECT_FALSE (tool.outLog().contains ("Get Board Size"));
}

TEST_F (VirtualInstrumentTool, WindowMenuAndKeyboardToggle)
{
    auto& content = tool->content();
    auto& window = *tool->window;

    EXPECT_EQ (window.getName(), "Quillon MIDI Control System");
    EXPECT_EQ (window.getHeight(), 423);
    EXPECT_EQ (content.getWidth(), 1140);
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (content.controls.isVisible());
    EXPECT_FALSE (content.setup.isVisible());

    // CONTROLS pressed while on stays on.
    content.getMenuButton (0).triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (content.getMenuButton (0).getToggleState());
    EXPECT_TRUE (content.controls.isVisible());

    // Hiding the keyboard takes 100 pixels off the window, 423 to 323, and the second press has to
    // give exactly those back.
    content.getMenuButton (3).triggerClick();
    pumpMessages (30);
    EXPECT_EQ (window.getHeight(), 323);
    EXPECT_FALSE (content.keyboardComponent.isVisible());
    EXPECT_FALSE (content.keySplitIndicator.isVisible());
    EXPECT_EQ (content.keyboardVisible, 0);

    content.getMenuButton (3).triggerClick();
    pumpMessages (30);
    EXPECT_EQ (window.getHeight(), 423);
    EXPECT_TRUE (content.keyboardComponent.isVisible());
    EXPECT_TRUE (content.keySplitIndicator.isVisible());
    EXPECT_FALSE (content.keySplitIndicator.isEnabled());

    // The monitor window exists before it is first shown, and MONITOR merely toggles its
    // visibility, so this pointer serves for both presses.
    auto* monitorWindow = content.getMonitorWindow();
    ASSERT_NE (monitorWindow, nullptr);
    EXPECT_FALSE (monitorWindow->isVisible());
    content.getMenuButton (2).triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (monitorWindow->isVisible());
    // The window's place is derived from the main window: 68 pixels in from its left edge and 25
    // below its bottom, so it depends on the current height.
    EXPECT_EQ (monitorWindow->getX(), window.getX() + 68);
    EXPECT_EQ (monitorWindow->getY(), window.getBottom() + 25);
    content.getMenuButton (2).triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (monitorWindow->isVisible());
}

TEST (ActivityLogs, StartUpBannerAndLogRules)
{
    FakePorts quietPorts; // no instrument: nothing else writes to the logs
    auto tool = std::make_unique<RunningTool> (quietPorts);
    auto& content = tool->content();
    // The version is the last line of the banner, so once it is there the build date above it can
    // be checked without another wait.
    ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().contains ("Version: 1.3.0-14"); }));
    EXPECT_TRUE (tool->inLog().contains ("configurator build date: 4 - 17 - 2025\nVersion: 1.3.0-14\n"));

    // Lines from another thread arrive in the order they were posted.
    std::thread poster (
        [&content]
        {
            for (int i = 0; i < 300; ++i)
                content.postOutActivityLine ("line " + juce::String (i));
        });
    // The message thread is blocked here and pumps nothing, so posting from another thread must
    // not wait for it; otherwise this join would never return.
    poster.join();
    ASSERT_TRUE (pumpUntil ([&] { return tool->outLog().contains ("line 299"); }));
    const auto lines = juce::StringArray::fromLines (tool->outLog());
    // Goes up by one for each matching line, so a lost, doubled or swapped line breaks the
    // comparison from there on. The final check for 300 catches an end that is missing, and a loop
    // that found no lines at all.
    int expected = 0;

    for (const auto& line : lines)
        if (line.startsWith ("line "))
            EXPECT_EQ (line, "line " + juce::String (expected++));

    EXPECT_EQ (expected, 300);

    // More than 2000 characters in the IN log: the next line replaces them.
    tool->monitor().inLog.setText (juce::String::repeatedString ("x", 2001));
    content.postInActivityLine ("fresh");
    // The result is not asserted: if the wait runs out, the comparison below fails and prints the
    // text that is really in the log.
    pumpUntil ([&] { return tool->inLog() != juce::String::repeatedString ("x", 2001); }, 500);
    EXPECT_EQ (tool->inLog(), "fresh\n");

    // Progress dots stay on one line; the next text ends that line. (After
    // an insertion that emptied the log, the next waits a few frames.)
    content.postInActivityLine (".");
    content.postInActivityLine (".");
    content.postInActivityLine ("done");
    // Ends at the first change of the text, so the exact comparison after it relies on the three
    // lines going in together. The log is short here, so "fresh" is kept, and the two dots and
    // "done" share one line.
    pumpUntil ([&] { return tool->inLog() != "fresh\n"; }, 500);
    EXPECT_EQ (tool->inLog(), "fresh\n..done\n");
}

// Lines posted on the message thread go into the IN log together, in one
// insertion; the text must be what one insertion per line leaves, clears of
// the full log and runs of progress dots included.
TEST (ActivityLogs, LinesPostedTogetherLeaveTheTextOfOneInsertionEach)
{
    FakePorts quietPorts;
    auto tool = std::make_unique<RunningTool> (quietPorts);
    auto& content = tool->content();
    ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().contains ("Version: 1.3.0-14"); }));

    juce::StringArray lines;

    // Mixes three kinds of line: a dot at 5, 42, 79 and so on, a summary at 0, 101, 202 up to 606,
    // and a numbered line elsewhere. The summary starts with a dot too, so the log's rule adds no
    // line end to it and it brings its own. 699 falls on a numbered line, which lets the test use
    // it as the end mark.
    for (int i = 0; i < 700; ++i)
        lines.add (i % 37 == 5 ? "." : i % 101 == 0 ? "... 12 messages not shown\r\n" : "line " + juce::String (i));

    // The reference: the log's rule applied line by line to the IN log itself.
    auto& log = tool->monitor().inLog;
    // Starting 100 characters below the limit puts the first clear about a dozen lines into the
    // batch, so the posted lines must be split around it correctly.
    const auto start = juce::String::repeatedString ("x", 1900);
    log.setText (start);

    for (const auto& line : lines)
    {
        // The length is tested before the insertion, not after it, so the line that crosses 2000
        // stays until the next one arrives.
        if (log.getTotalNumChars() > 2000)
            log.clear();

        // Text goes in at the caret, and setText or a clear need not leave the caret at the end.
        log.moveCaretToEnd();
        // The editor gives the line end back as a single \n, which is why the texts read from the
        // log are compared with \n.
        log.insertTextAtCaret (line.startsWith (".") ? line : line + "\r\n");
    }

    const auto reference = log.getText();
    EXPECT_TRUE (reference.endsWith ("line 699\n"));
    // Follows from the order above: a line is added to at most 2000 characters, and the longest
    // one here has fewer than 30, so the log ends well under 2100.
    EXPECT_LE (reference.length(), 2100);

    // The same starting text again, since a different length would move the clears to other lines
    // and the two results could not be equal.
    tool->monitor().inLog.setText (start);

    // Nothing is pumped inside this loop, so the 700 lines are waiting together when the pump
    // below starts.
    for (const auto& line : lines)
        content.postInActivityLine (line);

    ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().contains ("line 699"); }));
    EXPECT_EQ (tool->inLog(), reference);
}

TEST (MidiTraceFile, RecordsEveryMessageBothWays)
{
    const auto file = juce::File::createTempFile (".trace");
    // Declared outside the block below because the tool holds a pointer to it and must be gone
    // first.
    MidiTrace trace;
    ASSERT_TRUE (trace.open (file));

    {
        VirtualMidiBackend instrument;
        // Ends with this block, so the tool adds nothing more to the trace by the time the file is
        // read.
        RunningTool tool (instrument, &trace);
        ASSERT_TRUE (pumpUntil ([&] { return tool.content().getSession().model().info().boardVariant == 1; }));
    }

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());
    file.deleteFile();

    ASSERT_GE (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("OUT "));
    EXPECT_TRUE (lines[0].endsWith (" F0 09 00 1F 00 00 00 00 00 00 F7"));
    // Cuts the time out of the line: "OUT 103.4 F0 09 ..." gives "103.4", which holds digits and a
    // point with one digit after it.
    const auto stamp = lines[0].fromFirstOccurrenceOf ("OUT ", false, false).upToFirstOccurrenceOf (" ", false, false);
    EXPECT_TRUE (stamp.containsOnly ("0123456789.") && stamp.fromLastOccurrenceOf (".", false, false).length() == 1)
        << stamp;
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("IN ")) << "the reply is traced too";
    EXPECT_TRUE (lines.joinIntoString ("\n").contains (" F0 09 00 1F 01 49 00 00 00 01 F7"));

    // 103.44 is shown as 103.4, one decimal, and the bytes follow as two-digit hex separated by
    // spaces.
    EXPECT_EQ (MidiTrace::formatLine ("OUT", 103.44, boardSizeQueryBytes.data(), (int) boardSizeQueryBytes.size()),
               "OUT 103.4 F0 09 00 1F 00 00 00 00 00 00 F7");

    // A missing parent folder must come back as false from open.
    MidiTrace unwritable;
    EXPECT_FALSE (unwritable.open (juce::File ("/nonexistent-folder/trace.txt")));
}

TEST (DemoMode, CtrlShiftUUnplugsAndPlugsInTheVirtualInstrument)
{
    VirtualMidiBackend instrument;
    PlugToggleKey toggle (instrument);
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    // Without Shift the key is not taken: false lets it travel on to other listeners, and the
    // instrument stays plugged in.
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress ('u', juce::ModifierKeys::ctrlModifier, 0), nullptr));
    EXPECT_TRUE (instrument.isPluggedIn());

    // Both letter cases are tried, here 'U' and below 'u', because Shift may or may not turn the
    // key code into a capital.
    EXPECT_TRUE (toggle.keyPressed (juce::KeyPress ('U', ctrlShift, 0), nullptr));
    EXPECT_FALSE (instrument.isPluggedIn());
    EXPECT_TRUE (instrument.getAvailableInputs().isEmpty());

    EXPECT_TRUE (toggle.keyPressed (juce::KeyPress ('u', ctrlShift, 0), nullptr));
    EXPECT_TRUE (instrument.isPluggedIn());
    EXPECT_EQ (instrument.getAvailableInputs()[0].name, VirtualMidiBackend::portName);
}

TEST (DemoMode, CtrlShiftPSwitchesTheVirtualInstrumentOffAndOnAgain)
{
    VirtualMidiBackend instrument;
    PlugToggleKey keys (instrument);
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    EXPECT_FALSE (keys.keyPressed (juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 0), nullptr));
    EXPECT_TRUE (instrument.isPluggedIn());

    // Read before the key press, so the off time measured from it cannot come out too short. The
    // loop below sleeps and does not pump, so the instrument has to return without help from the
    // message loop, and it gives up after 10 seconds.
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('P', ctrlShift, 0), nullptr));
    EXPECT_FALSE (instrument.isPluggedIn());
    EXPECT_TRUE (instrument.getAvailableInputs().isEmpty());

    // Back by itself.
    while (! instrument.isPluggedIn() && juce::Time::getMillisecondCounterHiRes() < pressed + 10000.0)
        juce::Thread::sleep (20);

    EXPECT_TRUE (instrument.isPluggedIn());
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - pressed, VirtualMidiBackend::defaultPowerCycleOffMs);
    EXPECT_EQ (instrument.getAvailableInputs()[0].name, VirtualMidiBackend::portName);
}

TEST (DemoMode, LaunchOptions)
{
    const auto none = LaunchOptions::parse ({});
    EXPECT_FALSE (none.virtualInstrument);
    EXPECT_TRUE (none.midiTracePath.isEmpty());

    const auto both = LaunchOptions::parse ({ "--midi-trace", "out.txt", "--virtual-instrument" });
    EXPECT_TRUE (both.virtualInstrument);
    EXPECT_EQ (both.midiTracePath, "out.txt");

    // An option that takes a value but stands last has none to take, and the path stays empty.
    EXPECT_TRUE (LaunchOptions::parse ({ "--midi-trace" }).midiTracePath.isEmpty());

    EXPECT_EQ (LaunchOptions::parse ({ "--virtual-instrument", "--virtual-fault", "pause-stream" }).virtualFault,
               "pause-stream");
    EXPECT_TRUE (LaunchOptions::parse ({ "--virtual-fault", "pause-stream" }).virtualFault.isEmpty())
        << "not without the virtual instrument";
}

namespace
{
/** The virtual instrument's ports with a port that has no name listed ahead
    of them, input and output, as some systems list one. */
class UnnamedPortAhead : public RecordingPorts
{
public:
    using RecordingPorts::RecordingPorts;

    static constexpr const char* unnamedInput = "unnamed-in";
    static constexpr const char* unnamedOutput = "unnamed-out";

    // The list becomes unnamed, instrument, Other Synth. With ids counted from 1 by place, the
    // instrument is item 2 and Other Synth item 3, although the box shows two items. Numbering by
    // what is shown would give 1 and 2 and pick the wrong port.
    juce::Array<MidiPortInfo> getAvailableInputs() override
    {
        auto list = RecordingPorts::getAvailableInputs();
        list.insert (0, { {}, unnamedInput });
        list.add ({ "Other Synth", "other-in" });
        return list;
    }

    // Here the instrument is second as well, so its output is item 2.
    juce::Array<MidiPortInfo> getAvailableOutputs() override
    {
        auto list = RecordingPorts::getAvailableOutputs();
        list.insert (0, { {}, unnamedOutput });
        return list;
    }
};

int boardSizeQueriesIn (const std::vector<SentMessage>& sent)
{
    return (int) std::count_if (sent.begin(), sent.end(), isBoardSizeQuery);
}
} // namespace

// Item ids are the ports' places in the list: an unnamed port is not listed,
// and the port that opens, and shows, is the one the item stands for.
TEST (PortHandling, AnUnnamedPortAheadOfTheInstrumentChangesNothing)
{
    VirtualMidiBackend instrument;
    UnnamedPortAhead ports (instrument);
    RunningTool tool (ports);
    auto& content = tool.content();
    auto& controls = content.controls;

    ASSERT_TRUE (pumpUntil ([&] { return content.getSession().model().info().boardVariant == 1; }));
    pumpMessages (50);
    EXPECT_EQ (content.getSession().getOpenInputIdentifier(), VirtualMidiBackend::inputIdentifier);
    EXPECT_TRUE (instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier));
    // Three inputs are reported and two are listed, as the unnamed one is skipped.
    EXPECT_EQ (controls.midiInputBox.getNumItems(), 2);
    EXPECT_EQ (controls.midiInputBox.getText(), VirtualMidiBackend::portName);
    EXPECT_EQ (controls.midiOutputBox.getText(), VirtualMidiBackend::portName);
    EXPECT_EQ (content.getSession().getSelectedInputName(), VirtualMidiBackend::portName);
    saveSnapshot (controls, "controls-unnamed-port-ahead");

    // The user picks the other port, then the instrument again.
    controls.midiInputBox.setSelectedId (3, juce::sendNotificationSync);
    // Item 3 is Other Synth, which cannot be enabled. The session reports that but keeps it as the
    // chosen input, and the box goes on showing it.
    ASSERT_TRUE (pumpUntil ([&] { return tool.inLog().contains ("ERROR: SET MIDI INPUT FAILED"); }));
    EXPECT_EQ (content.getSession().getOpenInputIdentifier(), "other-in");
    EXPECT_EQ (controls.midiInputBox.getText(), "Other Synth");

    // Start-up has already sent such a query, so the reopening is recognised by the count going
    // up.
    const auto queriesBefore = boardSizeQueriesIn (ports.sent);
    controls.midiInputBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return boardSizeQueriesIn (ports.sent) > queriesBefore; }));
    EXPECT_EQ (content.getSession().getOpenInputIdentifier(), VirtualMidiBackend::inputIdentifier);
    EXPECT_EQ (controls.midiInputBox.getText(), VirtualMidiBackend::portName);

    controls.midiOutputBox.setSelectedId (2, juce::sendNotificationSync); // reopens the same output
    EXPECT_TRUE (content.getSession().isOutputOpen());
    EXPECT_EQ (controls.midiOutputBox.getText(), VirtualMidiBackend::portName);
}

// The framework's box tells nothing when the selected item is picked again;
// the input selector reopens the input then, and the board size is asked
// again 100 ms later.
TEST_F (VirtualInstrumentTool, PickingTheOpenInputAgainReopensIt)
{
    auto& content = tool->content();
    auto& box = content.controls.midiInputBox;
    ASSERT_TRUE (pumpUntil (
        [&] { return content.getSession().isInstrumentPresent() && ! content.getSession().isRefreshPending(); }, 4000));
    // Lets late messages of start-up go out first, because exactly one board-size query is
    // expected after the pick.
    pumpMessages (300);
    ASSERT_EQ (box.getText(), VirtualMidiBackend::portName);

    auto& modal = *juce::ModalComponentManager::getInstance();
    // With no other modal component open, the one at index 0 after showPopup must be the
    // selector's menu.
    ASSERT_EQ (modal.getNumModalComponents(), 0);
    box.showPopup();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* menu = modal.getModalComponent (0);
    pumpMessages (50);
    saveSnapshot (*menu, "input-selector-popup");

    const auto pickedMs = juce::Time::getMillisecondCounterHiRes();
    menu->exitModalState (box.getSelectedId()); // as a click on the ticked item ends the menu
    // Reopening closes the input first, and that gap is the sign looked for. The limit of 80 ms is
    // below the 90 ms checked further down, so the gap has to come before the new query.
    ASSERT_TRUE (
        pumpUntil ([&] { return ! instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier); }, 80));
    ASSERT_TRUE (pumpUntil ([&] { return boardSizeQueriesIn (ports.sentSince (pickedMs)) == 1; }));

    const auto since = ports.sentSince (pickedMs);
    const auto query = std::find_if (since.begin(), since.end(), isBoardSizeQuery);
    // Guards the dereferences below, since find_if returns end() when there is no match.
    ASSERT_NE (query, since.end());
    EXPECT_GE (query->timeMs - pickedMs, 90.0);
    EXPECT_LE (query->timeMs - pickedMs, 600.0);
    EXPECT_TRUE (instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier));
    EXPECT_EQ (box.getText(), VirtualMidiBackend::portName);
    ASSERT_TRUE (pumpUntil ([&] { return tool->outLog().endsWith ("Get Board Size\n"); }));

    // Closing the menu without a pick reopens nothing.
    box.showPopup();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    const auto dismissedMs = juce::Time::getMillisecondCounterHiRes();
    // Result 0 means that the menu closed without a choice; item ids are never 0. The 300 ms that
    // follow are longer than the query's delay of 100 ms, so an unwanted reopening would show up.
    modal.getModalComponent (0)->exitModalState (0);
    pumpMessages (300);
    EXPECT_EQ (boardSizeQueriesIn (ports.sentSince (dismissedMs)), 0);
    EXPECT_TRUE (instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier));
}

// Replies lay the main window out again; the monitor window the user moved
// stays where it was put, and goes under the main window only when it is
// shown and when the keyboard changes the main window's height.
TEST_F (VirtualInstrumentTool, AMovedMonitorWindowStaysPutAcrossReplies)
{
    auto& content = tool->content();
    auto& window = *tool->window;
    auto* monitorWindow = content.getMonitorWindow();
    ASSERT_TRUE (pumpUntil (
        [&] { return content.getSession().isInstrumentPresent() && ! content.getSession().isRefreshPending(); }, 4000));

    // A lambda and not a stored point, because the bottom edge moves by 100 pixels when the
    // keyboard is hidden or shown.
    const auto underTheMainWindow = [&] { return juce::Point<int> (window.getX() + 68, window.getBottom() + 25); };

    content.getMenuButton (2).triggerClick();
    pumpMessages (30);
    ASSERT_TRUE (monitorWindow->isVisible());
    EXPECT_EQ (monitorWindow->getPosition(), underTheMainWindow());

    // Moved in both directions, so a jump back under the main window would show in either
    // coordinate.
    const juce::Point<int> movedTo (monitorWindow->getX() + 150, monitorWindow->getY() + 40);
    monitorWindow->setTopLeftPosition (movedTo); // as the user drags it

    // A legacy reply, and a port refresh.
    const auto repliesBefore = tool->inLog().length();
    // createSysExMessage adds F0 and F7 itself, so the eight bytes are given without them.
    ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage::createSysExMessage (
        bytesOf ({ 0x09, 0x00, 0x2E, 0x01, 0x00, 0x00, 0x00, 0x00 }).data(), 8)));
    // Looks just at the text added after repliesBefore, as start-up may already have logged a
    // channel line.
    ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().substring (repliesBefore).contains ("Midi Channel: 01"); }));
    content.controls.refreshPortsButton.triggerClick();
    pumpMessages (300);
    EXPECT_EQ (monitorWindow->getPosition(), movedTo);

    // The keyboard: hidden, then shown again.
    for (const int height : { 323, 423 })
    {
        // Moved away again in each round; otherwise the place left by the round before could pass
        // for a new placement.
        monitorWindow->setTopLeftPosition (movedTo);
        content.getMenuButton (3).triggerClick();
        pumpMessages (30);
        ASSERT_EQ (window.getHeight(), height);
        EXPECT_EQ (monitorWindow->getPosition(), underTheMainWindow()) << height;
    }

    // Hidden and shown again with MONITOR: under the main window.
    monitorWindow->setTopLeftPosition (movedTo);
    // triggerClick acts asynchronously, so both presses are carried out in the pump below, first
    // the hiding and then the showing.
    content.getMenuButton (2).triggerClick();
    content.getMenuButton (2).triggerClick();
    pumpMessages (30);
    ASSERT_TRUE (monitorWindow->isVisible());
    EXPECT_EQ (monitorWindow->getPosition(), underTheMainWindow());
}
