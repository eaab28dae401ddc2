/*
 * Compares what the instrument reports after a change with what was set. The constructor works out
 * the expected reports, sends the queries and notes how many answers are owed for each setting. As
 * answers arrive, the session's count of awaited reports falls, and the difference tells whether a
 * reported value is fresh. outcomes() is worked out anew from the session's model at each call,
 * while finish() freezes the answer counts.
 */
#include "session/SettingsConfirmation.h"

// If the model holds no gain, "on" expects -1. That lies outside the 0..100 the gain takes, so no
// gain in that range can confirm it by accident.
SettingsConfirmation::SettingsConfirmation (InstrumentSession& s, std::vector<SettingValue> values)
    : session (s), wanted (std::move (values))
{
    // "Off" holds the gain at 0; "on" brought back the gain the tool holds now.
    for (const auto& value : wanted)
        expected.push_back (value.setting == Setting::pressureMode && value.value != 0
                                ? session.model().get (Setting::pressureGain).value_or (-1.0)
                            : value.setting == Setting::pressureMode ? 0.0
                                                                     : value.value);

    // The queries go out before the counts are noted, so that the answers they ask for are among
    // those owed.
    session.querySettingsToConfirm();

    for (int i = 0; i < settingCount; ++i)
        owedAtStart[(size_t) i] = session.awaitedReports ((Setting) i);
}

int SettingsConfirmation::answered (Setting setting) const
{
    if (finished)
        return answeredAtFinish[(size_t) setting];

    // With 2 answers owed at the start and 1 still awaited, 1 has come.
    return owedAtStart[(size_t) setting] - session.awaitedReports (setting);
}

std::optional<Setting> SettingsConfirmation::confirmedThrough (Setting setting)
{
    switch (setting)
    {
        case Setting::midiResolution:
        case Setting::ccTransmit:
            return std::nullopt;
        case Setting::pressureMode:
            return Setting::pressureGain;
        default:
            return setting;
    }
}

bool SettingsConfirmation::isDone() const
{
    if (finished)
        return true;

    for (const auto& value : wanted)
        if (const auto through = confirmedThrough (value.setting); through && session.awaitedReports (*through) > 0)
            return false;

    return true;
}

void SettingsConfirmation::finish()
{
    if (finished)
        return;

    // The counts must be stored while finished is still false: once it is set, answered() returns
    // these very fields, which start at zero.
    for (int i = 0; i < settingCount; ++i)
        answeredAtFinish[(size_t) i] = answered ((Setting) i);

    finished = true;

    // Answers that come later must not count for the next round.
    session.forgetAwaitedReports();
}

std::vector<SettingsConfirmation::Outcome> SettingsConfirmation::outcomes() const
{
    const auto& model = session.model();
    std::vector<Outcome> result;

    for (size_t i = 0; i < wanted.size(); ++i)
    {
        const auto& value = wanted[i];
        const auto through = confirmedThrough (value.setting);

        if (! through)
        {
            result.push_back ({ value, Result::notReported, std::nullopt });
            continue;
        }

        // Any answer since the changes went out is the instrument's word
        // after them: it answers in order.
        const auto reported = model.entry (*through).reported;

        // The model may still hold a report from before the change, so a value without a new
        // answer does not count, even if it equals the expected one.
        if (answered (*through) <= 0 || ! reported.has_value())
        {
            result.push_back ({ value, Result::noAnswer, std::nullopt });
            continue;
        }

        if (*reported == expected[i])
            result.push_back ({ value, Result::confirmed, reported });
        else
            result.push_back ({ value, Result::differs, reported });
    }

    return result;
}

bool SettingsConfirmation::allConfirmed() const
{
    // Settings that are not reported back do not stand in the way, so a list of nothing but
    // resolution passes, as does an empty one.
    for (const auto& outcome : outcomes())
        if (outcome.result == Result::differs || outcome.result == Result::noAnswer)
            return false;

    return true;
}

juce::String SettingsConfirmation::describe (const Outcome& outcome)
{
    const auto& info = settingInfo (outcome.wanted.setting);
    const auto head = juce::String (info.name) + " " + info.textOf (outcome.wanted.value) + ": ";

    switch (outcome.result)
    {
        case Result::confirmed:
            return head + "confirmed";
        case Result::notReported:
            return head + "sent; the instrument does not report it back";
        case Result::noAnswer:
            return head + "not confirmed: the instrument did not answer";
        case Result::differs:
        {
            const auto through = *confirmedThrough (outcome.wanted.setting);
            const auto& reportedInfo = settingInfo (through);
            // A number the setting cannot show is written as it is. Otherwise a split of 5 would
            // read as the note F-2.
            const auto said = reportedInfo.canShow (*outcome.reported) ? reportedInfo.textOf (*outcome.reported)
                                                                       : juce::String (*outcome.reported);
            // When another setting did the confirming, its name is added: "pressure-mode off: not
            // confirmed: the instrument reports pressure-gain 20".
            return head + "not confirmed: the instrument reports " +
                   (through == outcome.wanted.setting ? said : juce::String (reportedInfo.name) + " " + said);
        }
    }

    return head;
}
