#include "protocol/LegacyReplyParser.h"

#include "protocol/MessageCatalogue.h"

// Reply layout, with body = the bytes after F0: body[0] = 0x09, body[1] = 0x00,
// body[2] = code, body[3] = first payload byte, body[4] = the value of a
// value reply.
//
// Short replies: a reply is read only up to the byte before its closing F7
// (or up to its end when the F7 is missing). A reply that ends before the last
// byte its code needs is ignored whole: no line, no control moved, no value
// stored, so a damaged reply can never pass for a zero.

namespace
{
constexpr size_t codeIndex = 2;
constexpr size_t payloadIndex = 3;
constexpr size_t valueIndex = 4;
constexpr size_t boardSizesIndex = 4;
constexpr size_t boardVariantIndex = 8;

/** The reply's bytes after F0, without the closing F7. */
struct Reply
{
    const uint8_t* body;
    size_t dataLength;

    bool reaches (size_t index) const { return index < dataLength; }
    int at (size_t index) const { return body[index]; }
};

Reply replyOf (const uint8_t* body, size_t length)
{
    if (length > 0 && body[length - 1] == sysexEnd)
        --length;

    return { body, length };
}

const char* modeReplyLine (uint8_t code)
{
    switch (code)
    {
        case LEG_OUT_VELOCITY_MODE:
            return "midi out to velocity mode";
        case LEG_OUT_RAW_POSITION_MODE:
            return "midi out to raw position mode";
        case LEG_OUT_SCALED_POSITION_MODE:
            return "midi out to scaled position mode";
        case LEG_OUT_MUTE_MODE:
            return "midi out to mute mode";
        case LEG_KEY_ADJUST:
            return "Key adjust start";
        case LEG_PARAMETER_RESET:
        case LEG_FACTORY_RESTORE:
            return "Parameter Reset";
        case LEG_DEEP_CHILL:
            return "Target to deep chill mode";
        default:
            return nullptr;
    }
}

/** Value replies that only post their value. */
const char* valueReplyFormat (uint8_t code)
{
    switch (code)
    {
        case LEG_LINEAR_VELOCITY_GAIN:
            return "Linear Velocity Gain:  %02d";
        case LEG_RELEASE_POSITION:
            return "Release Position:  %02x";
        case LEG_WINDOW_SIZE:
            return "Window Size:  %02d";
        case LEG_AFTER_PRESSURE_RESOLUTION:
            return "After Pressure Resolution:  %02d";
        case LEG_MINIMUM_VELOCITY:
            return "Minimum Velocity:  %02d";
        case LEG_SERIAL_NUMBER:
            return "serial number  %02d";
        case LEG_SUSTAIN:
            return "Sustain: %02d";
        default:
            return nullptr;
    }
}

int floorDivide (int value, int divisor)
{
    return (value >= 0 ? value : value - (divisor - 1)) / divisor;
}

void handleTranspose (int value, InstrumentReports& reports)
{
    // 60 is middle C; values below 36 mean no transpose at all.
    const int semitones = value >= 36 ? value - 60 : 0;
    const int octaves = floorDivide (semitones, 12);

    reports.settingReported (Setting::transpose, semitones - octaves * 12);
    reports.settingReported (Setting::octave, octaves);
}

void handleBoardSize (const Reply& reply, ActivityLog& log, InstrumentReports& reports)
{
    uint8_t sizes[LegacyReplyState::boardCount];
    int total = 0, boardsFitted = 0, onlyBoardSize = 0;

    for (int i = 0; i < LegacyReplyState::boardCount; ++i)
    {
        sizes[i] = (uint8_t) reply.at (boardSizesIndex + (size_t) i);
        total += sizes[i];

        if (sizes[i] != 0)
        {
            ++boardsFitted;
            onlyBoardSize = sizes[i];
        }
    }

    total %= 256;

    log.postInActivityLine (
        juce::String::formatted ("BoardSize report %d %d %d %d", sizes[0], sizes[1], sizes[2], sizes[3]));

    // With a single board the line shows that board's size, wherever it sits.
    if (boardsFitted == 1)
        log.postInActivityLine (juce::String::formatted ("%d Notes: 1 Board sized:%d", total, onlyBoardSize));
    else
        log.postInActivityLine (juce::String::formatted ("%d Notes -> %d Boards sized:%d %d %d %d", total, boardsFitted,
                                                         sizes[3], sizes[2], sizes[1], sizes[0]));

    const int variant = reply.at (boardVariantIndex);
    reports.boardSizesReported (sizes, (uint8_t) (variant == 4 || variant == 3 ? variant : 1));
}

juce::String pedalName (int pedal)
{
    static const char* const names[] = { " front pedal ", " back pedal ", " aux 2 pedal ", " aux 3 pedal " };
    return names[pedal & 3];
}

juce::String pedalControllerText (int controller)
{
    switch (controller)
    {
        case 11:
            return " expression";
        case 64:
            return " sustain";
        case 67:
            return " soft";
        default:
            return juce::String::formatted (" contr# %3d", controller);
    }
}

juce::String pedalModeText (int mode)
{
    static const char* const modes[] = { " off", " switch", " smooth", " raw" };
    return juce::isPositiveAndBelow (mode, 4) ? modes[mode] : " bad data";
}

void handlePedalConfig (const Reply& reply, LegacyReplyState& state, ActivityLog& log)
{
    const int pedal = (reply.at (payloadIndex) >> 4) & 3;
    PedalRecord& record = state.pedalRecords[pedal];

    for (size_t i = payloadIndex; reply.reaches (i + 1); i += 2)
    {
        const uint8_t value = (uint8_t) reply.at (i + 1);

        switch (reply.at (i) & 0x0F)
        {
            case 0:
                record.mode = value;
                break;
            case 1:
                record.hysteresis = value;
                break;
            case 2:
                record.controllerNumber = value;
                break;
            case 4:
                record.key4Field = value;
                break;
            case 5:
                record.key5Field = value;
                break;
            case 6:
                record.flags = (uint8_t) (value & 3);
                break;
            case 9:
                record.channel = (uint8_t) (value & 0x0F);
                break;
            default:
                break;
        }
    }

    log.postInActivityLine (pedalName (pedal) + pedalControllerText (record.controllerNumber) +
                            pedalModeText (record.mode) + ((record.flags & 1) != 0 ? " inverted" : "") +
                            juce::String::formatted (" chan #%2d", record.channel + 1) +
                            juce::String::formatted (" hyst %2d", (int) record.hysteresis));
}

/** The reply's text, one character per byte. It ends at a zero byte, as
        the instrument's own strings do. */
juce::String textOf (const Reply& reply)
{
    juce::String text;

    for (size_t i = payloadIndex; reply.reaches (i) && reply.at (i) != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) reply.at (i));

    return text;
}

void countProgressDot (LegacyReplyState& state)
{
    // An update sends 93 dots; the count starts over after that many.
    constexpr int dotsPerUpdate = 93;
    constexpr float dotsPerPhase = 29.0f;

    if (state.progressDotCount >= dotsPerUpdate)
        state.progressDotCount = 0;

    const int phase = state.progressDotCount <= 30 ? 0 : (state.progressDotCount <= 60 ? 1 : 2);
    float& counter = state.progressPhaseCounters[phase];
    const float phaseStart = 0.25f * (float) (phase + 1);

    // The phases hold a dot or two more than their quarter: each board's
    // share stops at the end of its quarter, so the bar never runs back.
    state.firmwareProgress = juce::jmin (phaseStart + 0.25f, counter / dotsPerPhase * 0.25f + phaseStart);
    counter += 1.0f;
    ++state.progressDotCount;
}

void handleVersionText (const Reply& reply, LegacyReplyState& state, ActivityLog& log, InstrumentReports& reports)
{
    const juce::String text = textOf (reply);

    if (text.startsWith ("P:0"))
    {
        reports.boardVersionReported (state.versionSlotIndex, boardVersionLineFromText (text));

        if (++state.versionSlotIndex >= LegacyReplyState::boardCount)
            state.versionSlotIndex = 0;
    }

    log.postInActivityLine (text);

    if (text == ".")
        countProgressDot (state);
}

/** Number of bytes after F0 (F7 excluded) that a reply with this code
        must have to be read: up to and including the last byte it reads. */
size_t bytesNeededFor (uint8_t code)
{
    switch (code)
    {
        case LEG_BOARD_SIZE:
            return boardVariantIndex + 1;
        case LEG_PEDAL_CONFIG:
            return payloadIndex + 2; // at least one key/value pair
        case LEG_VERSION_TEXT:
            return payloadIndex; // the text may be empty
        default:
            return modeReplyLine (code) != nullptr ? codeIndex + 1 : valueIndex + 1;
    }
}
} // namespace

juce::String boardVersionLineFromText (const juce::String& text)
{
    const juce::String version = text.substring (text.indexOf ("v:"), text.indexOf ("size")).trim();

    const int dateMarker = text.indexOf ("k");
    const juce::String date = text.substring (dateMarker + 1, dateMarker + 13).trim();

    const juce::String month = date.upToFirstOccurrenceOf (" ", false, false).trim();
    const juce::String rest = date.fromFirstOccurrenceOf (" ", false, false).trim();
    const juce::String day = rest.upToFirstOccurrenceOf (" ", false, false).trim();
    const juce::String year = rest.fromFirstOccurrenceOf (" ", false, false).trim();

    return version.replace ("v:", "v") + "_" + day + month + year;
}

void parseLegacyReply (const uint8_t* body, size_t length, LegacyReplyState& state, ActivityLog& log,
                       InstrumentReports& reports)
{
    const Reply reply = replyOf (body, length);

    if (! reply.reaches (codeIndex))
        return;

    const auto code = (uint8_t) reply.at (codeIndex);

    if (! reply.reaches (bytesNeededFor (code) - 1))
        return;

    if (auto* line = modeReplyLine (code))
    {
        log.postInActivityLine (line);
        return;
    }

    if (auto* format = valueReplyFormat (code))
    {
        log.postInActivityLine (juce::String::formatted (format, reply.at (valueIndex)));

        if (code == LEG_SERIAL_NUMBER)
            reports.serialNumberReported (reply.at (valueIndex));

        return;
    }

    switch (code)
    {
        case LEG_VELOCITY:
        {
            const int sensitivity = reply.at (valueIndex) - velocitySensitivityOffset;
            log.postInActivityLine (juce::String::formatted ("Velocity:  %02d", sensitivity));
            reports.settingReported (Setting::velocitySensitivity, sensitivity);

            // A sensitivity out of range is no setting the tool can follow.
            if (sensitivity < lowestVelocitySensitivity || sensitivity > highestVelocitySensitivity)
                break;

            // The instrument plays with its pressure on.
            reports.settingReported (Setting::pressureMode, 1);
            break;
        }

        case LEG_VELOCITY_INTERCEPT:
            log.postInActivityLine ("new velocity intercept" + juce::String (reply.at (valueIndex)));
            break;

        case LEG_AFTERTOUCH_GAIN:
        {
            const int gain = reply.at (valueIndex);
            log.postInActivityLine (juce::String::formatted ("AfterTouch Gain:  %02d", gain));
            reports.settingReported (Setting::pressureGain, gain);
            break;
        }

        case LEG_EXPO_VEL_SHAPE:
            log.postInActivityLine (juce::String::formatted ("ExpoVelShape:  %02d", reply.at (valueIndex)));
            reports.settingReported (Setting::velocityCurve, reply.at (valueIndex));
            break;

        case LEG_KEY_SPLIT:
            log.postInActivityLine (juce::String::formatted ("Key Split Note: %02d", reply.at (valueIndex)));
            reports.settingReported (Setting::keySplit, reply.at (valueIndex));
            break;

        case LEG_TRANSPOSE:
            log.postInActivityLine (juce::String::formatted ("Transpose: %02d", reply.at (valueIndex)));
            handleTranspose (reply.at (valueIndex), reports);
            break;

        case LEG_MIDI_CHANNEL:
            log.postInActivityLine (juce::String::formatted ("Midi Channel: %02d", reply.at (valueIndex) + 1));
            reports.settingReported (Setting::midiChannel, reply.at (valueIndex) + 1);
            break;

        case LEG_BOARD_SIZE:
            handleBoardSize (reply, log, reports);
            break;
        case LEG_PEDAL_CONFIG:
            handlePedalConfig (reply, state, log);
            break;
        case LEG_VERSION_TEXT:
            handleVersionText (reply, state, log, reports);
            break;

        default:
            break; // LEG_PARAMETER_16, LEG_PARAMETER_1B, LEG_PARAMETER_24 and unknown codes: silent
    }
}
