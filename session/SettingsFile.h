#pragma once

#include "session/InstrumentModel.h"
#include "session/SettingInfo.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** One setting and a value it takes. */
struct SettingValue
{
    Setting setting;
    double value;

    bool operator== (const SettingValue& other) const { return setting == other.setting && value == other.value; }
    bool operator!= (const SettingValue& other) const { return ! operator== (other); }
};

/** Reads a setting's value from its text ("C3", "off", "-5"), as the
    settings file and the command line give it. Nothing, with the reason in
    reason ("'17' is out of range (1..16)"), for a text the setting does not
    take. */
std::optional<double> readSettingValue (const SettingInfo& info, const juce::String& text, juce::String& reason);

/** Whether the bytes are UTF-8 text the framework's strings can hold: well
    formed, no overlong forms (C0 80 would pass for a string's end), no
    surrogates, no NUL. The command line and the settings file reader check
    their text with it before it becomes a string. */
bool isUtf8Text (const char* bytes, size_t size);

/** A backup of the instrument's settings: a JSON file with what the
    instrument reported about itself and the value of every setting it
    reported, by the settings' stable names:

        { "format": "quillon-settings", "version": 1,
          "instrument": { "board-variant": 1, "boards": [ { "board": 1, "keys": 73, "firmware": "v1.3.0_14Mar2024" } ] },
          "settings": { "channel": 1, "split": "C3", ... } }

    A file is read whole and checked before anything is done with it; every
    problem is one line naming the file, the key and the reason. */
namespace SettingsFile
{
constexpr const char* formatName = "quillon-settings";
constexpr int formatVersion = 1;
/** A settings file is a few hundred bytes; anything this large is no such file. */
constexpr juce::int64 maxFileSize = 1024 * 1024;

/** The settings a file keeps, in the order they are written and sent: the
    CONTROLS panel's and the advanced parameter dialog's. The gain comes
    before the pressure mode, so "off" keeps the file's gain to come back. */
const std::vector<Setting>& keptSettings();
bool isKept (Setting setting);

/** The instrument's own word on each kept setting it reported in a value
    the tool can set, in keptSettings() order. */
std::vector<SettingValue> reportedValues (const InstrumentModel& model);

/** What a file holds once it has passed every check. */
struct Contents
{
    std::vector<SettingValue> settings; // in keptSettings() order
    juce::var instrument;               // what the instrument said about itself, as written
};

struct ReadResult
{
    std::optional<Contents> contents;
    juce::String error; // "FILE: KEY: reason" when contents is empty
};

/** Checks a file's text; fileName only names it in the error. */
ReadResult parse (const juce::String& text, const juce::String& fileName);
ReadResult read (const juce::File& file);

/** The file's text for the instrument as the model knows it. */
juce::String toJson (const InstrumentModel& model);
/** Writes toJson (model) to a temporary file beside file and renames it into
    place, so a file is never left half written. Empty on success, else one
    line naming the file. */
juce::String write (const juce::File& file, const InstrumentModel& model);

/** The text on one line: a line end or other control character in a file
    name, key or value becomes \n, \x1B and so on. */
juce::String oneLine (const juce::String& text);

/** The model's value of a setting as text: "C3", "unknown", or "12 (out of range)". */
juce::String valueText (const InstrumentModel& model, Setting setting);

/** The wanted values the model does not hold already (a setting the model
    does not know counts as different), in the order of wanted. */
std::vector<SettingValue> differences (const InstrumentModel& model, const std::vector<SettingValue>& wanted);
} // namespace SettingsFile
