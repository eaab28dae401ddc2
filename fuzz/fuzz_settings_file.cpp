#include "FuzzCheck.h"

#include "session/SettingsFile.h"

#include <cstring>

// The settings file reader on any text: it either takes the file, with
// every value one its setting accepts, each kept setting at most once and
// in the order they are sent, or refuses it with one line that names the
// file. A taken file written back from the values reads the same.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The tool takes text only once it is known to be UTF-8 (the file reader
    // and the command line check it): the framework's strings assume it.
    const auto* chars = reinterpret_cast<const char*> (data);

    if (! isUtf8Text (chars, size))
        return 0;

    const auto text = juce::String::fromUTF8 (chars, (int) size);
    const auto read = SettingsFile::parse (text, "f.json");

    if (! read.contents)
    {
        FUZZ_CHECK (read.error.startsWith ("f.json: "));
        FUZZ_CHECK (! read.error.containsAnyOf ("\r\n"));
        return 0;
    }

    FUZZ_CHECK (read.error.isEmpty());

    const auto& kept = SettingsFile::keptSettings();
    auto next = kept.begin();
    auto* settings = new juce::DynamicObject();
    juce::var settingsVar (settings);

    for (const auto& value : read.contents->settings)
    {
        const auto& info = settingInfo (value.setting);
        FUZZ_CHECK (info.accepts (value.value));

        next = std::find (next, kept.end(), value.setting);
        FUZZ_CHECK (next != kept.end());
        ++next;

        settings->setProperty (info.name, info.textOf (value.value));
    }

    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("format", SettingsFile::formatName);
    root->setProperty ("version", SettingsFile::formatVersion);
    root->setProperty ("settings", settingsVar);

    const auto again = SettingsFile::parse (juce::JSON::toString (rootVar), "f.json");
    FUZZ_CHECK (again.contents.has_value() && again.contents->settings == read.contents->settings);
    return 0;
}
