/*
 * Sends parameter values into a simulated instrument, asks for them back and compares.
 * ToolOnInstrument stands at both ends: what it sends goes into the instrument's receive, and what
 * the instrument returns is decoded into packets, read as parameter reports and stored in a map by
 * setting. A test sends one value, queries its address and reads the map straight away, so the
 * answer has to arrive before query returns.
 */
#include "protocol/AdvancedParameters.h"
#include "protocol/KeyboardSetupParameters.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/ParameterReports.h"
#include "sim/instrument/VirtualInstrument.h"

#include "ProtocolCollectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// What the dialogs send, stored by the virtual instrument, queried back and
// read as the tool reads parameter reports, lands on the slider value it
// started from (once the slider puts it on one of its steps).
namespace
{
/** The tool's side: sends into the instrument, reads its reports. */
struct ToolOnInstrument : MidiSender, UmpFrameHandler, IgnoredReports
{
    // The log and the map are declared before the instrument, because the instrument's callback
    // ends up writing to them.
    ProtocolCollector log;
    std::map<Setting, double> reported;
    VirtualInstrument instrument { [this] (const uint8_t* data, size_t size)
                                   {
                                       // The decoder gets the frame without its first byte. The
                                       // size test keeps size - 1 above zero and stops it wrapping
                                       // round for an empty message.
                                       if (size > 1)
                                           decodeUmpFrame (data + 1, size - 1, *this);
                                   } };

    void sendRawMessage (const uint8_t* bytes, size_t length) override { instrument.receive (bytes, length); }

    void query (uint32_t address)
    {
        uint8_t frame[maxUmpFrameSize];
        sendRawMessage (frame, packUmpFrameTyped (parameterQueryPacket (address), frame));
    }

    void handleKeyReport (int, uint32_t) override {}
    void handleSx8Packet (const UmpPacket&) override {}
    // The leading :: picks the free function, as the plain name would find this member instead.
    // Passing *this brings the decoded value back through settingReported.
    void handleParameterReport (const UmpPacket& packet) override
    {
        ::handleParameterReport (packet, false, log, *this);
    }
    void settingReported (Setting setting, double value) override { reported[setting] = value; }
};

/** Where a slider with this range and step puts a value. */
double onSliderStep (double value, double minimum, double maximum, double step)
{
    // Rounds to the nearest step counted from the minimum, then clamps. With minimum 1 and step
    // 0.25, 7.3 is 25.2 steps up, so it lands on 25 steps, 7.25.
    return std::clamp (minimum + step * std::round ((value - minimum) / step), minimum, maximum);
}

struct KeyboardRoundTrip
{
    KeyboardSetupSlider slider;
    uint32_t address;
    Setting reported;
    double minimum, maximum, step;
    std::vector<double> values;
};
} // namespace

TEST (DialogParameterRoundTrip, KeyboardSetupValuesReadBackAsTheSameSliderValue)
{
    const std::vector<KeyboardRoundTrip> cases {
        { KeyboardSetupSlider::stepNumber, PARAM_STEP_NUMBER, Setting::stepNumber, 0, 32, 1, { 0, 1, 16, 31, 32 } },
        { KeyboardSetupSlider::hardLevel, PARAM_HARD_LEVEL, Setting::hardLevel, 1, 16, 0.25, { 1, 7.25, 15.75, 16 } },
        { KeyboardSetupSlider::softLevel,
          PARAM_SOFT_LEVEL,
          Setting::softLevel,
          0.05,
          0.5,
          0.025,
          { 0.05, 0.075, 0.25, 0.5 } },
        { KeyboardSetupSlider::velocityMin, PARAM_VELOCITY_MIN, Setting::velocityMin, 1, 16, 0.5, { 1, 2.5, 16 } },
        { KeyboardSetupSlider::noteOnPosition,
          PARAM_NOTE_ON_POSITION,
          Setting::noteOnPosition,
          0,
          100,
          1,
          { 10, 33, 75 } },
        { KeyboardSetupSlider::noteOffPosition,
          PARAM_NOTE_OFF_POSITION,
          Setting::noteOffPosition,
          0,
          100,
          1,
          { 10, 50, 75 } },
    };

    for (const auto& c : cases)
    {
        for (auto value : c.values)
        {
            SCOPED_TRACE (juce::String::toHexString ((int) c.address) + " at " + juce::String (value));
            // A new instrument for each value, so that a value stored in an earlier round cannot
            // pass for the answer.
            ToolOnInstrument tool;

            sendKeyboardSetupValue (c.slider, value, tool, tool.log);
            tool.query (c.address);

            // Checked before the map is read: operator[] would add a missing setting as 0, which
            // is a valid step number.
            ASSERT_EQ (tool.reported.count (c.reported), 1u);
            EXPECT_DOUBLE_EQ (onSliderStep (tool.reported[c.reported], c.minimum, c.maximum, c.step), value);
        }
    }
}

TEST (DialogParameterRoundTrip, AfterPressureValuesReadBackExactly)
{
    for (int resolution = 2; resolution <= 12; ++resolution)
    {
        ToolOnInstrument tool;
        sendAdvancedParameter (AdvancedParameter::pressureResolution, resolution, tool, tool.log);
        tool.query (PARAM_PRESSURE_RESOLUTION);
        EXPECT_EQ (tool.reported[Setting::pressureResolution], resolution);
    }

    for (int offset = -15; offset <= 15; ++offset)
    {
        ToolOnInstrument tool;
        sendAdvancedParameter (AdvancedParameter::blackKeyOffset, offset, tool, tool.log);
        tool.query (PARAM_PRESSURE_SHARP_OFFSET);
        EXPECT_EQ (tool.reported[Setting::blackKeyOffset], offset);
    }
}
