/*
 * Changes the panel's sliders, boxes and buttons and compares what follows with fixed bytes, log
 * lines and session values. A typical test sets a widget with a synchronous notification inside
 * recordAction, whose record holds the messages sent and the lines logged, then compares hex
 * strings. The instrument answers what it is sent, so waitForQuiet comes before the next change;
 * without it an answer could land in the next record. Sent messages pile up in ports.sent during a
 * test, so counts are taken relative to a size noted beforehand.
 */
#include "PanelTestSupport.h"

#include "panels/KeySplitPositions.h"
#include "protocol/MessageCatalogue.h"

namespace
{
using Lines = std::vector<std::string>;

/** The first lines of record are exactly expected: what the instrument's
    replies cause afterwards may follow them. */
void expectLinesStartWith (const ActionRecord& record, const Lines& expected)
{
    // The size check must come first: it keeps lines.begin() + expected.size() inside the vector.
    // ASSERT_GE returns from this helper only, so the calling test goes on after a failure here.
    const auto lines = linesOf (record.outLines);
    ASSERT_GE (lines.size(), expected.size()) << juce::String (record.outLines.joinIntoString ("|"));
    EXPECT_EQ (Lines (lines.begin(), lines.begin() + (long) expected.size()), expected);
}

// Tells a channel set from a channel query of the same length: byte 4 is 01 in
// F009002E0104040404F7 and 00 in F009002E0000000000F7. The size is tested first, which keeps the
// indexing in range.
bool isChannelSet (const SentMessage& m)
{
    return m.bytes.size() == 10 && m.bytes[0] == 0xF0 && m.bytes[1] == 0x09 && m.bytes[2] == 0x00 &&
           m.bytes[3] == 0x2E && m.bytes[4] == 0x01;
}

// The slider's editable text is a Label among its children, so it is found by type. The result is
// null when there is no such child, and the caller must check it.
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Builds a left-button event to pass straight to a component's mouse methods. Both points are in
// the coordinates of target, and downPosition has to stay the same through one gesture.
juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                               bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, 1,
                             dragged);
}

using ControlsPanel = SettledTool;
} // namespace

TEST_F (ControlsPanel, StartUpOpensTheInputWithoutSendingAChannelOrAResolution)
{
    EXPECT_FALSE (controls().firstChannelNotification);
    EXPECT_EQ (content().getSession().getOpenInputIdentifier(), VirtualMidiBackend::inputIdentifier);

    for (const auto& m : ports.sent)
    {
        EXPECT_FALSE (isChannelSet (m)) << hexOf (m.bytes);
        // The upper four bits B mark a control change on whichever channel, so B0 and B4 would
        // both fail, while a system exclusive message starts with F0 and passes.
        EXPECT_NE (m.bytes[0] & 0xF0, 0xB0) << hexOf (m.bytes); // no resolution or transmission change
    }

    EXPECT_FALSE (tool->outLog().contains ("MIDI Thinning"));
    EXPECT_FALSE (tool->outLog().contains ("Local Control"));
    EXPECT_EQ (controls().midiResolutionBox.getText(), "Current");
    EXPECT_EQ (controls().ccTransmitBox.getText(), "Current");
}

TEST_F (ControlsPanel, VelocitySensitivitySendsTheOffsetValueAndLogsItSigned)
{
    struct Case
    {
        int value;
        const char* bytes;
        const char* line;
    };
    // The value byte is the slider value plus 103, sent four times: -16 + 103 = 87 = 0x57, 16 +
    // 103 = 119 = 0x77, -5 + 103 = 98 = 0x62. The offset keeps negative values within the 0 to 127
    // of a MIDI data byte.
    const Case cases[] = { { -16, "F00900110157575757F7", "New Velocity Sensitivity: -16" },
                           { 16, "F00900110177777777F7", "New Velocity Sensitivity: 16" },
                           { -5, "F00900110162626262F7", "New Velocity Sensitivity: -5" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto record = recordAction (
            *this, [&] { controls().velocitySensitivitySlider.setValue (c.value, juce::sendNotificationSync); });
        EXPECT_EQ (hexOf (record.sent), (Lines { c.bytes }));
        expectLinesStartWith (record, { c.line });
        waitForQuiet();
    }
}

TEST_F (ControlsPanel, KeySplitSendsTheNoteStoresTheZonesAndMovesTheIndicator)
{
    struct Case
    {
        int sliderValue;
        const char* bytes;
        Lines lines;
        int lower, upper;
        double indicator;
        const char* text;
    };
    // Notes 28 and 100 are the outermost splits here: byte 4 is 00 and the note follows four
    // times. One step outside, at 27 or 101, byte 4 is 01 with zeros behind it and there is no
    // split. The upper zone then starts at 0 and the lower one ends at 255, which is 0 - 1 in
    // eight bits, and the log leaves that end blank. The indicator is 0.0 at note 28, 9.87878 at
    // 100 and 10.0 for no split.
    const Case cases[] = {
        { 60, "F009002C003C3C3C3CF7", { "Low Zone: C0 to B2", "High Zone: C3 to C6" }, 59, 60, 4.43611, "C3" },
        { 27, "F009002C0100000000F7", { "Low Zone: C0 to ", "High Zone: C-2 to C6" }, 255, 0, 10.0, "none" },
        { 100, "F009002C0064646464F7", { "Low Zone: C0 to D#6", "High Zone: E6 to C6" }, 99, 100, 9.87878, "E6" },
        { 101, "F009002C0100000000F7", { "Low Zone: C0 to ", "High Zone: C-2 to C6" }, 255, 0, 10.0, "none" },
        { 28, "F009002C001C1C1C1CF7", { "Low Zone: C0 to D#0", "High Zone: E0 to C6" }, 27, 28, 0.0, "E0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sliderValue);
        const auto record = recordAction (
            *this, [&] { controls().keySplitSlider.setValue (c.sliderValue, juce::sendNotificationSync); });
        EXPECT_EQ (hexOf (record.sent), (Lines { c.bytes }));
        expectLinesStartWith (record, c.lines);
        // Entry 2 is the last note of the lower zone and entry 0 the first of the upper one, so a
        // split at C3 gives 59 and 60.
        EXPECT_EQ (content().getSession().getSplitSettings()[2], c.lower);
        EXPECT_EQ (content().getSession().getSplitSettings()[0], c.upper);
        EXPECT_EQ (content().getSession().getSplitNote(), c.upper);
        EXPECT_DOUBLE_EQ (content().keySplitIndicator.getValue(), c.indicator);
        EXPECT_EQ (controls().keySplitSlider.getTextFromValue (controls().keySplitSlider.getValue()), c.text);
        waitForQuiet();
    }
}

TEST_F (ControlsPanel, WithoutTheInstrumentOutputTheSplitStillMovesTheIndicatorAndLogs)
{
    InstrumentSessionTestPeer::setOutputFound (content().getSession(), 0);
    const auto record =
        recordAction (*this, [&] { controls().keySplitSlider.setValue (72, juce::sendNotificationSync); });
    InstrumentSessionTestPeer::setOutputFound (content().getSession(), 1);

    EXPECT_TRUE (record.sent.empty());
    // With nothing sent there is no answer to add lines, so the log must match as a whole, not
    // just at its start. Note 72 is C4, and the lower zone ends one below it, at B3.
    EXPECT_EQ (linesOf (record.outLines), (Lines { "Low Zone: C0 to B3", "High Zone: C4 to C6" }));
    // The first check ties the indicator to the position function, the second pins the number, so
    // a change in that function cannot pass unnoticed.
    EXPECT_DOUBLE_EQ (content().keySplitIndicator.getValue(), keySplitIndicatorPosition (72));
    EXPECT_DOUBLE_EQ (content().keySplitIndicator.getValue(), 6.0586);
}

TEST_F (ControlsPanel, TransposeAndOctaveSendTheMiddleCReference)
{
    struct Case
    {
        juce::ComboBox Controls::*box;
        int itemId;
        const char* bytes;
        Lines lines;
    };
    // The rows build on each other, because the message carries one note made from both boxes: 60
    // + (transpose id - 1) + 12 * (octave id - 3). Row one gives 60 + 11 = 71 = 0x47, B3. Row two
    // keeps the +11 and adds two octaves: 95 = 0x5F, B5. Row three drops the semitones and leaves
    // 84 = 0x54, C5. Reordering the rows would change the expected bytes.
    const Case cases[] = {
        { &Controls::transposeBox, 12, "F009002D0147474747F7", { "SemiTone Shift: +11", "New Middle C Reference B3" } },
        { &Controls::octaveBox, 5, "F009002D015F5F5F5FF7", { "Octave Shift: +2", "New Middle C Reference B5" } },
        { &Controls::transposeBox, 1, "F009002D0154545454F7", { "SemiTone Shift: +0", "New Middle C Reference C5" } },
        { &Controls::octaveBox, 1, "F009002D0124242424F7", { "Octave Shift: -2", "New Middle C Reference C1" } },
        { &Controls::octaveBox, 2, "F009002D0130303030F7", { "Octave Shift: -1", "New Middle C Reference C2" } },
        { &Controls::octaveBox, 3, "F009002D013C3C3C3CF7", { "Octave Shift: 0", "New Middle C Reference C3" } },
        { &Controls::octaveBox, 4, "F009002D0148484848F7", { "Octave Shift: +1", "New Middle C Reference C4" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lines.front());
        const auto record =
            recordAction (*this, [&] { (controls().*c.box).setSelectedId (c.itemId, juce::sendNotificationSync); });
        EXPECT_EQ (hexOf (record.sent), (Lines { c.bytes }));
        expectLinesStartWith (record, c.lines);
        waitForQuiet();
        // The instrument's reply leaves both boxes where the user put them.
        EXPECT_EQ ((controls().*c.box).getSelectedId(), c.itemId);
    }
}

// The user changes the transpose, then the octave, before the instrument
// has answered the first: its answer to the first still names the old
// octave. It is a reply and sends nothing, so the octave the user chose
// stays, on the screen and on the instrument.
TEST_F (ControlsPanel, AStaleAnswerLeavesTheUsersNewerChange)
{
    const auto before = ports.sent.size();

    // Both in one go: no reply can be handled in between.
    const auto record = recordAction (*this,
                                      [&]
                                      {
                                          controls().transposeBox.setSelectedId (4, juce::sendNotificationSync); // +3
                                          controls().octaveBox.setSelectedId (4, juce::sendNotificationSync);    // +1
                                      });
    // 60 + 3 = 63 is 0x3F, then 63 + 12 = 75 is 0x4B. The answer to the first message stands for
    // +3 in octave 0; handled like a user's change, it would undo the +1 and send a third message.
    EXPECT_EQ (hexOf (record.sent), (Lines { "F009002D013F3F3F3FF7", "F009002D014B4B4B4BF7" }));

    waitForQuiet();
    EXPECT_EQ (ports.sent.size(), before + 2) << "the answers sent nothing back";
    EXPECT_EQ (controls().transposeBox.getText(), "+3");
    EXPECT_EQ (controls().octaveBox.getText(), "+1");
    EXPECT_EQ (session().model().get (Setting::octave), 1.0);
    EXPECT_EQ (settingsAfterEverythingSent().middleCReference, 75);
    saveSnapshot (controls(), "controls-after-a-stale-answer");
}

TEST_F (ControlsPanel, ResolutionAndTransmissionGoOutOnTheChannelOnlyWithTheInstrumentOutput)
{
    auto channel =
        recordAction (*this, [&] { controls().midiChannelBox.setSelectedId (5, juce::sendNotificationSync); });
    // Item 5 goes out as 04 because MIDI counts channels from zero. The rows below depend on this
    // choice: their status byte B4 is a control change on that same channel.
    EXPECT_EQ (hexOf (channel.sent), (Lines { "F009002E0104040404F7" }));
    EXPECT_TRUE (channel.outLines.isEmpty());
    waitForQuiet();

    struct Case
    {
        juce::ComboBox Controls::*box;
        int itemId;
        int outputFound;
        std::vector<std::string> bytes;
        Lines lines;
    };
    // Each row selects another id than the box already has, since a ComboBox does not notify for
    // an unchanged one. Otherwise the rows that expect silence would pass without testing
    // anything. Item 1 is silent even with the output present; item 3 is silent only without it.
    const Case cases[] = {
        { &Controls::midiResolutionBox, 3, 1, { "B46640" }, { "MIDI Thinning: 14-bit Mode" } },
        { &Controls::midiResolutionBox, 2, 1, { "B46600" }, { "MIDI Thinning: 7-bit Mode" } },
        { &Controls::midiResolutionBox, 1, 1, {}, {} },
        { &Controls::midiResolutionBox, 3, 0, {}, {} },
        { &Controls::ccTransmitBox, 3, 1, { "B46800" }, { "Local Control: OFF" } },
        { &Controls::ccTransmitBox, 2, 1, { "B46840" }, { "Local Control: ON" } },
        { &Controls::ccTransmitBox, 1, 1, {}, {} },
        { &Controls::ccTransmitBox, 3, 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.itemId) + " with outputFound " + juce::String (c.outputFound));
        InstrumentSessionTestPeer::setOutputFound (content().getSession(), (uint8_t) c.outputFound);
        const auto record =
            recordAction (*this, [&] { (controls().*c.box).setSelectedId (c.itemId, juce::sendNotificationSync); });
        InstrumentSessionTestPeer::setOutputFound (content().getSession(), 1);

        EXPECT_EQ (hexOf (record.sent), c.bytes);
        EXPECT_EQ (linesOf (record.outLines), c.lines);
    }
}

TEST_F (ControlsPanel, SustainModeSendsThePedalConfigAndKeepsTheMode)
{
    auto onOff = recordAction (*this, [&] { controls().sustainModeBox.setSelectedId (1, juce::sendNotificationSync); });
    // The two literals join into F00900234001F7, seven bytes with the mode's id just before F7: 01
    // here, 02 below.
    EXPECT_EQ (hexOf (onOff.sent), (Lines { "F009002340"
                                            "01F7" }));
    expectLinesStartWith (onOff, { "Sustain Mode: Sustain On/Off" });
    EXPECT_EQ (content().getSession().getSustainMode(), 1);
    waitForQuiet();

    auto smooth =
        recordAction (*this, [&] { controls().sustainModeBox.setSelectedId (2, juce::sendNotificationSync); });
    EXPECT_EQ (hexOf (smooth.sent), (Lines { "F009002340"
                                             "02F7" }));
    expectLinesStartWith (smooth, { "Sustain Mode: Sustain Smooth" });
    EXPECT_EQ (content().getSession().getSustainMode(), 2);
}

TEST_F (ControlsPanel, PressureOffHoldsTheGainAtZeroAndPressureOnRestoresIt)
{
    controls().pressureGainSlider.setValue (37, juce::sendNotificationSync);
    waitForQuiet();

    // The gain slider's notification, which sends, comes a moment later.
    auto selectPressureMode = [&] (int id)
    {
        // The size is noted before the selection, so a message sent at once counts too. The wait
        // belongs inside the recorded action, or the record could close before the delayed send.
        const auto before = ports.sent.size();
        controls().pressureModeBox.setSelectedId (id, juce::sendNotificationSync);
        pumpUntil ([&] { return ports.sent.size() > before; }, 500);
    };

    auto off = recordAction (*this, [&] { selectPressureMode (2); });
    EXPECT_EQ (hexOf (off.sent), (Lines { "F00900150100000000F7" }));
    expectLinesStartWith (off, { "New After Pressure Gain: 0" });
    EXPECT_EQ (controls().pressureGainSlider.getValue(), 0.0);
    waitForQuiet();

    auto on = recordAction (*this, [&] { selectPressureMode (1); });
    // 0x25 is 37, the gain set before pressure was switched off. It has to be remembered apart
    // from the slider, which has shown 0 in between.
    EXPECT_EQ (hexOf (on.sent), (Lines { "F00900150125252525F7" }));
    expectLinesStartWith (on, { "New After Pressure Gain: 37" });
    EXPECT_EQ (controls().pressureGainSlider.getValue(), 37.0);
}

TEST_F (ControlsPanel, DraggingASliderSendsOneMessageOnRelease)
{
    auto& slider = controls().velocitySensitivitySlider;
    // The track is taken to begin 90 pixels from the left edge; the gesture starts and ends 10
    // pixels inside it.
    const auto track = slider.getLocalBounds().toFloat().withTrimmedLeft (90.0f);
    const juce::Point<float> down (track.getX() + 10.0f, track.getCentreY());
    const auto sentBefore = ports.sent.size();

    slider.mouseDown (mouseEventAt (slider, down, down, false));

    for (float x = down.x; x < track.getRight() - 10.0f; x += 15.0f)
    {
        slider.mouseDrag (mouseEventAt (slider, { x, down.y }, down, true));
        // Runs pending messages between the steps, so a send posted by a drag would show up in the
        // check after the loop.
        pumpMessages (5);
    }

    EXPECT_EQ (ports.sent.size(), sentBefore) << "nothing goes out while dragging";
    // Read before the release, whose point lies up to 15 pixels beyond the last drag step: the
    // message must carry the value the drag left, not one worked out from the release point.
    const int finalValue = (int) slider.getValue();
    EXPECT_GT (finalValue, -16);

    slider.mouseUp (mouseEventAt (slider, { track.getRight() - 10.0f, down.y }, down, true));
    pumpMessages (30);

    int velocitySets = 0;

    // Other messages may follow the release, so only velocity sets count: byte 3 is 11 and byte 4
    // is 01, where a query has 00.
    for (auto i = sentBefore; i < ports.sent.size(); ++i)
        if (ports.sent[i].bytes.size() > 4 && ports.sent[i].bytes[3] == 0x11 && ports.sent[i].bytes[4] == 0x01)
        {
            ++velocitySets;
            EXPECT_EQ (ports.sent[i].bytes[5], finalValue + 103);
        }

    EXPECT_EQ (velocitySets, 1);
}

TEST (KeySplitSliderText, NoteNamesBothWays)
{
    Controls::CustomKeySplitSlider slider;

    // A name gives 12 * (octave + 2) + semitone: C3 is 60, C#4 is 73, A#-1 is 12 + 10 = 22. Blanks
    // around it are ignored. An unknown or lower-case letter, a missing octave or trailing
    // characters give 0.
    const std::pair<const char*, double> fromText[] = { { "C3", 60 },     { "E0", 28 },   { "E6", 100 }, { "C#4", 73 },
                                                        { "A#-1", 22 },   { " G2 ", 55 }, { "none", 0 }, { "", 0 },
                                                        { "H3", 0 },      { "C", 0 },     { "3", 0 },    { "C3x", 0 },
                                                        { "garbage", 0 }, { "C-", 0 },    { "c3", 0 } };

    for (const auto& [text, value] : fromText)
        EXPECT_EQ (slider.getValueFromText (text), value) << text;

    // The two directions are not exact inverses: 27 and 101 both become "none", while "none" reads
    // back as 0.
    const std::pair<double, const char*> toText[] = { { 27, "none" }, { 28, "E0" },  { 60, "C3" },
                                                      { 61, "C#3" },  { 100, "E6" }, { 101, "none" } };

    for (const auto& [value, text] : toText)
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;
}

TEST_F (ControlsPanel, TypingIntoTheSplitTextBoxSetsOrClearsTheSplit)
{
    auto* textBox = textBoxOf (controls().keySplitSlider);
    ASSERT_NE (textBox, nullptr);

    // Text without a note parses to 0 but leaves the slider at 27, which it shows as "none".
    // Neighbouring rows differ in value, so each one changes the slider and causes exactly one
    // message.
    const std::pair<const char*, double> cases[] = { { "C3", 60 }, { "none", 27 }, { "D4", 74 }, { "garbage", 27 } };

    for (const auto& [text, value] : cases)
    {
        SCOPED_TRACE (text);
        // The init capture is needed because a lambda cannot capture a structured binding before
        // C++20.
        const auto record = recordAction (*this, [&, t = text] { textBox->setText (t, juce::sendNotificationSync); });
        EXPECT_EQ (controls().keySplitSlider.getValue(), value);
        ASSERT_EQ (record.sent.size(), 1u);
        const auto expected = keySplitSet ((int) value);
        EXPECT_EQ (hexOf (record.sent.front()),
                   hexOf (std::vector<uint8_t> (expected.bytes, expected.bytes + expected.size)));
        waitForQuiet();
    }
}

TEST_F (ControlsPanel, KeySplitPickerFollowsKeysAndClosesWithItsButtonsAndKeys)
{
    // triggerClick only posts the click, so the picker appears after messages are pumped. The
    // pointer returned is good for this one picker; after waitClosed a new one must be fetched.
    auto openPicker = [&]
    {
        controls().keySplitPickButton.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return controls().getKeySplitPicker() != nullptr; }));
        EXPECT_TRUE (controls().waitingForSplitKey.load());
        return controls().getKeySplitPicker();
    };
    auto waitClosed = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return controls().getKeySplitPicker() == nullptr; }));
        // The flag may clear a little after the picker is gone, hence the extra pumping before it
        // is checked.
        pumpMessages (20);
        EXPECT_FALSE (controls().waitingForSplitKey.load());
        waitForQuiet();
    };

    auto* picker = openPicker();
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->getName(), "Set Keyboard Split Note");
    EXPECT_EQ (picker->getWidth(), 350);
    EXPECT_EQ (picker->getHeight(), 180);
    EXPECT_EQ (picker->getNumButtons(), 3);

    // Keys pressed while it waits move the split; the last one counts.
    content().getSession().getKeyboardState().noteOn (1, 48, 1.0f);
    content().getSession().getKeyboardState().noteOff (1, 48, 0.0f);
    content().getSession().getKeyboardState().noteOn (1, 64, 1.0f);
    content().getSession().getKeyboardState().noteOff (1, 64, 0.0f);
    // Waiting for 64 holds whether or not the slider stops at 48 on the way. The steps after it
    // rely on this value, so a failure ends the test.
    ASSERT_TRUE (pumpUntil ([&] { return controls().keySplitSlider.getValue() == 64.0; }));
    waitForQuiet();
    EXPECT_EQ (content().getSession().getSplitSettings()[0], 64);

    pressKey (*picker, juce::KeyPress (juce::KeyPress::returnKey)); // OK: keep it
    waitClosed();
    EXPECT_EQ (controls().keySplitSlider.getValue(), 64.0);

    // Closed, keys leave the split alone.
    content().getSession().getKeyboardState().noteOn (1, 50, 1.0f);
    content().getSession().getKeyboardState().noteOff (1, 50, 0.0f);
    // There is no event to wait for when nothing should happen, so a fixed time is given in which
    // a wrong change could show.
    pumpMessages (50);
    EXPECT_EQ (controls().keySplitSlider.getValue(), 64.0);

    picker = openPicker();
    ASSERT_NE (picker, nullptr);
    pressKey (*picker, juce::KeyPress (juce::KeyPress::escapeKey)); // Disable
    waitClosed();
    EXPECT_EQ (controls().keySplitSlider.getValue(), 27.0);
    // The slider's 27 means no split, which the session keeps as an upper zone starting at 0.
    EXPECT_EQ (content().getSession().getSplitSettings()[0], 0);

    picker = openPicker();
    ASSERT_NE (picker, nullptr);
    alertButton (*picker, "Middle C")->triggerClick();
    waitClosed();
    EXPECT_EQ (controls().keySplitSlider.getValue(), 60.0);
    EXPECT_EQ (content().getSession().getSplitSettings()[0], 60);
}

TEST_F (ControlsPanel, ButtonsAreDrawnAsTextButtons)
{
    for (auto* button : { &controls().refreshPortsButton, &controls().velocityCurveButton,
                          &controls().pressureParametersButton, &controls().keySplitPickButton })
    {
        // Reading a missing property gives an empty var, which converts to false, so without this
        // check the next line would pass on a button that lacks the property.
        ASSERT_TRUE (button->getProperties().contains ("generic"));
        EXPECT_FALSE ((bool) button->getProperties()["generic"]);
    }
}

TEST_F (ControlsPanel, RefreshPortsReopensAndQueriesAgain)
{
    const auto record = recordAction (*this,
                                      [&]
                                      {
                                          const auto before = ports.sent.size();
                                          controls().refreshPortsButton.triggerClick();
                                          // Eleven is one board size query plus ten setting
                                          // queries. The click is only posted, so the wait must be
                                          // part of the recorded action.
                                          pumpUntil ([&] { return ports.sent.size() >= before + 11; });
                                      });

    // The board size query of finishMidiInput, then the ten setting queries.
    const std::vector<std::string> expected = {
        "F009001F000000000000F7",
        "F00900110000000000F7",
        "F00900150000000000F7",
        "F009002C0000000000F7",
        "F009002D0000000000F7",
        "F009002E0000000000F7",
        "F00900180000000000F7",
        "F0093D0A500170000000000000024030790E0000000000F7",
        "F0093D0A500170000000000000024030790D0000000000F7",
        "F009001D0000000000F7",
        "F0093D0A50017000000010000002403079070000000000F7",
    };
    ASSERT_GE (record.sent.size(), expected.size());
    EXPECT_EQ (
        hexOf (std::vector<std::vector<uint8_t>> (record.sent.begin(), record.sent.begin() + (long) expected.size())),
        expected);
    expectLinesStartWith (record, { "Get Board Size", "Querying Parameters...", "Refresh MIDI Ports" });
}

// The instrument answers a velocity change with its velocity reply, which
// shows "Pressure ON" again. It is the instrument's word and sends nothing:
// the gain stays what the instrument has, 0 since "Pressure OFF".
TEST_F (ControlsPanel, AVelocityReplyAfterPressureOffShowsPressureOnAndSendsNothing)
{
    controls().pressureGainSlider.setValue (37, juce::sendNotificationSync);
    waitForQuiet();
    controls().pressureModeBox.setSelectedId (2, juce::sendNotificationSync);
    waitForQuiet();
    ASSERT_EQ (controls().pressureGainSlider.getValue(), 0.0);

    const auto sentBefore = ports.sent.size();
    controls().velocitySensitivitySlider.setValue (-5, juce::sendNotificationSync);
    // The reply, not the user, brings back item 1. Chosen by the user, that item would send the
    // remembered 37, and the count below would be one too high.
    ASSERT_TRUE (pumpUntil ([&] { return controls().pressureModeBox.getSelectedId() == 1; }));
    waitForQuiet();

    EXPECT_EQ (ports.sent.size(), sentBefore + 1) << "only the velocity set";
    EXPECT_EQ (controls().pressureGainSlider.getValue(), 0.0);
    EXPECT_EQ (controls().velocitySensitivitySlider.getValue(), -5.0);
    EXPECT_EQ (settingsAfterEverythingSent().afterPressureGain, 0);
    EXPECT_EQ (settingsAfterEverythingSent().velocitySensitivity, -5);
}
