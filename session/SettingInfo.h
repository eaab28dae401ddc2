#pragma once

#include "protocol/InstrumentReports.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What the tool knows of each setting: its stable name (the same in the
    settings file, on the command line and in its help), the values it takes
    and how a value reads as text. */
struct SettingInfo
{
    struct NamedValue
    {
        double value;
        const char* name;
    };

    Setting setting;
    const char* name;
    double minimum, maximum;
    /** Whether a value the tool sets must be a whole number. */
    bool wholeNumbers;
    /** Values with a name of their own ("off", "7-bit"); with namedOnly, the
        only values the setting takes. */
    std::vector<NamedValue> namedValues;
    bool namedOnly;
    /** Values between minimum and maximum read as note names ("C3" is 60). */
    bool noteNames;

    /** Whether the tool may set this value. */
    bool accepts (double value) const;
    /** Whether a value the instrument reports is one the tool can show: in
        range, whole or not. */
    bool canShow (double value) const;

    juce::String textOf (double value) const;
    /** The value a text stands for, or nothing when it stands for none. */
    std::optional<double> valueOf (const juce::String& text) const;
    /** What the setting takes, for messages and help: "1..16", "off|on". */
    juce::String describeValues() const;
};

/** Every setting, in the order of Setting. */
const std::vector<SettingInfo>& allSettings();
const SettingInfo& settingInfo (Setting setting);
/** The setting of this name, or nothing. */
const SettingInfo* findSetting (const juce::String& name);

/** Note names with sharps and octave numbers, middle C (60) named C3; empty
    outside 0..127. */
juce::String noteName (int note);
/** The note a name stands for ("C3" is 60, "A#-1" is 34), or nothing. */
std::optional<int> noteNumber (const juce::String& name);
