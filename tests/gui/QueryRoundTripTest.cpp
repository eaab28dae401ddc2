/*
 * Checks one full round of setting queries: what queryParameters sends, byte by byte and in order,
 * and what the virtual instrument's answers leave in the log, the session's model and the
 * controls. Sending is synchronous and is checked at once, while the replies need the message loop
 * and are waited for. The expected values come from the factory settings, which a new virtual
 * instrument starts with.
 */
#include "ToolFixture.h"

#include "protocol/MessageCatalogue.h"

namespace
{
// Copies just the size bytes in use, not the whole buffer of the message.
std::vector<uint8_t> legacyBytes (const LegacyMessage& m)
{
    return { m.bytes, m.bytes + m.size };
}

// The frame is packed into a buffer of the largest size, and the returned length decides how much
// of it is kept.
std::vector<uint8_t> umpQueryBytes (uint32_t address)
{
    uint8_t frame[maxUmpFrameSize];
    const auto size = packUmpFrameTyped (parameterQueryPacket (address), frame);
    return { frame, frame + size };
}
} // namespace

// queryParameters sends its ten queries in order, and every answer of the
// virtual instrument comes back through the MIDI thread, the queue, the
// parser or the report handler, into the panel and the kept values.
TEST (QueryRoundTrip, TheTenQueriesGoOutInOrderAndEveryReplyIsParsed)
{
    VirtualMidiBackend instrument;
    RecordingPorts ports (instrument);
    RunningTool tool (ports);
    auto& content = tool.content();

    // Let start-up and the first presence poll settle.
    ASSERT_TRUE (pumpUntil (
        [&] { return content.getSession().isInstrumentPresent() && ! content.getSession().isRefreshPending(); }, 4000));
    // Gives late start-up messages time to go out, so they cannot land among the ten counted
    // below.
    pumpMessages (300);
    content.getSession().setMonitorFilter (&MonitorFilters::showControllers, 1);

    const auto before = ports.sent.size();
    // Nothing is pumped between this call and the count, so just what it sends itself is compared.
    content.controls.queryParameters();

    const std::vector<std::vector<uint8_t>> expected = {
        legacyBytes (legacyQuery (LEG_VELOCITY)),       legacyBytes (legacyQuery (LEG_AFTERTOUCH_GAIN)),
        legacyBytes (legacyQuery (LEG_KEY_SPLIT)),      legacyBytes (legacyQuery (LEG_TRANSPOSE)),
        legacyBytes (legacyQuery (LEG_MIDI_CHANNEL)),   legacyBytes (legacyQuery (LEG_AFTER_PRESSURE_RESOLUTION)),
        umpQueryBytes (PARAM_PRESSURE_SHARP_OFFSET),    umpQueryBytes (PARAM_PRESSURE_RESOLUTION),
        legacyBytes (legacyQuery (LEG_EXPO_VEL_SHAPE)), umpQueryBytes (PARAM_SUSTAIN_PEDAL_MODE),
    };

    // An ASSERT, because the loop below would index past the end of ports.sent if fewer had gone
    // out.
    ASSERT_EQ (ports.sent.size() - before, expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (ports.sent[before + i].bytes, expected[i]) << "query " << i + 1;

    // The exact frames of the catalogue, spelled out once here.
    EXPECT_EQ (expected[6], bytesOf ({ 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x02, 0x40, 0x30, 0x79, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 }));
    // Differs from the frame above in two bytes: 0x10 for 0x00 at index 10 and 0x07 for 0x0E at
    // index 17.
    EXPECT_EQ (expected[9], bytesOf ({ 0xF0, 0x09, 0x3D, 0x0A, 0x50, 0x01, 0x70, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x00, 0x02, 0x40, 0x30, 0x79, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 }));

    const auto factory = InstrumentSettings::factory();
    const auto velocityLine = juce::String::formatted ("Velocity:  %02d", factory.velocitySensitivity);
    const auto shapeLine = juce::String::formatted ("ExpoVelShape:  %02d", (int) factory.velocityCurveShape);
    const auto resolutionLine =
        juce::String::formatted ("After Pressure Resolution:  %02d", (int) factory.afterPressureResolution);

    // The replies come in one after another, so the wait ends when the log holds the last of these
    // texts, in whatever order they arrive.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto log = tool.inLog();
            return log.contains (velocityLine) && log.contains (shapeLine) && log.contains (resolutionLine) &&
                   log.contains ("Controller #f90d") && log.contains ("Midi Channel: ");
        }))
        << tool.inLog();

    EXPECT_EQ ((int) content.getSession().model().reportedOr (Setting::velocityCurve, 0), factory.velocityCurveShape);
    EXPECT_EQ ((int) content.getSession().model().reportedOr (Setting::pressureGain, 0), factory.afterPressureGain);
    EXPECT_EQ ((int) content.controls.velocitySensitivitySlider.getValue(), factory.velocitySensitivity);
    // The channel is kept from 0 and item ids start at 1, as id 0 means no selection: channel 0 is
    // item 1. The sustain mode below is used as the id without an offset.
    EXPECT_EQ (content.controls.midiChannelBox.getSelectedId(), factory.midiChannel + 1);
    EXPECT_EQ (content.controls.sustainModeBox.getSelectedId(), factory.pedals[frontPedal].mode);
    EXPECT_EQ (content.getSession().model().reportedOr (Setting::pressureResolution, 0),
               (int) factory.afterPressureResolution);
}
