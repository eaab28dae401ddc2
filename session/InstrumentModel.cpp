/*
 * Applies the rules by which the instrument's settings and status change, with each changing
 * function telling its caller whether anything differs from before. The functions that change a
 * setting build a whole new entry and leave the comparison and the storing to setEntry. A report
 * replaces the reported value; a change by the tool and a forget carry it over from the old entry.
 */
#include "session/InstrumentModel.h"

#include "session/SettingInfo.h"

std::optional<double> InstrumentModel::get (Setting setting) const
{
    const auto& e = entry (setting);
    // A value kept as out of range gives nothing here; entry and reportedOr still show it.
    return e.state == State::known ? std::optional<double> (e.value) : std::nullopt;
}

bool InstrumentModel::setEntry (Setting setting, Entry newEntry)
{
    auto& e = entries[(size_t) setting];

    if (e == newEntry)
        return false;

    e = newEntry;
    return true;
}

bool InstrumentModel::setReported (Setting setting, double value)
{
    // The value is stored in either case; only the state tells whether the setting can show it.
    const auto state = settingInfo (setting).canShow (value) ? State::known : State::outOfRange;
    return setEntry (setting, { state, value, value });
}

bool InstrumentModel::setByTool (Setting setting, double value)
{
    jassert (settingInfo (setting).accepts (value));
    return setEntry (setting, { State::known, value, entry (setting).reported });
}

bool InstrumentModel::forget (Setting setting)
{
    // The value goes back to 0.0, so that forgetting a second time compares equal and returns
    // false.
    return setEntry (setting, { State::unknown, 0.0, entry (setting).reported });
}

bool InstrumentModel::setBoardSizes (const std::array<uint8_t, boardCount>& keyCounts, uint8_t variant)
{
    if (instrumentInfo.boardKeyCounts == keyCounts && instrumentInfo.boardVariant == variant)
        return false;

    instrumentInfo.boardKeyCounts = keyCounts;
    instrumentInfo.boardVariant = variant;
    return true;
}

bool InstrumentModel::setBoardVersion (int board, const juce::String& versionLine)
{
    // The range check comes first, so a bad board number never reaches the array index.
    if (! juce::isPositiveAndBelow (board, boardCount) || instrumentInfo.boardVersions[(size_t) board] == versionLine)
        return false;

    instrumentInfo.boardVersions[(size_t) board] = versionLine;
    return true;
}

bool InstrumentModel::setSerialNumber (int serialNumber)
{
    if (instrumentInfo.serialNumber == serialNumber)
        return false;

    instrumentInfo.serialNumber = serialNumber;
    return true;
}

bool InstrumentModel::forgetBoardStatus()
{
    // Looked at before the reset below. The board variant is left alone, as forgetBoardVariant
    // clears it.
    const bool hadStatus = instrumentInfo.boardKeyCounts.has_value() ||
                           std::any_of (instrumentInfo.boardVersions.begin(), instrumentInfo.boardVersions.end(),
                                        [] (const juce::String& line) { return line.isNotEmpty(); });
    instrumentInfo.boardKeyCounts.reset();
    instrumentInfo.boardVersions = {};
    return hadStatus;
}

bool InstrumentModel::forgetBoardVariant()
{
    if (instrumentInfo.boardVariant == 0)
        return false;

    instrumentInfo.boardVariant = 0;
    return true;
}
