/*
 * Reads and writes the JSON settings file and supplies the text and value checks that go with it.
 * Reading goes from bytes to UTF-8 text, to JSON, to the header fields and then to the settings,
 * and the first problem ends it with a one-line error and no contents. Writing takes the values
 * the instrument reported, builds the JSON and puts it in place through a temporary file. Both
 * directions use the settings table for names and limits, so a written value can be read back.
 * readSettingValue() is the shared step from text to checked number.
 */
#include "session/SettingsFile.h"

#include <cmath>

namespace
{
// Control characters become visible escapes, so a file name or value from outside cannot break an
// error message into several lines: a line feed becomes \n and the byte 0x1B becomes \x1B. Other
// characters, accented ones included, pass unchanged.
juce::String textOnOneLine (const juce::String& text)
{
    juce::String result;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\n')
            result << "\\n";
        else if (c == '\r')
            result << "\\r";
        else if (c < 0x20 || c == 0x7F)
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        else
            result << juce::String::charToString (c);
    }

    return result;
}

juce::String quoted (const juce::String& text)
{
    return "'" + textOnOneLine (text) + "'";
}

/** Whether the text is one JSON value and nothing after it: the framework's
    parser stops at the end of the first object and ignores the rest. */
bool endsAfterFirstValue (const juce::String& text)
{
    // One counter serves both kinds of bracket, because parse() calls this after the parser has
    // accepted the first value and its brackets therefore pair up.
    int depth = 0;
    bool inString = false, escaped = false, started = false;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        // Depth 0 means the end only once a bracket has been opened, hence the started flag. In
        // {"a":1} x the closing brace brings depth back to 0, the space is skipped and the x is
        // refused.
        if (started && depth == 0)
        {
            if (! juce::CharacterFunctions::isWhitespace (c))
                return false;

            continue;
        }

        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it are not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            ++depth;
            started = true;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
    }

    return true;
}

/** What in the text the framework's parser cannot be trusted with, or
    nothing: a run of more than 9 digits outside strings (the parser
    overflows on longer integers, which could then wrap into a setting's
    range, and on exponents; no setting needs so many), or a minus sign that
    no digit follows (the parser then reads whatever follows as digits, a
    string's included). */
std::optional<juce::String> findUnreadableNumber (const juce::String& text)
{
    constexpr int mostDigits = 9;
    bool inString = false, escaped = false;
    int digits = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
            inString = true;

        if (c == '-')
        {
            // The look ahead uses a copy of the pointer, so the digits after the sign still pass
            // through the count below. At the end of the text it reads a zero, which is neither
            // whitespace nor a digit, and the sign is refused.
            auto next = p;

            while (juce::CharacterFunctions::isWhitespace (*next))
                ++next;

            if (! juce::CharacterFunctions::isDigit (*next))
                return juce::String ("a minus sign without a number");
        }

        // Whatever is not a digit restarts the count, a decimal point included: 123456789.25
        // passes, while 1234567890 is refused at its tenth digit.
        digits = juce::CharacterFunctions::isDigit (c) ? digits + 1 : 0;

        if (digits > mostDigits)
            return juce::String ("a number of more than 9 digits");
    }

    return std::nullopt;
}

/** The text a JSON value stands for as a setting's value: a text as it is,
    a number as written; nothing for anything else. */
std::optional<juce::String> jsonValueText (const juce::var& value)
{
    if (value.isString())
        return value.toString();

    if (value.isInt() || value.isInt64())
        return juce::String ((juce::int64) value);

    if (value.isDouble())
    {
        const auto number = (double) value;

        // Infinity and NaN are kept away from the whole-number conversion below, whose limit of
        // 1e15 also keeps the cast within 64 bits. Thus 5.0 becomes "5" and 0.5 stays a fraction.
        if (! std::isfinite (number))
            return juce::String (number);

        // Whole numbers as written, without ".0".
        return number == std::floor (number) && std::abs (number) < 1e15 ? juce::String ((juce::int64) number)
                                                                         : juce::String (number);
    }

    return std::nullopt;
}

juce::var jsonValue (const SettingInfo& info, double value)
{
    // Names and notes as text, numbers as numbers.
    for (const auto& named : info.namedValues)
        if (named.value == value)
            return juce::String (named.name);

    // Names have been tried by now. In the other order a split that is off, which is 0, would be
    // written as the note C-2.
    if (info.noteNames)
        return noteName ((int) value);

    // Written as an integer so that the file shows 5 and not 5.0.
    if (value == std::floor (value))
        return (int) value;

    return value;
}

juce::var instrumentObject (const InstrumentModel::InstrumentInfo& info)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference at once and so owns the object; the plain pointer is just
    // for filling it in.
    juce::var result (object);

    if (info.boardVariant != 0)
        object->setProperty ("board-variant", (int) info.boardVariant);

    juce::Array<juce::var> boards;

    for (int i = 0; i < InstrumentModel::boardCount; ++i)
    {
        const int keys = info.boardKeyCounts.has_value() ? (*info.boardKeyCounts)[(size_t) i] : 0;
        const auto& version = info.boardVersions[(size_t) i];

        // A board with neither keys nor a version gets no entry. Since gaps can arise this way, an
        // entry carries its own number, counted from 1: if the second board alone is known, the
        // list holds one entry with board 2.
        if (keys == 0 && version.isEmpty())
            continue;

        auto* board = new juce::DynamicObject();
        board->setProperty ("board", i + 1);

        if (keys != 0)
            board->setProperty ("keys", keys);

        if (version.isNotEmpty())
            board->setProperty ("firmware", version);

        boards.add (juce::var (board));
    }

    if (! boards.isEmpty())
        object->setProperty ("boards", boards);

    if (info.serialNumber.has_value())
        object->setProperty ("serial-number", *info.serialNumber);

    return result;
}
} // namespace

// Accepts an empty text and refuses a sequence that is cut off, overlong or out of the Unicode
// range.
bool isUtf8Text (const char* bytes, size_t size)
{
    const auto* b = reinterpret_cast<const uint8_t*> (bytes);

    // The bounds check comes first, so a sequence cut off by the end of the data fails without a
    // read past it. The narrower limits passed for some lead bytes shut out overlong forms,
    // surrogates and code points above U+10FFFF.
    const auto continues = [&] (size_t at, uint8_t low = 0x80, uint8_t high = 0xBF)
    { return at < size && b[at] >= low && b[at] <= high; };

    for (size_t i = 0; i < size;)
    {
        const auto c = b[i];

        // A zero byte is valid UTF-8, but it would end a string early and hide what follows it.
        if (c == 0)
            return false;

        // For the bytes C3 A9 the lead lies in C2..DF and A9 in 80..BF, so i moves on by 2. ED A0
        // 80 is refused, because after ED the second byte may not exceed 9F.
        if (c < 0x80)
            i += 1;
        else if (c >= 0xC2 && c <= 0xDF && continues (i + 1))
            i += 2;
        else if (c == 0xE0 && continues (i + 1, 0xA0) && continues (i + 2))
            i += 3;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && continues (i + 1) && continues (i + 2))
            i += 3;
        else if (c == 0xED && continues (i + 1, 0x80, 0x9F) && continues (i + 2))
            i += 3;
        else if (c == 0xF0 && continues (i + 1, 0x90) && continues (i + 2) && continues (i + 3))
            i += 4;
        else if (c >= 0xF1 && c <= 0xF3 && continues (i + 1) && continues (i + 2) && continues (i + 3))
            i += 4;
        else if (c == 0xF4 && continues (i + 1, 0x80, 0x8F) && continues (i + 2) && continues (i + 3))
            i += 4;
        else
            return false;
    }

    return true;
}

// Sets reason on failure and leaves it alone on success. For channel, "x" is no value, "5.5" is
// not a whole number and "17" is out of range; the middle case is what remains when a number lies
// within the limits and accepts() still refuses it.
std::optional<double> readSettingValue (const SettingInfo& info, const juce::String& text, juce::String& reason)
{
    const auto value = info.valueOf (text);

    if (! value.has_value())
        reason = quoted (text) + " is no value of this setting (" + info.describeValues() + ")";
    else if (info.accepts (*value))
        return value;
    else if (std::isfinite (*value) && *value >= info.minimum && *value <= info.maximum && info.wholeNumbers)
        reason = quoted (text) + " is not a whole number (" + info.describeValues() + ")";
    else
        reason = quoted (text) + " is out of range (" + info.describeValues() + ")";

    return std::nullopt;
}

namespace SettingsFile
{
// This list decides what the file and the command line may name, and its order is the order of the
// values in a written file and in what parse() returns. A setting in the table but not here, such
// as hard-level, is refused as unknown.
const std::vector<Setting>& keptSettings()
{
    static const std::vector<Setting> settings {
        Setting::midiChannel,   Setting::midiResolution, Setting::ccTransmit,    Setting::velocitySensitivity,
        Setting::pressureGain,  Setting::keySplit,       Setting::transpose,     Setting::octave,
        Setting::sustainMode,   Setting::pressureMode,   Setting::velocityCurve, Setting::pressureResolution,
        Setting::blackKeyOffset
    };
    return settings;
}

bool isKept (Setting setting)
{
    const auto& kept = keptSettings();
    return std::find (kept.begin(), kept.end(), setting) != kept.end();
}

std::vector<SettingValue> reportedValues (const InstrumentModel& model)
{
    std::vector<SettingValue> values;

    // Takes what the instrument reported, not the value the model holds. One that accepts()
    // refuses is left out, as readSettingValue() would reject the whole file for it later.
    for (auto setting : keptSettings())
        if (const auto& reported = model.entry (setting).reported;
            reported && settingInfo (setting).accepts (*reported))
            values.push_back ({ setting, *reported });

    return values;
}

ReadResult parse (const juce::String& text, const juce::String& fileName)
{
    ReadResult result;
    // Result has no contents until the very end, so a failure at whatever point hands back the
    // error alone.
    const auto fail = [&] (const juce::String& problem)
    {
        result.error = textOnOneLine (fileName + ": " + problem);
        return result;
    };

    juce::var root;

    // Must run before the parser, which is the one that cannot cope with such numbers.
    if (const auto problem = findUnreadableNumber (text))
        return fail ("not JSON this tool reads: " + *problem);

    if (const auto parsed = juce::JSON::parse (text, root); parsed.failed())
        return fail ("not JSON: " + parsed.getErrorMessage());

    if (! endsAfterFirstValue (text))
        return fail ("not JSON: text after the end of the top-level object");

    // A borrowed pointer: root owns the object and has to outlive its use here.
    auto* object = root.getDynamicObject();

    if (object == nullptr)
        return fail ("not a settings file: the top level is not a JSON object");

    if (! object->hasProperty ("format"))
        return fail ("format: missing: not a Quillon settings file");

    if (const auto format = object->getProperty ("format"); ! format.isString() || format.toString() != formatName)
        return fail ("format: " + juce::JSON::toString (format, true) + " is not \"" + formatName + "\"");

    if (! object->hasProperty ("version"))
        return fail ("version: missing");

    const auto versionVar = object->getProperty ("version");
    const auto versionText = jsonValueText (versionVar);

    // A version in quotes is refused although jsonValueText() would take it. The number 1.0
    // arrives as "1" and passes; 1.5 keeps its point and fails.
    if (versionVar.isString() || ! versionText.has_value() || ! versionText->containsOnly ("-0123456789"))
        return fail ("version: " + juce::JSON::toString (versionVar, true) + " is not a whole number");

    const auto version = versionText->getLargeIntValue();

    // Checked before the settings are looked at, so a newer file is reported as newer and not as
    // one with unknown settings.
    if (version > formatVersion)
        return fail ("version: " + *versionText + " is newer than this tool reads (" + juce::String (formatVersion) +
                     ")");

    if (version < 1)
        return fail ("version: " + *versionText + " is no version of this format");

    Contents contents;
    contents.instrument = object->getProperty ("instrument");

    // The instrument part may be missing or null. If present it must be an object, but its fields
    // are not examined.
    if (! contents.instrument.isVoid() && contents.instrument.getDynamicObject() == nullptr)
        return fail ("instrument: not a JSON object");

    if (! object->hasProperty ("settings"))
        return fail ("settings: missing");

    auto* settings = object->getProperty ("settings").getDynamicObject();

    if (settings == nullptr)
        return fail ("settings: not a JSON object");

    // Indexed by Setting, so the order of the properties in the file does not matter: with split
    // written before channel, the result still has channel first. Settings the file leaves out
    // stay empty and are not added.
    std::vector<std::optional<double>> found ((size_t) settingCount);

    for (const auto& property : settings->getProperties())
    {
        const auto key = "settings." + property.name.toString();
        const auto* info = findSetting (property.name.toString());

        if (info == nullptr || ! isKept (info->setting))
            return fail (key + ": unknown setting");

        const auto valueText = jsonValueText (property.value);

        if (! valueText.has_value())
            return fail (key + ": " + juce::JSON::toString (property.value, true) + " is no value of this setting (" +
                         info->describeValues() + ")");

        juce::String reason;
        const auto value = readSettingValue (*info, *valueText, reason);

        // One bad value refuses the whole file, so a caller does not get half of its settings.
        if (! value.has_value())
            return fail (key + ": " + reason);

        found[(size_t) info->setting] = value;
    }

    for (auto setting : keptSettings())
        if (const auto& value = found[(size_t) setting])
            contents.settings.push_back ({ setting, *value });

    result.contents = std::move (contents);
    return result;
}

ReadResult read (const juce::File& file)
{
    const auto name = file.getFullPathName();

    if (! file.existsAsFile())
    {
        ReadResult result;
        result.error = name + ": cannot read: " + (file.isDirectory() ? "a directory" : "no such file");
        return result;
    }

    // Refuses a large file before opening it. The size is checked again on the data, since the
    // file can change between the two.
    if (file.getSize() > maxFileSize)
    {
        ReadResult result;
        result.error = name + ": too large for a settings file (" + juce::String (file.getSize()) + " bytes, at most " +
                       juce::String (maxFileSize) + ")";
        return result;
    }

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
    {
        ReadResult result;
        result.error = name + ": cannot read: " + stream.getStatus().getErrorMessage();
        return result;
    }

    // At most one byte more than allowed: a file that grew meanwhile is still refused.
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock (data, maxFileSize + 1);

    if ((juce::int64) data.getSize() > maxFileSize)
    {
        ReadResult result;
        result.error = name + ": too large for a settings file (more than " + juce::String (maxFileSize) + " bytes)";
        return result;
    }

    // Checked on the raw bytes, before they are turned into a string.
    if (! isUtf8Text (static_cast<const char*> (data.getData()), data.getSize()))
    {
        ReadResult result;
        result.error = name + ": not JSON: not UTF-8 text";
        return result;
    }

    return parse (data.toString(), name);
}

juce::String toJson (const InstrumentModel& model)
{
    auto* settings = new juce::DynamicObject();
    juce::var settingsVar (settings);

    for (const auto& value : reportedValues (model))
    {
        const auto& info = settingInfo (value.setting);
        settings->setProperty (info.name, jsonValue (info, value.value));
    }

    // Properties are written in the order they are set, so format and version come first in the
    // file. The line feed added at the end is whitespace, which endsAfterFirstValue() allows.
    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("format", formatName);
    root->setProperty ("version", formatVersion);
    root->setProperty ("instrument", instrumentObject (model.info()));
    root->setProperty ("settings", settingsVar);

    return juce::JSON::toString (rootVar) + "\n";
}

// Returns an empty string on success and the error otherwise. The new text goes to a temporary
// file that then replaces the target, so a failed write leaves an existing settings file as it
// was.
juce::String write (const juce::File& file, const InstrumentModel& model)
{
    const auto name = file.getFullPathName();

    if (file.isDirectory())
        return name + ": cannot write: a directory";

    const auto text = toJson (model);
    const juce::TemporaryFile temporary (file);

    {
        // The stream lives in its own block so that the file is closed before it is moved; Windows
        // does not readily replace or rename a file that is still open.
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
            return name + ": cannot write: " + stream.getStatus().getErrorMessage();

        const bool written = stream.writeText (text, false, false, nullptr);
        // The stream buffers its output, so an error such as a full disk may show in the status
        // only after the flush.
        stream.flush();

        if (! written || stream.getStatus().failed())
            return name + ": cannot write: " +
                   (stream.getStatus().failed() ? stream.getStatus().getErrorMessage() : juce::String ("write failed"));
    }

    // The temporary file is deleted with its object when the rename fails.
    if (! temporary.overwriteTargetFileWithTemporary())
        return name + ": cannot write: the finished file could not replace it";

    return {};
}

juce::String oneLine (const juce::String& text)
{
    return textOnOneLine (text);
}

juce::String valueText (const InstrumentModel& model, Setting setting)
{
    const auto& entry = model.entry (setting);

    // A value out of range is shown as the bare number, because textOf() could turn it into a note
    // name that misleads.
    switch (entry.state)
    {
        case InstrumentModel::State::known:
            return settingInfo (setting).textOf (entry.value);
        case InstrumentModel::State::outOfRange:
            return juce::String (entry.value) + " (out of range)";
        case InstrumentModel::State::unknown:
            break;
    }

    return "unknown";
}

std::vector<SettingValue> differences (const InstrumentModel& model, const std::vector<SettingValue>& wanted)
{
    std::vector<SettingValue> result;

    // A setting the model has no value for counts as different, since an empty optional equals no
    // number. The result keeps the order of wanted.
    for (const auto& value : wanted)
        if (model.get (value.setting) != std::optional<double> (value.value))
            result.push_back (value);

    return result;
}
} // namespace SettingsFile
