#include "FuzzCheck.h"

#include "session/SettingAssignment.h"

#include <cmath>

// A setting's value from text, as the command line and the settings file
// give it, for every setting, and NAME=VALUE as a whole: a value is taken
// only when the setting accepts it, reads back the same from its own text,
// and anything else is refused with one line.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The tool takes text only once it is known to be UTF-8 (the file reader
    // and the command line check it): the framework's strings assume it.
    const auto* chars = reinterpret_cast<const char*> (data);

    if (! isUtf8Text (chars, size))
        return 0;

    const auto text = juce::String::fromUTF8 (chars, (int) size);

    for (const auto& info : allSettings())
    {
        juce::String reason;
        const auto value = readSettingValue (info, text, reason);

        if (! value)
        {
            FUZZ_CHECK (reason.isNotEmpty() && ! reason.containsAnyOf ("\r\n"));
            continue;
        }

        FUZZ_CHECK (info.accepts (*value) && std::isfinite (*value));

        // Whole numbers, names and notes read back exactly from their text.
        if (info.wholeNumbers)
            FUZZ_CHECK (info.valueOf (info.textOf (*value)) == value);
    }

    const auto assignment = SettingAssignment::parse (text);
    FUZZ_CHECK (assignment.assignment.has_value() != assignment.error.isNotEmpty());
    FUZZ_CHECK (! assignment.error.containsAnyOf ("\r\n"));

    if (assignment.assignment)
    {
        FUZZ_CHECK (SettingsFile::isKept (assignment.assignment->setting));
        FUZZ_CHECK (settingInfo (assignment.assignment->setting).accepts (assignment.assignment->value));
    }

    return 0;
}
