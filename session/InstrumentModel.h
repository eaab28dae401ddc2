#pragma once

#include "protocol/InstrumentReports.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The one picture of the instrument the tool keeps: every setting, and what
    the instrument reported about itself. A setting is unknown until the
    instrument reports it or the tool sets it. A reported value the tool
    cannot show (out of its range) is kept as such: the setting is then not
    known, and views show it as far as they can.

    Plain data with its rules: the session changes it (from replies, reports
    and its own changes) and tells its listeners; everyone else reads it
    through the session's const access. Message thread only. */
class InstrumentModel
{
public:
    enum class State
    {
        unknown,
        known,
        /** The instrument reported a value outside the setting's range. */
        outOfRange
    };

    struct Entry
    {
        State state = State::unknown;
        double value = 0.0; // the value, or what was reported out of range
        /** What the instrument itself last reported, in range or not; a value
            the tool set is not the instrument's word until it reports it. */
        std::optional<double> reported;

        bool operator== (const Entry& other) const
        {
            return state == other.state && value == other.value && reported == other.reported;
        }
        bool operator!= (const Entry& other) const { return ! operator== (other); }
    };

    static constexpr int boardCount = InstrumentReports::boardCount;

    /** What the instrument reported about itself. */
    struct InstrumentInfo
    {
        /** Keys of boards 1..4 (0 = no board), once a board size reply came. */
        std::optional<std::array<uint8_t, boardCount>> boardKeyCounts;
        /** 1, 3 or 4 once reported; 0 before (or after the ports were lost). */
        uint8_t boardVariant = 0;
        /** Firmware version line of each board ("v1.3.0_14Mar2024"); empty
            while unknown. */
        std::array<juce::String, boardCount> boardVersions;
        std::optional<int> serialNumber;
    };

    const Entry& entry (Setting setting) const { return entries[(size_t) setting]; }
    /** The setting's value while it is known. */
    std::optional<double> get (Setting setting) const;
    bool isKnown (Setting setting) const { return entry (setting).state == State::known; }
    /** What the instrument last reported for the setting, or orElse before any report. */
    double reportedOr (Setting setting, double orElse) const { return entry (setting).reported.value_or (orElse); }

    const InstrumentInfo& info() const { return instrumentInfo; }

    // Changes, each returning whether the model changed.

    /** The instrument reported a value: known when the setting can show it,
        else kept as out of range. */
    bool setReported (Setting setting, double value);
    /** The tool set a value the setting accepts (the caller checked it). */
    bool setByTool (Setting setting, double value);
    /** The setting is no longer known (a factory restore resets it); what
        the instrument reported before stays on record. */
    bool forget (Setting setting);

    bool setBoardSizes (const std::array<uint8_t, boardCount>& keyCounts, uint8_t variant);
    bool setBoardVersion (int board, const juce::String& versionLine);
    bool setSerialNumber (int serialNumber);
    /** Board sizes and versions unknown again: a new status request. */
    bool forgetBoardStatus();
    /** The board variant unknown again: the instrument's output is gone. */
    bool forgetBoardVariant();

private:
    bool setEntry (Setting setting, Entry newEntry);

    std::array<Entry, settingCount> entries {};
    InstrumentInfo instrumentInfo;
};
