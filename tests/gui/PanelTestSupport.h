#pragma once

#include "PixelProbe.h"
#include "ToolFixture.h"

#include "sim/instrument/VirtualInstrument.h"

#include <string>

/** The whole tool on the virtual instrument, run until start-up is over: the
    ports are open, the presence poll has found the instrument and both rounds
    of setting queries have been answered. */
struct SettledTool : ::testing::Test
{
    VirtualMidiBackend instrument;
    RecordingPorts ports { instrument };
    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (ports);

    void SetUp() override
    {
        auto& c = content();
        ASSERT_TRUE (pumpUntil (
            [&] { return c.getSession().isInstrumentPresent() && ! c.getSession().isRefreshPending(); }, 4000));
        waitForQuiet();
    }

    void TearDown() override { tool = nullptr; }

    MainContentComponent& content() { return tool->content(); }
    Controls& controls() { return content().controls; }
    InstrumentSession& session() { return tool->session(); }
    ::Setup& setupPanel() { return content().setup; }

    /** Presses SETUP and waits until the panel shows. */
    void showSetup()
    {
        content().getMenuButton (1).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return setupPanel().isVisible(); }));
    }

    /** Pumps until the tool and the instrument have stopped talking. */
    void waitForQuiet() { ASSERT_TRUE (waitUntilQuiet (instrument, session())); }

    /** The settings a factory-fresh instrument ends up with when it receives
        everything the tool has sent so far. */
    InstrumentSettings settingsAfterEverythingSent() const
    {
        VirtualInstrument replica;

        for (const auto& m : ports.sent)
            replica.receive (m.bytes.data(), m.bytes.size());

        return replica.getSettings();
    }
};

/** The settled tool with its SETUP panel shown, for the service dialogs. */
struct SetupShownTool : SettledTool
{
    void SetUp() override
    {
        SettledTool::SetUp();
        showSetup();
    }
};

/** Records what one user action sends at once and which OUT log lines it
    posts. */
struct ActionRecord
{
    std::vector<std::vector<uint8_t>> sent;
    juce::StringArray outLines;
};

/** Runs action, takes the messages it sent synchronously, then pumps the
    posted log lines in. Messages caused later by the instrument's replies
    are not part of the record. */
template<typename Action>
ActionRecord recordAction (SettledTool& fixture, Action&& action)
{
    const auto sentBefore = fixture.ports.sent.size();
    const auto outBefore = fixture.tool->outLog().length();

    action();

    ActionRecord record;

    for (auto i = sentBefore; i < fixture.ports.sent.size(); ++i)
        record.sent.push_back (fixture.ports.sent[i].bytes);

    pumpMessages (30);
    record.outLines = juce::StringArray::fromLines (fixture.tool->outLog().substring (outBefore));
    record.outLines.removeEmptyStrings (false);
    return record;
}

inline std::string hexOf (const std::vector<uint8_t>& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0).toUpperCase().toStdString();
}

inline std::vector<std::string> hexOf (const std::vector<std::vector<uint8_t>>& messages)
{
    std::vector<std::string> result;

    for (const auto& m : messages)
        result.push_back (hexOf (m));

    return result;
}

inline std::vector<std::string> linesOf (const juce::StringArray& lines)
{
    std::vector<std::string> result;

    for (const auto& line : lines)
        result.push_back (line.toStdString());

    return result;
}

/** Writes a snapshot of component to the screenshot folder for people to
    look at. */
inline void saveSnapshot (juce::Component& component, const juce::String& name)
{
    ASSERT_TRUE (PixelProbe::saveScreenshot (component.createComponentSnapshot (component.getLocalBounds()), name))
        << name;
}

/** Presses a key in a window as the keyboard would. */
inline void pressKey (juce::Component& window, const juce::KeyPress& key)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (key);
    else
        window.keyPressed (key);
}

/** An alert window's button by its text, or null. */
inline juce::Button* alertButton (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}
