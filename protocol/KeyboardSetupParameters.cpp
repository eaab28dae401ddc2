/*
 * Encodes each keyboard setup slider for the wire, sends it and logs it; the four after-pressure
 * limits end at the log. Sensitivity goes as a legacy message, the rest as 32-bit parameter words
 * in three scalings: a number in the top seven bits, a level with 28 fraction bits, or a fraction
 * of full range. Sliders with a clamp send the limited value and return it, so the caller can move
 * the slider to what was really sent.
 */
#include "protocol/KeyboardSetupParameters.h"

#include "protocol/MessageCatalogue.h"

#include <algorithm>

namespace
{
// Leaves 25 bits below the whole number. Velocity minimum and step number use them for fractions,
// because they multiply before converting: 1.5 becomes 50331648.
constexpr int sevenBitShift = 25;
/** The levels are unsigned fixed-point numbers with 28 fraction bits. */
constexpr double levelScale = 268435456.0; // 2^28
/** Highest hard level the fixed-point word holds: it cannot carry 16. */
constexpr float highestHardLevel = 15.9f;
constexpr double highestSoftLevel = 0.5;
constexpr double lowestVelocityMin = 1.0, highestVelocityMin = 16.0;
constexpr double lowestStepNumber = 0.0, highestStepNumber = 32.0;
constexpr double lowestNotePosition = 10.0, highestNotePosition = 75.0;
/** Offset added to the sharp adjustment (-46..16) on the wire. */
constexpr int sharpAdjustOffset = 47;

void sendParameter (uint32_t address, uint32_t value, MidiSender& sender)
{
    uint8_t frame[maxUmpFrameSize];
    sender.sendRawMessage (frame, packUmpFrameTyped (parameterSetPacket (address, value), frame));
}

juce::String asByte (double value)
{
    // Cuts the fraction and wraps to 0..255, so 64.9 reads 64 and -1 reads 255. The outer cast to
    // int makes the text a number.
    return juce::String ((int) (uint8_t) (int) value);
}

/** The exact value word in decimal: neighbouring words must read apart. */
juce::String asWord (uint32_t word)
{
    return juce::String ((juce::uint64) word);
}

/** Sends a limit-free value word and logs it: "<caption><word>". */
void sendWord (uint32_t address, uint32_t word, const char* caption, MidiSender& sender, ActivityLog& log)
{
    sendParameter (address, word, sender);
    log.postOutActivityLine (caption + asWord (word));
}
} // namespace

uint32_t notePositionWord (double percent)
{
    // Single precision, as the instrument's own conversion.
    return (uint32_t) ((float) percent / 100.0f * 4294901760.0f);
}

std::optional<double> sendKeyboardSetupValue (KeyboardSetupSlider slider, double value, MidiSender& sender,
                                              ActivityLog& log)
{
    std::optional<double> clamped;

    // Notes the limited value only when it differs from the slider's, so a value already in range
    // returns empty and does not make the slider handler run again.
    const auto clamp = [&] (double lowest, double highest)
    {
        const auto limited = std::clamp (value, lowest, highest);

        if (limited != value)
            clamped = limited;

        return limited;
    };

    switch (slider)
    {
        case KeyboardSetupSlider::polyphonicMin:
            log.postOutActivityLine ("Polyphone Min:" + asByte (value));
            break;
        case KeyboardSetupSlider::polyphonicMax:
            log.postOutActivityLine ("Polyphone Max:" + asByte (value));
            break;
        case KeyboardSetupSlider::channelPressureMin:
            log.postOutActivityLine ("Channel AP Min:" + asByte (value));
            break;
        case KeyboardSetupSlider::channelPressureMax:
            log.postOutActivityLine ("Channel AP Max:" + asByte (value));
            break;

        case KeyboardSetupSlider::sensitivity:
        {
            // The log shows this shifted number, not the slider's signed one.
            const auto wireValue = (uint8_t) ((int) value + velocitySensitivityOffset);
            const auto message = legacySet (LEG_VELOCITY, wireValue);
            sender.sendRawMessage (message.data(), message.size);
            log.postOutActivityLine ("New Velocity On Sensitivity:" + juce::String ((int) wireValue));
            break;
        }

        case KeyboardSetupSlider::sharpAdjust:
        {
            // -46 becomes 1 and 16 becomes 63, or 0x7E000000 once shifted. The cap at 127 keeps
            // the shift inside 32 bits, since 128 << 25 would need a 33rd.
            const auto wireValue = std::min ((int) (uint8_t) ((int) value + sharpAdjustOffset), 127);
            sendWord (PARAM_SHARP_ADJUST, (uint32_t) wireValue << sevenBitShift, "Sharp Adjust:", sender, log);
            break;
        }

        case KeyboardSetupSlider::hardLevel:
        {
            // 16 does not fit: it goes out as 15.9 while the slider, whose
            // steps cannot show 15.9, stays at 16.
            const auto level = std::min ((float) value, highestHardLevel);

            sendWord (PARAM_HARD_LEVEL, (uint32_t) (level * (float) levelScale), "Hard Level:", sender, log);
            break;
        }

        case KeyboardSetupSlider::softLevel:
        {
            // A value of 0.7 is sent as 0.5, the word 134217728 (0x08000000), and 0.5 is returned
            // for the slider.
            const auto level = clamp (0.0, highestSoftLevel);
            sendWord (PARAM_SOFT_LEVEL, (uint32_t) (level * levelScale), "Soft Level:", sender, log);
            break;
        }

        case KeyboardSetupSlider::velocityMin:
        {
            const auto minimum = clamp (lowestVelocityMin, highestVelocityMin);
            sendWord (PARAM_VELOCITY_MIN, (uint32_t) (minimum * (1 << sevenBitShift)), "Velocity Min:", sender, log);
            break;
        }

        case KeyboardSetupSlider::stepNumber:
        {
            const auto steps = clamp (lowestStepNumber, highestStepNumber);
            sendParameter (PARAM_STEP_NUMBER, (uint32_t) (steps * (1 << sevenBitShift)), sender);
            // Logs the slider's value before clamping: 40 is logged as 40, sent as 32 and returned
            // as 32.
            log.postOutActivityLine ("Step Number:" + juce::String (value));
            break;
        }

        case KeyboardSetupSlider::noteOnPosition:
        case KeyboardSetupSlider::noteOffPosition:
        {
            const bool noteOn = slider == KeyboardSetupSlider::noteOnPosition;
            // The limits are tighter than the 0..100 % notePositionWord can encode. A slider at 5
            // sends 10 % and returns 10, while this call's log line still says 5%.
            const auto position = clamp (lowestNotePosition, highestNotePosition);
            sendParameter (noteOn ? PARAM_NOTE_ON_POSITION : PARAM_NOTE_OFF_POSITION, notePositionWord (position),
                           sender);
            log.postOutActivityLine ((noteOn ? "Note On Pos:" : "Note Off Pos:") + asByte (value) + "%");
            break;
        }
    }

    // Empty when nothing was limited, and for sliders that have no clamp: the four logged ones,
    // sensitivity, sharp adjust and hard level.
    return clamped;
}
