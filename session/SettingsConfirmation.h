#pragma once

#include "session/InstrumentSession.h"

#include <array>

/** After the tool changed settings: asks the instrument what it holds now
    and tells, once its answers are in, which values it confirmed. A value
    is confirmed when the instrument's own word on it, after everything sent,
    is the value set. The resolution and the controller transmission are
    never reported back: they are sent, not confirmed. The pressure mode is
    the tool's: "off" holds the gain at 0, so the gain the instrument reports
    confirms it.

    The owner decides how long to wait: it looks at isDone() as answers come
    and calls finish() when it waits no longer. Message thread. */
class SettingsConfirmation
{
public:
    enum class Result
    {
        confirmed,
        differs,    // the instrument holds another value
        noAnswer,   // it did not say in time
        notReported // it never reports this setting
    };

    struct Outcome
    {
        SettingValue wanted;
        Result result;
        /** What the instrument said, for differs. */
        std::optional<double> reported;
    };

    /** Sends the queries at once: call it once the changes are sent. */
    SettingsConfirmation (InstrumentSession& session, std::vector<SettingValue> wanted);

    /** Whether every answer the instrument owes on the wanted settings is in. */
    bool isDone() const;
    /** Stops waiting: what has not been answered yet counts as no answer. */
    void finish();

    /** One per wanted value, in order; final once isDone() or after finish(). */
    std::vector<Outcome> outcomes() const;
    /** Whether every value the instrument reports back was confirmed. */
    bool allConfirmed() const;

    /** "channel 5: confirmed", "split C3: not confirmed: the instrument reports off",
        "resolution 14-bit: sent; the instrument does not report it back". */
    static juce::String describe (const Outcome& outcome);

    /** The setting whose report confirms a value of this setting, if any. */
    static std::optional<Setting> confirmedThrough (Setting setting);

private:
    InstrumentSession& session;
    std::vector<SettingValue> wanted;
    /** The report that confirms each wanted value, in the same order. */
    std::vector<double> expected;
    bool finished = false;
    /** Answers owed on each setting once the queries were sent, and how many
        of them came (counted at finish()). */
    std::array<int, settingCount> owedAtStart {}, answeredAtFinish {};

    int answered (Setting setting) const;
};
