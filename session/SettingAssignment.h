#pragma once

#include "session/SettingsFile.h"

/** One NAME=VALUE of the command line ("channel=5", "split=C3"): a setting
    the settings file keeps and a value it takes. */
struct SettingAssignment
{
    std::optional<SettingValue> assignment;
    /** One line saying what is wrong, when assignment is empty. */
    juce::String error;

    static SettingAssignment parse (const juce::String& text);
};
