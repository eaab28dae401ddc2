#include "PanelTestSupport.h"

#include <functional>

namespace
{
std::vector<uint8_t> legacyReply (uint8_t code, uint8_t flag, uint8_t value)
{
    return { 0xF0, 0x09, 0x00, code, flag, value, value, value, value, 0xF7 };
}

/** The instrument's report of its sustain pedal mode (parameter 0x4030F907),
    mode in the upper byte of the tool's 16-bit value. */
std::vector<uint8_t> sustainModeReport (uint8_t mode)
{
    return { 0xF0, 0x09, 0x21, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x10, 0x00,
             0x00, 0x02, 0x40, 0x30, 0x79, 0x07, 0x00, mode, 0x00, 0x00, 0x00, 0xF7 };
}

struct ReplyCase
{
    const char* name;
    /** Brings the panel into the state in which the reply used to do harm. */
    std::function<void (Controls&)> prepare;
    /** A reply the instrument sends. */
    std::vector<uint8_t> reply;
    /** What is sent and logged in answer: nothing, in range or not. */
    std::vector<std::string> expectedSent;
    std::vector<std::string> expectedOutLines;
    /** The controls afterwards. */
    std::function<void (Controls&)> check;
};

void selectPressureOff (Controls& c)
{
    c.pressureModeBox.setSelectedId (2, juce::sendNotificationSync); // the gain slider goes to 0, 64 is saved
}

using OutOfRangeReplies = SettledTool;
} // namespace

// A reply changes nothing on the instrument, whether the panel can show
// it or not: no message goes out and no setting is logged. A value the
// panel cannot show leaves a combo box without a selection, stops the
// velocity and gain sliders at their ends and leaves the split slider
// where it is. The values at the ends of the ranges show as they are.
TEST_F (OutOfRangeReplies, ChangeNothingOnTheInstrument)
{
    const std::vector<ReplyCase> cases {
        { "MIDI channel 16 is the last one",
          {},
          legacyReply (0x2E, 0x01, 15),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.midiChannelBox.getSelectedId(), 16); } },
        { "MIDI channel 17",
          {},
          legacyReply (0x2E, 0x01, 16),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.midiChannelBox.getSelectedId(), 0); } },
        { "transpose 96, the first note past B5",
          {},
          legacyReply (0x2D, 0x01, 96),
          {},
          {},
          [] (Controls& c)
          {
              EXPECT_EQ (c.transposeBox.getSelectedId(), 1);
              EXPECT_EQ (c.octaveBox.getSelectedId(), 0);
          } },
        { "transpose 100 moves both boxes",
          {},
          legacyReply (0x2D, 0x01, 100),
          {},
          {},
          [] (Controls& c)
          {
              EXPECT_EQ (c.transposeBox.getSelectedId(), 5);
              EXPECT_EQ (c.octaveBox.getSelectedId(), 0);
          } },
        { "transpose 95, B5, moves both boxes back",
          {},
          legacyReply (0x2D, 0x01, 95),
          {},
          {},
          [] (Controls& c)
          {
              EXPECT_EQ (c.transposeBox.getSelectedId(), 12);
              EXPECT_EQ (c.octaveBox.getSelectedId(), 5);
          } },
        { "velocity sensitivity 17 after Pressure OFF",
          selectPressureOff,
          legacyReply (0x11, 0x01, 0x78),
          {},
          {},
          [] (Controls& c)
          {
              EXPECT_EQ (c.velocitySensitivitySlider.getValue(), 16.0);
              EXPECT_EQ (c.pressureModeBox.getSelectedId(), 2);
              EXPECT_EQ (c.pressureGainSlider.getValue(), 0.0);
          } },
        { "velocity sensitivity -17 after Pressure OFF",
          selectPressureOff,
          legacyReply (0x11, 0x01, 0x56),
          {},
          {},
          [] (Controls& c)
          {
              EXPECT_EQ (c.velocitySensitivitySlider.getValue(), -16.0);
              EXPECT_EQ (c.pressureModeBox.getSelectedId(), 2);
          } },
        { "after-pressure gain 100 is the top of the slider",
          {},
          legacyReply (0x15, 0x01, 100),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.pressureGainSlider.getValue(), 100.0); } },
        { "after-pressure gain 101",
          [] (Controls& c) { c.pressureGainSlider.setValue (64, juce::sendNotificationSync); },
          legacyReply (0x15, 0x01, 101),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.pressureGainSlider.getValue(), 100.0); } },
        { "key split 102",
          [] (Controls& c) { c.keySplitSlider.setValue (60, juce::sendNotificationSync); },
          legacyReply (0x2C, 0x00, 102),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.keySplitSlider.getValue(), 60.0); } },
        { "key split 26",
          [] (Controls& c) { c.keySplitSlider.setValue (60, juce::sendNotificationSync); },
          legacyReply (0x2C, 0x00, 26),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.keySplitSlider.getValue(), 60.0); } },
        { "key split 0 is the instrument's \"no split\"",
          {},
          legacyReply (0x2C, 0x01, 0),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.keySplitSlider.getValue(), 27.0); } },
        { "sustain mode 3 (raw)",
          [] (Controls& c) { c.sustainModeBox.setSelectedId (1, juce::sendNotificationSync); },
          sustainModeReport (3),
          {},
          {},
          [] (Controls& c) { EXPECT_EQ (c.sustainModeBox.getSelectedId(), 1); } },
    };

    int marker = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.prepare)
        {
            c.prepare (controls());
            waitForQuiet();
        }

        const auto record = recordAction (
            *this,
            [&]
            {
                ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage (c.reply.data(), (int) c.reply.size())));

                // Replies are handled in order: once this one's line is in,
                // the case's reply and its notifications are through.
                ++marker;
                const auto serial = legacyReply (0x21, 0x00, (uint8_t) marker);
                ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage (serial.data(), (int) serial.size())));
                const auto line = juce::String::formatted ("serial number  %02d", marker);
                ASSERT_TRUE (pumpUntil ([&] { return tool->inLog().contains (line); }));
                waitForQuiet();
            });

        EXPECT_EQ (hexOf (record.sent), c.expectedSent);
        EXPECT_EQ (linesOf (record.outLines), c.expectedOutLines);
        c.check (controls());
    }

    saveSnapshot (controls(), "controls-after-out-of-range-replies");
}
