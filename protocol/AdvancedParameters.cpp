/*
 * Turns the advanced dialog's values into wire messages, sends each one at once and then posts a
 * matching line to the OUT log. The velocity curve travels as a legacy message, the two
 * after-pressure settings as parameter packets built by sendParameter. The defaults take the same
 * path through sendAdvancedParameter, so factory values are encoded and logged exactly like the
 * user's.
 */
#include "protocol/AdvancedParameters.h"

#include "protocol/MessageCatalogue.h"

namespace
{
// Puts a 7-bit number into the top seven bits of the 32-bit value word: resolution 2 becomes 2 <<
// 25 = 0x04000000.
constexpr int sevenBitShift = 25;
/** The black-key offset travels as an unsigned 7-bit number, 64 meaning 0. */
constexpr int blackKeyOffsetZero = 64;

void sendParameter (uint32_t address, uint32_t value, MidiSender& sender)
{
    uint8_t frame[maxUmpFrameSize];
    sender.sendRawMessage (frame, packUmpFrameTyped (parameterSetPacket (address, value), frame));
}
} // namespace

void sendAdvancedParameter (AdvancedParameter parameter, double value, MidiSender& sender, ActivityLog& log)
{
    switch (parameter)
    {
        case AdvancedParameter::velocityCurve:
        {
            const auto shape = (uint8_t) (int) value;
            const auto message = legacySet (LEG_EXPO_VEL_SHAPE, shape);
            sender.sendRawMessage (message.data(), message.size);
            log.postOutActivityLine ("Velocity Curve: " + juce::String (shape));
            break;
        }

        case AdvancedParameter::pressureResolution:
        {
            const auto resolution = (int) value;
            sendParameter (PARAM_PRESSURE_RESOLUTION, (uint32_t) resolution << sevenBitShift, sender);
            log.postOutActivityLine ("After Touch Pressure Resolution: " + juce::String (resolution));
            break;
        }

        case AdvancedParameter::blackKeyOffset:
        {
            // Offset -3 travels as 61, giving the word 0x7A000000, while the log keeps the signed
            // -3. The mask holds the sum to seven bits, so the shift cannot push bits out of the
            // word.
            const auto offset = (int) value;
            sendParameter (PARAM_PRESSURE_SHARP_OFFSET,
                           (uint32_t) ((offset + blackKeyOffsetZero) & 0x7F) << sevenBitShift, sender);
            log.postOutActivityLine ("After Touch Pressure Sharp Offset: " + juce::String (offset));
            break;
        }
    }
}

void sendAdvancedDefaults (int mode, MidiSender& sender, ActivityLog& log)
{
    // Every mode other than afterPressureMode, not just 0, sends the velocity curve.
    if (mode == afterPressureMode)
    {
        sendAdvancedParameter (AdvancedParameter::pressureResolution, defaultPressureResolution, sender, log);
        sendAdvancedParameter (AdvancedParameter::blackKeyOffset, defaultBlackKeyOffset, sender, log);
    }
    else
    {
        sendAdvancedParameter (AdvancedParameter::velocityCurve, defaultVelocityCurve, sender, log);
    }
}
