/*
 * Describes the settings in one table and turns their values into text and back. The table is
 * built on first use and then looked up by enumerator or by name. Reading a text takes two steps:
 * valueOf() finds the number it stands for without checking the range, then accepts() decides
 * whether the tool may set it. Named values such as "off" are tried before ranges and note names.
 */
#include "session/SettingInfo.h"

#include <cmath>

namespace
{
SettingInfo range (Setting setting, const char* name, double minimum, double maximum, bool wholeNumbers = true)
{
    return { setting, name, minimum, maximum, wholeNumbers, {}, false, false };
}

// The values must be listed in ascending order and not be empty, as the first and last become
// minimum and maximum. A braced list is evaluated left to right, so both are read before the
// vector is moved from.
SettingInfo choice (Setting setting, const char* name, std::vector<SettingInfo::NamedValue> values)
{
    return { setting, name, values.front().value, values.back().value, true, std::move (values), true, false };
}

std::vector<SettingInfo> makeSettings()
{
    // The rows must follow the order of Setting, because settingInfo() uses the enumerator as
    // index. The assertion below compares the count alone and does not notice two swapped rows.
    std::vector<SettingInfo> settings {
        range (Setting::midiChannel, "channel", 1, 16),
        choice (Setting::midiResolution, "resolution", { { 7, "7-bit" }, { 14, "14-bit" } }),
        choice (Setting::ccTransmit, "cc-transmit", { { 0, "off" }, { 1, "on" } }),
        range (Setting::velocitySensitivity, "velocity-sensitivity", -16, 16),
        range (Setting::pressureGain, "pressure-gain", 0, 100),
        { Setting::keySplit, "split", 28, 100, true, { { 0, "off" } }, false, true },
        range (Setting::transpose, "transpose", 0, 11),
        range (Setting::octave, "octave", -2, 2),
        choice (Setting::sustainMode, "sustain-mode", { { 1, "on-off" }, { 2, "smooth" } }),
        choice (Setting::pressureMode, "pressure-mode", { { 0, "off" }, { 1, "on" } }),
        range (Setting::velocityCurve, "velocity-curve", 0, 16),
        range (Setting::pressureResolution, "pressure-resolution", 2, 12),
        range (Setting::blackKeyOffset, "black-key-offset", -15, 15),
        range (Setting::sharpAdjust, "sharp-adjust", -46, 16),
        range (Setting::hardLevel, "hard-level", 1, 16, false),
        range (Setting::softLevel, "soft-level", 0.05, 0.5, false),
        range (Setting::velocityMin, "velocity-min", 1, 16, false),
        range (Setting::stepNumber, "step-number", 0, 32),
        range (Setting::noteOnPosition, "note-on-position", 0, 100, false),
        range (Setting::noteOffPosition, "note-off-position", 0, 100, false),
    };

    jassert ((int) settings.size() == settingCount);
    return settings;
}

const SettingInfo::NamedValue* namedValue (const SettingInfo& info, double value)
{
    for (const auto& named : info.namedValues)
        if (named.value == value)
            return &named;

    return nullptr;
}

const char* const noteLetters[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

const std::vector<SettingInfo>& allSettings()
{
    static const auto settings = makeSettings();
    return settings;
}

const SettingInfo& settingInfo (Setting setting)
{
    return allSettings()[(size_t) setting];
}

const SettingInfo* findSetting (const juce::String& name)
{
    for (const auto& info : allSettings())
        if (name == info.name)
            return &info;

    return nullptr;
}

bool SettingInfo::accepts (double value) const
{
    // A named value may lie outside the range: 0 is "off" for split, whose notes run from 28 to
    // 100.
    if (namedValue (*this, value) != nullptr)
        return true;

    if (namedOnly || ! std::isfinite (value) || value < minimum || value > maximum)
        return false;

    return ! wholeNumbers || value == std::floor (value);
}

bool SettingInfo::canShow (double value) const
{
    if (namedValue (*this, value) != nullptr)
        return true;

    return ! namedOnly && std::isfinite (value) && value >= minimum && value <= maximum;
}

juce::String SettingInfo::textOf (double value) const
{
    if (const auto* named = namedValue (*this, value))
        return named->name;

    if (noteNames)
        return noteName ((int) value);

    if (wholeNumbers && value == std::floor (value))
        return juce::String ((int64_t) value);

    return juce::String (value);
}

std::optional<double> SettingInfo::valueOf (const juce::String& text) const
{
    const auto trimmed = text.trim();

    for (const auto& named : namedValues)
        if (trimmed == named.name)
            return named.value;

    // A choice takes its names alone: for resolution "7-bit" is read as 7, but "7" is refused.
    if (namedOnly || trimmed.isEmpty())
        return std::nullopt;

    if (noteNames)
    {
        if (const auto note = noteNumber (trimmed))
            return (double) *note;

        return std::nullopt;
    }

    // A plain decimal number: no exponent, no hexadecimal, nothing after it.
    const auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

    // One sign has been cut off already, so "-5" passes and "--5" fails here, as does "1.2.3" with
    // its second dot.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789.") ||
        digits.indexOfChar ('.') != digits.lastIndexOfChar ('.') || digits == ".")
        return std::nullopt;

    // Out of range is not refused here: "17" for channel comes back as 17, so the caller can tell
    // it from a text that is no number.
    return trimmed.getDoubleValue();
}

// For split this gives "off|E0..E6", with 28 and 100 written as notes.
juce::String SettingInfo::describeValues() const
{
    juce::StringArray names;

    for (const auto& named : namedValues)
        names.add (named.name);

    if (! namedOnly)
        names.add (noteNames ? noteName ((int) minimum) + ".." + noteName ((int) maximum)
                             : juce::String (minimum) + ".." + juce::String (maximum));

    return names.joinIntoString ("|");
}

juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

std::optional<int> noteNumber (const juce::String& name)
{
    const auto trimmed = name.trim();
    const int octaveStart = trimmed.indexOfAnyOf ("-0123456789");

    // The index is -1 when there is no octave and 0 when no letter comes before it.
    if (octaveStart <= 0)
        return std::nullopt;

    const auto letters = trimmed.substring (0, octaveStart);
    int letterIndex = -1;

    for (int i = 0; i < 12; ++i)
        if (letters == noteLetters[i])
            letterIndex = i;

    const auto octaveText = trimmed.substring (octaveStart);
    const auto digits = octaveText.startsWithChar ('-') ? octaveText.substring (1) : octaveText;

    if (letterIndex < 0 || digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 2)
        return std::nullopt;

    // Octaves start at -2, hence the added 2: C3 gives 0 + 12 * 5 = 60 and G8 gives 7 + 12 * 10 =
    // 127, while G#8 would be 128 and is refused below.
    const int note = letterIndex + 12 * (octaveText.getIntValue() + 2);

    if (note < 0 || note > 127)
        return std::nullopt;

    return note;
}
