/*
 * Turns one NAME=VALUE text into a setting and a number, or into a one-line error, using the
 * settings table and the same value check as the settings file.
 */
#include "session/SettingAssignment.h"

SettingAssignment SettingAssignment::parse (const juce::String& text)
{
    SettingAssignment result;

    if (! text.containsChar ('='))
    {
        result.error = "'" + SettingsFile::oneLine (text) + "' is not NAME=VALUE";
        return result;
    }

    // The split is at the first "=", so a second one stays in the value and is refused there.
    const auto name = text.upToFirstOccurrenceOf ("=", false, false);
    const auto* info = findSetting (name);

    if (info == nullptr || ! SettingsFile::isKept (info->setting))
    {
        result.error = "unknown setting '" + SettingsFile::oneLine (name) + "'";
        return result;
    }

    juce::String reason;

    if (const auto value = readSettingValue (*info, text.fromFirstOccurrenceOf ("=", false, false), reason))
        result.assignment = SettingValue { info->setting, *value };
    else
        result.error = SettingsFile::oneLine (name) + ": " + reason;

    return result;
}
