#pragma once

#include "app/CommandLine.h"
#include "session/FirmwareImageFile.h"
#include "session/InstrumentSession.h"
#include "session/MidiTrace.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <ostream>

class JuceMidiBackend;
class ReplayMidiBackend;
class VirtualMidiBackend;

/** Runs one command of the command line without any window: it owns the
    port backend the options name, a session, the session's timers on a
    message loop of JUCE's that never touches the window system, and an
    activity log that keeps the session's lines to itself. What the command
    finds goes to out, one plain line each; what fails goes to err, one line
    each, naming what failed. */
class CommandRunner : private InstrumentSession::Timers,
                      private InstrumentSession::Listener,
                      private ActivityLog,
                      private juce::MultiTimer
{
public:
    CommandRunner (const CommandLine& commandLine, std::ostream& out, std::ostream& err);
    /** Runs on these ports instead of the ones the options name (tests). */
    CommandRunner (const CommandLine& commandLine, MidiPortBackend& ports, std::ostream& out, std::ostream& err);
    ~CommandRunner() override;

    /** Does the job and returns the exit status. */
    int run();

    /** How long an answer of the instrument may take before it counts as
        not coming. */
    static constexpr int answerTimeoutMs = 3000;
    /** A firmware update whose progress stands still this long has stopped. */
    static constexpr int firmwareStallTimeoutMs = 30000;
    /** How long the power-cycle step waits for the instrument. */
    static constexpr int powerCycleTimeoutMs = 10 * 60 * 1000;
    /** How long the instrument may take to listen again for step 2. */
    static constexpr int stepTwoTimeoutMs = 5000;
    /** How long --yes keeps the simulated instrument switched off: longer
        than the presence poll's second, so the tool sees it go. */
    static constexpr double virtualPowerCycleOffMs = 1500.0;

private:
    const CommandLine commandLine;
    const CommandLine::CommandOptions& options;
    std::ostream& out;
    std::ostream& err;
    /** Whether out is a terminal: the firmware progress is then a bar. */
    const bool terminal;

    MidiTrace midiTrace;
    std::unique_ptr<juce::AudioDeviceManager> systemDevices;
    std::unique_ptr<JuceMidiBackend> systemPorts;
    std::unique_ptr<VirtualMidiBackend> virtualPorts;
    std::unique_ptr<ReplayMidiBackend> replayPorts;
    MidiPortBackend* ports = nullptr;
    std::unique_ptr<InstrumentSession> session;
    int chosenOutput = -1;

    // CommandRunner.cpp: ports, session, waiting, ports and monitor commands;
    // CommandRunnerSettings.cpp and CommandRunnerFirmware.cpp: the others.
    int runCommand();
    bool openPorts();
    /** Runs the message loop until the condition holds (true), the time is
        up or the command was interrupted (false). */
    bool pumpUntil (const std::function<bool()>& condition, double timeoutMs);
    bool interrupted() const;

    /** Opens the instrument's ports, as the window does at start-up. */
    void startSession();
    /** Both ports open and the presence poll's own querying done. */
    bool isReady() const;
    /** Waits for the instrument within --wait; says so when it does not come. */
    bool waitForInstrument();
    /** Waits until the instrument has answered everything asked so far
        about the kept settings, or for answerTimeoutMs. */
    bool waitForAnswers();

    int listPorts();
    int showSettings();
    int saveSettings();
    int setSettings (const std::vector<SettingValue>& values, const juce::String& what);
    int loadSettings (const SettingsFile::Contents& contents);
    int updateFirmware (const FirmwareImageFile& image);
    int monitor();

    /** The firmware's power-cycle step: the instrument goes away and comes
        back, or Enter. False when it did not happen in time. */
    bool waitForPowerCycle();

    juce::String valueText (Setting setting) const;
    /** The kept settings the instrument reports itself: their answers are waited for. */
    static std::vector<Setting> reportedKeptSettings();

    // InstrumentSession::Timers
    void startSessionTimer (int timerId, int milliseconds) override { startTimer (timerId, milliseconds); }
    void stopSessionTimer (int timerId) override { stopTimer (timerId); }
    bool isSessionTimerRunning (int timerId) const override { return isTimerRunning (timerId); }
    void timerCallback (int timerId) override;

    // InstrumentSession::Listener
    void midiOutputChosen (int index) override { chosenOutput = index; }

    // ActivityLog: the window's logs; a command reports in its own words.
    void postInActivityLine (const juce::String&) override {}
    void postOutActivityLine (const juce::String&) override {}
    void appendOutActivityText (const juce::String&) override {}

    JUCE_DECLARE_NON_COPYABLE (CommandRunner)
};
