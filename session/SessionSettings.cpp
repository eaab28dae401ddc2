// The instrument's settings: the one way of changing them, and what the
// instrument reports about them and about itself.

#include "session/InstrumentSession.h"

#include "protocol/AdvancedParameters.h"
#include "protocol/MessageCatalogue.h"
#include "session/SettingInfo.h"

namespace
{
/** Control change values of the resolution and transmission switches. */
constexpr int controllerValueLow = 0x00;  // 7-bit, transmission off
constexpr int controllerValueHigh = 0x40; // 14-bit, transmission on
// The note that stands for no shift: sendMiddleCReference adds the octaves and semitones to it.
constexpr int middleC = 60;
constexpr int maxGain = 127;

// Only values above zero get a sign put in front: 2 gives "+2", 0 gives "0" and -1 keeps its own
// minus.
juce::String signedText (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}

/** The keyboard setup slider that sends a setting, if any. */
std::optional<Setting> settingOfSlider (KeyboardSetupSlider slider)
{
    // Not the exact inverse of keyboardSetupSliderOf: sensitivity is mapped here, so that a move
    // of the dialog's slider is recorded, but not there, because changeSetting sends velocity
    // sensitivity through sendSettingChange.
    switch (slider)
    {
        case KeyboardSetupSlider::sensitivity:
            return Setting::velocitySensitivity;
        case KeyboardSetupSlider::sharpAdjust:
            return Setting::sharpAdjust;
        case KeyboardSetupSlider::hardLevel:
            return Setting::hardLevel;
        case KeyboardSetupSlider::softLevel:
            return Setting::softLevel;
        case KeyboardSetupSlider::velocityMin:
            return Setting::velocityMin;
        case KeyboardSetupSlider::stepNumber:
            return Setting::stepNumber;
        case KeyboardSetupSlider::noteOnPosition:
            return Setting::noteOnPosition;
        case KeyboardSetupSlider::noteOffPosition:
            return Setting::noteOffPosition;
        case KeyboardSetupSlider::polyphonicMin:
        case KeyboardSetupSlider::polyphonicMax:
        case KeyboardSetupSlider::channelPressureMin:
        case KeyboardSetupSlider::channelPressureMax:
            break; // logged only: nothing of the instrument's
    }

    return std::nullopt;
}

/** The keyboard setup slider whose message carries a performance
    parameter; nothing for the CONTROLS panel's settings. */
std::optional<KeyboardSetupSlider> keyboardSetupSliderOf (Setting setting)
{
    // A setting that returns a slider here is sent by sendKeyboardSetupValue and may come back
    // clamped. Velocity sensitivity falls into the default and takes the sendSettingChange path.
    switch (setting)
    {
        case Setting::sharpAdjust:
            return KeyboardSetupSlider::sharpAdjust;
        case Setting::hardLevel:
            return KeyboardSetupSlider::hardLevel;
        case Setting::softLevel:
            return KeyboardSetupSlider::softLevel;
        case Setting::velocityMin:
            return KeyboardSetupSlider::velocityMin;
        case Setting::stepNumber:
            return KeyboardSetupSlider::stepNumber;
        case Setting::noteOnPosition:
            return KeyboardSetupSlider::noteOnPosition;
        case Setting::noteOffPosition:
            return KeyboardSetupSlider::noteOffPosition;
        default:
            return std::nullopt;
    }
}
} // namespace

//==============================================================================
double InstrumentSession::shownValue (Setting setting) const
{
    const auto& entry = instrumentModel.entry (setting);
    const auto& info = settingInfo (setting);

    // The split is answered from splitNote before the model is asked, because setSplitNotes is
    // what keeps the keyboard's zones and this number together.
    if (setting == Setting::keySplit)
        return splitNote; // a split past the range leaves the split as it was

    if (entry.state == InstrumentModel::State::known)
        return entry.value;

    // A value outside the range of a namedOnly setting is not clamped, since its nearest end would
    // be a different choice; it falls through to the defaults below, as an unknown value does.
    if (entry.state == InstrumentModel::State::outOfRange && ! info.namedOnly)
        return juce::jlimit (info.minimum, info.maximum, entry.value); // a slider stops at its end

    // What the CONTROLS panel shows before the instrument has told.
    switch (setting)
    {
        case Setting::midiChannel:
            return 1;
        case Setting::sustainMode:
            return 2;
        case Setting::pressureMode:
            return 1;
        default:
            return 0;
    }
}

int InstrumentSession::getSustainMode() const
{
    return (int) shownValue (Setting::sustainMode);
}

// Returns false, with nothing sent or recorded, when the value is not accepted or the other half
// of the middle C note cannot be shown. True means the change was passed on, not that the
// instrument confirmed it; its report arrives later through settingReported.
bool InstrumentSession::changeSetting (Setting setting, double value)
{
    if (! settingInfo (setting).accepts (value))
        return false;

    if (setting == Setting::transpose || setting == Setting::octave)
    {
        // One middle-C note carries both: an other half the tool cannot
        // show makes no note.
        const auto other = setting == Setting::transpose ? Setting::octave : Setting::transpose;

        if (instrumentModel.entry (other).state == InstrumentModel::State::outOfRange)
            return false;
    }

    if (setting == Setting::pressureMode)
    {
        // The gain carries the mode: "Pressure OFF" holds it at 0 and
        // remembers it, "Pressure ON" brings it back.
        const int gain = (int) shownValue (Setting::pressureGain);
        // The gain has to be read before this point, and the mode is recorded before the gain
        // changes, so listeners hear of the mode first and the gain second.
        recordSetting (setting, value);

        if (value == 0)
            savedPressureGain = gain;

        // With a gain of 40, switching off saves 40 and sends 0; switching on then finds a gain of
        // 0 and sends 40 again.
        const int newGain = value == 0 ? 0 : savedPressureGain;

        // The nested call takes the ordinary path at the end of this method, so it sends, logs and
        // records the gain like a move of its own control. An unchanged gain sends no message.
        if (newGain != gain)
            changeSetting (Setting::pressureGain, newGain);

        return true;
    }

    if (const auto slider = keyboardSetupSliderOf (setting))
    {
        // Sent as the keyboard setup dialog sends it, clamped where the
        // instrument needs it.
        const auto clamped = sendKeyboardSetupValue (*slider, value, *this, log);
        // An empty result means no clamping took place, so the requested value is recorded;
        // otherwise the model gets the clamped one, which is what went to the instrument.
        recordSetting (setting, clamped.value_or (value));
        return true;
    }

    // The message is handed on before the model changes, so listeners of settingChanged are told
    // after the send. The message takes a whole number, while the model keeps the value as given.
    sendSettingChange (setting, (int) value);
    recordSetting (setting, value);
    return true;
}

// Builds the message and the activity line for one setting but leaves the model alone;
// changeSetting checks the value beforehand and records it afterwards.
void InstrumentSession::sendSettingChange (Setting setting, int value)
{
    // The control changes below go out on the channel the tool shows, which is 1 until the
    // instrument has reported one. The limit keeps the number in the 1 to 16 that JUCE's
    // controllerEvent requires.
    const int channel = juce::jlimit (1, 16, (int) shownValue (Setting::midiChannel));

    switch (setting)
    {
        case Setting::midiChannel:
            // The message counts channels from zero: channel 1 goes out as 0 and channel 16 as 15.
            sendMessage (legacySet (LEG_MIDI_CHANNEL, (uint8_t) (value - 1)));
            break;

        case Setting::midiResolution:
            // Without an output neither the message nor its log line is produced, though
            // changeSetting still records the choice.
            if (outputFound == 1)
            {
                // 14 selects the high controller value; anything else is sent and logged as 7-bit.
                const bool fourteenBit = value == 14;
                sendMessageNow (juce::MidiMessage::controllerEvent (
                    channel, ccMidiResolution, fourteenBit ? controllerValueHigh : controllerValueLow));
                log.postOutActivityLine (juce::String ("MIDI Thinning: ") +
                                         (fourteenBit ? "14-bit Mode" : "7-bit Mode"));
            }
            break;

        case Setting::ccTransmit:
            if (outputFound == 1)
            {
                const bool on = value == 1;
                sendMessageNow (juce::MidiMessage::controllerEvent (channel, ccControllerTransmission,
                                                                    on ? controllerValueHigh : controllerValueLow));
                log.postOutActivityLine (juce::String ("Local Control: ") + (on ? "ON" : "OFF"));
            }
            break;

        case Setting::transpose:
            log.postOutActivityLine ("SemiTone Shift: +" + juce::String (value));
            // The new value is passed in directly because the model still holds the old one; only
            // the other half of the note comes from shownValue. The octave case does the same the
            // other way round.
            sendMiddleCReference (value, (int) shownValue (Setting::octave));
            break;

        case Setting::octave:
            log.postOutActivityLine ("Octave Shift: " + signedText (value));
            sendMiddleCReference ((int) shownValue (Setting::transpose), value);
            break;

        case Setting::sustainMode:
            sendMessage (pedalModeSet ((uint8_t) value));
            log.postOutActivityLine (juce::String ("Sustain Mode: ") +
                                     (value == 1 ? "Sustain On/Off" : "Sustain Smooth"));
            break;

        case Setting::velocitySensitivity:
            // The offset is applied to the message only; the log line and the model keep the
            // number the user sees.
            sendMessage (legacySet (LEG_VELOCITY, (uint8_t) (value + velocitySensitivityOffset)));
            log.postOutActivityLine ("New Velocity Sensitivity: " + juce::String (value));
            break;

        case Setting::pressureGain:
        {
            // A gain above 127 goes out as 127, and the log line names the capped number.
            const int gain = juce::jmin (value, maxGain);
            sendMessage (legacySet (LEG_AFTERTOUCH_GAIN, (uint8_t) gain));
            log.postOutActivityLine ("New After Pressure Gain: " + juce::String (gain));
            break;
        }

        case Setting::keySplit:
            if (outputFound == 1)
                sendMessage (keySplitSet (value));

            // Has to run before the two log lines, which read the zone limits it sets. It also
            // runs without an output, so the keyboard's zones follow the choice either way. A
            // split at 60 ends the low zone at 59 and starts the high zone at 60.
            setSplitNotes (value);
            log.postOutActivityLine ("Low Zone: C0 to " + noteName (splitNoteLower));
            log.postOutActivityLine ("High Zone: " + noteName (splitNoteUpper) + " to C6");
            break;

        case Setting::velocityCurve:
            sendAdvancedParameter (AdvancedParameter::velocityCurve, value, *this, log);
            break;
        case Setting::pressureResolution:
            sendAdvancedParameter (AdvancedParameter::pressureResolution, value, *this, log);
            break;
        case Setting::blackKeyOffset:
            sendAdvancedParameter (AdvancedParameter::blackKeyOffset, value, *this, log);
            break;

        // These are listed instead of using a default, so that a compiler that checks enum
        // switches can point out a newly added setting that has no case here.
        case Setting::pressureMode: // through the gain
        case Setting::sharpAdjust:  // the keyboard setup's values: see changeSetting
        case Setting::hardLevel:
        case Setting::softLevel:
        case Setting::velocityMin:
        case Setting::stepNumber:
        case Setting::noteOnPosition:
        case Setting::noteOffPosition:
            break;
    }
}

// Sends both shifts as one absolute note. One octave down and three semitones up is 60 - 12 + 3 =
// 51.
void InstrumentSession::sendMiddleCReference (int semitones, int octaves)
{
    const int note = middleC + 12 * octaves + semitones;
    log.postOutActivityLine ("New Middle C Reference " + noteName (note));
    sendMessage (legacySet (LEG_TRANSPOSE, (uint8_t) note));
}

// Sends first and checks afterwards, unlike changeSetting. The result is handed back so the caller
// can tell whether the value was clamped: empty means it was not.
std::optional<double> InstrumentSession::changeKeyboardSetupValue (KeyboardSetupSlider slider, double value)
{
    const auto clamped = sendKeyboardSetupValue (slider, value, *this, log);

    if (const auto setting = settingOfSlider (slider))
    {
        const auto sent = clamped.value_or (value);

        // A value the setting does not accept leaves the model as it was, although the slider's
        // message has been dealt with. The pressure range sliders have no setting and so record
        // nothing.
        if (settingInfo (*setting).accepts (sent))
            recordSetting (*setting, sent);
    }

    return clamped;
}

void InstrumentSession::restoreAdvancedDefaults (int mode)
{
    // Any mode other than afterPressureMode restores the velocity curve. Going through
    // changeSetting gets each default sent, recorded and announced like a user's change.
    if (mode == afterPressureMode)
    {
        changeSetting (Setting::pressureResolution, defaultPressureResolution);
        changeSetting (Setting::blackKeyOffset, defaultBlackKeyOffset);
    }
    else
    {
        changeSetting (Setting::velocityCurve, defaultVelocityCurve);
    }
}

void InstrumentSession::restoreFactorySettings()
{
    log.postOutActivityLine ("Factory Restore");
    // Goes out before the queries below, so that their answers carry the restored values rather
    // than the old ones.
    sendMessage (legacyCommand (LEG_FACTORY_RESTORE));

    // The restore changes these three; the instrument reports them back.
    if (inputFound == 1 && outputFound == 1)
        for (auto code : { LEG_KEY_SPLIT, LEG_TRANSPOSE, LEG_MIDI_CHANNEL })
            sendMessage (legacyQuery (code));

    // The instrument does not report its resolution: after the restore the
    // tool no longer knows it, and its chooser says so whatever it showed.
    instrumentModel.forget (Setting::midiResolution);
    // Once forgotten, the resolution is shown as 0 by shownValue, which is not the 14 of the
    // 14-bit choice.
    notifySettingChanged (Setting::midiResolution);
}

void InstrumentSession::queryParameters()
{
    // Logged before the port check, so the line appears even when no query can go out. The check
    // asks for both directions because a query without an input would bring no answer.
    log.postOutActivityLine ("Querying Parameters...");

    if (inputFound != 1 || outputFound != 1)
        return;

    for (auto code : { LEG_VELOCITY, LEG_AFTERTOUCH_GAIN, LEG_KEY_SPLIT, LEG_TRANSPOSE, LEG_MIDI_CHANNEL,
                       LEG_AFTER_PRESSURE_RESOLUTION })
        sendMessage (legacyQuery (code));

    sendUmpPacket (parameterQueryPacket (PARAM_PRESSURE_SHARP_OFFSET));
    sendUmpPacket (parameterQueryPacket (PARAM_PRESSURE_RESOLUTION));
    sendMessage (legacyQuery (LEG_EXPO_VEL_SHAPE));
    sendUmpPacket (parameterQueryPacket (PARAM_SUSTAIN_PEDAL_MODE));
}

// Applies the values in the given order and carries on past a refusal. Order matters where
// settings share a message: a pressure mode placed after a pressure gain replaces that gain with 0
// or the saved one. Transpose and octave each send their own middle C note, the second holding
// both shifts.
std::vector<SettingValue> InstrumentSession::applySettings (const std::vector<SettingValue>& values)
{
    std::vector<SettingValue> refused;

    for (const auto& value : values)
        if (! changeSetting (value.setting, value.value))
            refused.push_back (value);

    return refused;
}

void InstrumentSession::querySettingsToConfirm()
{
    log.postOutActivityLine ("Confirming Settings...");

    if (inputFound != 1 || outputFound != 1)
        return;

    // The instrument's answer to LEG_AFTER_PRESSURE_RESOLUTION is only
    // logged; the parameter query reports the resolution.
    for (auto code :
         { LEG_VELOCITY, LEG_AFTERTOUCH_GAIN, LEG_KEY_SPLIT, LEG_TRANSPOSE, LEG_MIDI_CHANNEL, LEG_EXPO_VEL_SHAPE })
        sendMessage (legacyQuery (code));

    // These three are asked for by parameter address; the six above use legacy codes.
    // noteAwaitedAnswers has a case for each of the nine, so a query added here needs one there as
    // well.
    for (auto address : { PARAM_PRESSURE_SHARP_OFFSET, PARAM_PRESSURE_RESOLUTION, PARAM_SUSTAIN_PEDAL_MODE })
        sendUmpPacket (parameterQueryPacket (address));
}

// Works out from a message's bytes which settings the instrument will report in answer and adds
// one to the count of each. settingReported takes one off per report, so a count above zero means
// an answer is still due.
void InstrumentSession::noteAwaitedAnswers (const uint8_t* bytes, size_t length)
{
    const auto owe = [this] (std::initializer_list<Setting> settings)
    {
        for (auto setting : settings)
            ++awaitedAnswers[(size_t) setting];
    };

    // A legacy query or set of a value, F0 09 00 code flag v v v v F7: the
    // instrument answers both with the value it holds.
    constexpr size_t valueFrameSize = 10;

    // The length is compared first, so the bytes read afterwards are known to exist.
    if (length == valueFrameSize && bytes[1] == makerId && bytes[2] == legacyFrameMarker)
    {
        switch (bytes[3])
        {
            case LEG_VELOCITY:
                return owe ({ Setting::velocitySensitivity });
            case LEG_AFTERTOUCH_GAIN:
                return owe ({ Setting::pressureGain });
            case LEG_KEY_SPLIT:
                return owe ({ Setting::keySplit });
            case LEG_TRANSPOSE:
                // One note carries both shifts, so a single query or set makes a report due for
                // each of them.
                return owe ({ Setting::transpose, Setting::octave });
            case LEG_MIDI_CHANNEL:
                return owe ({ Setting::midiChannel });
            case LEG_EXPO_VEL_SHAPE:
                return owe ({ Setting::velocityCurve });
            // Other codes, such as the LEG_AFTER_PRESSURE_RESOLUTION query that queryParameters
            // sends, change no count.
            default:
                return;
        }
    }

    // A parameter query: the report carries the parameter's value.
    constexpr size_t queryFrameSize = 24;
    // Each 32-bit word is packed into five bytes, so the third word starts at 3 + 10 = 13. The
    // whole frame is three leading bytes, four such words and the end byte: 3 + 20 + 1 = 24.
    constexpr size_t addressGroup = 3 + 2 * 5;

    if (length == queryFrameSize && bytes[1] == makerId && bytes[2] == UMP_PARAMETER_QUERY)
    {
        switch (unpackUmpWord (bytes + addressGroup))
        {
            case PARAM_PRESSURE_SHARP_OFFSET:
                return owe ({ Setting::blackKeyOffset });
            case PARAM_PRESSURE_RESOLUTION:
                return owe ({ Setting::pressureResolution });
            case PARAM_SUSTAIN_PEDAL_MODE:
                return owe ({ Setting::sustainMode });
            default:
                return;
        }
    }
}

//==============================================================================
void InstrumentSession::recordSetting (Setting setting, double value)
{
    // Listeners are told only when the model's setByTool returns true.
    if (instrumentModel.setByTool (setting, value))
        notifySettingChanged (setting);
}

void InstrumentSession::notifySettingChanged (Setting setting)
{
    notifyListeners ([setting] (Listener& l) { l.settingChanged (setting); });
}

void InstrumentSession::setSplitNotes (int note)
{
    splitNoteLower = (uint8_t) (note - 1); // 255 when not split
    splitNoteUpper = (uint8_t) note;
    // All three fields are written before the listeners run, so a listener that reads them finds
    // one consistent split. A running key calibration holds a reference to splitNote and sees the
    // new value as well.
    splitNote = note;
    notifyListeners ([] (Listener& l) { l.keySplitChanged(); });
}

//==============================================================================
void InstrumentSession::settingReported (Setting setting, double value)
{
    // Counted before the early return below, because a report that changes nothing is still an
    // answer. The floor of zero absorbs reports that nobody asked for, which would otherwise
    // cancel out a later query.
    auto& awaited = awaitedAnswers[(size_t) setting];
    awaited = juce::jmax (0, awaited - 1);

    if (! instrumentModel.setReported (setting, value))
        return;

    // The keyboard's zones follow a split the tool can show.
    if (setting == Setting::keySplit && instrumentModel.isKnown (setting))
        setSplitNotes ((int) value);

    // Also reached for a split outside the range: the zones then stay as they were, but listeners
    // still learn that the setting's entry changed. For a split that can be shown, keySplitChanged
    // comes first.
    notifySettingChanged (setting);
}

void InstrumentSession::boardSizesReported (const uint8_t (&keyCounts)[boardCount], uint8_t variant)
{
    // The built-in array is copied into a std::array, the form in which the model takes the
    // counts.
    std::array<uint8_t, boardCount> counts;
    std::copy (std::begin (keyCounts), std::end (keyCounts), counts.begin());

    // Listeners hear of board sizes only when the model's setter returns true; the version and
    // serial number reports below follow the same rule.
    if (instrumentModel.setBoardSizes (counts, variant))
        notifyListeners ([] (Listener& l) { l.instrumentInfoChanged(); });
}

void InstrumentSession::boardVersionReported (int board, const juce::String& versionLine)
{
    if (instrumentModel.setBoardVersion (board, versionLine))
        notifyListeners ([] (Listener& l) { l.instrumentInfoChanged(); });
}

void InstrumentSession::serialNumberReported (int serialNumber)
{
    if (instrumentModel.setSerialNumber (serialNumber))
        notifyListeners ([] (Listener& l) { l.instrumentInfoChanged(); });
}
