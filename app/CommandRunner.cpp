#include "app/CommandRunner.h"

#include "app/JuceBox.h"
#include "app/JuceMidiBackend.h"
#include "dialogs/FirmwareUpdateStatus.h"
#include "session/SettingsConfirmation.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/VirtualMidiBackend.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr int pumpSliceMs = 10;
/** Board 1's stream fills the first quarter of the progress. */
constexpr double boardOneShare = 0.25;
constexpr double allBoardsDoneProgress = 0.995;

//==============================================================================
/** SIGINT and SIGTERM while a command runs: they raise a flag and wake the
    message loop through a pipe, and the command ends cleanly. */
class SignalCatcher
{
public:
    SignalCatcher()
    {
        caught = false;

        if (pipe (wakePipe) != 0)
            wakePipe[0] = wakePipe[1] = -1;

        struct sigaction action
        {};
        action.sa_handler = &SignalCatcher::handle;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, &oldInterrupt);
        sigaction (SIGTERM, &action, &oldTerminate);
    }

    ~SignalCatcher()
    {
        sigaction (SIGINT, &oldInterrupt, nullptr);
        sigaction (SIGTERM, &oldTerminate, nullptr);

        for (int fd : wakePipe)
            if (fd >= 0)
                close (fd);

        wakePipe[0] = wakePipe[1] = -1;
    }

    static bool wasCaught() { return caught.load(); }
    static int wakeDescriptor() { return wakePipe[0]; }

private:
    static void handle (int)
    {
        caught = true;

        if (wakePipe[1] >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);
        }
    }

    static inline std::atomic<bool> caught { false };
    static inline int wakePipe[2] { -1, -1 };
    struct sigaction oldInterrupt
    { }, oldTerminate {}; };

/** Enter on standard input, when it is there to read. */
class EnterKey
{
public:
    bool pressed()
    {
        if (closed)
            return false;

        pollfd input { STDIN_FILENO, POLLIN, 0 };

        while (poll (&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0)
        {
            char buffer[64];
            const auto count = read (STDIN_FILENO, buffer, sizeof (buffer));

            if (count <= 0)
            {
                closed = true; // nothing will come
                return false;
            }

            for (ssize_t i = 0; i < count; ++i)
                if (buffer[i] == '\n')
                    return true;
        }

        return false;
    }

private:
    bool closed = false;
};

/** The firmware update's stage and progress: a bar redrawn in place on a
    terminal, one line per stage and per tenth otherwise. */
class ProgressDisplay
{
public:
    ProgressDisplay (std::ostream& o, bool onTerminal) : out (o), terminal (onTerminal) {}

    void stage (const juce::String& text)
    {
        endBar();
        stageText = text;
        lastTenth = -1;
        out << text << std::endl;
    }

    /** fraction: 0..1 of the stage. */
    void progress (double fraction)
    {
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

        if (terminal)
        {
            constexpr int width = 40;
            const int filled = percent * width / 100;
            out << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-') << "] "
                << juce::String (percent).paddedLeft (' ', 3) << "%" << std::flush;
            barShown = true;
        }
        else if (percent / 10 != lastTenth)
        {
            lastTenth = percent / 10;
            out << stageText << " " << percent << "%" << std::endl;
        }
    }

    /** Ends a bar's line, so the next text starts on its own. */
    void endBar()
    {
        if (barShown)
            out << std::endl;

        barShown = false;
    }

private:
    std::ostream& out;
    const bool terminal;
    juce::String stageText;
    int lastTenth = -1;
    bool barShown = false;
};

bool isTerminal (const std::ostream& stream)
{
    return &stream == &std::cout && isatty (STDOUT_FILENO) != 0;
}

/** The settings the instrument reports back: their answers are waited for. */
std::vector<Setting> reportedKeptSettings()
{
    std::vector<Setting> settings;

    for (auto setting : SettingsFile::keptSettings())
        if (const auto through = SettingsConfirmation::confirmedThrough (setting); through && *through == setting)
            settings.push_back (setting);

    return settings;
}
} // namespace

//==============================================================================
CommandRunner::CommandRunner (const CommandLine& c, std::ostream& o, std::ostream& e)
    : commandLine (c), options (commandLine.commandOptions), out (o), err (e), terminal (isTerminal (o))
{
}

CommandRunner::CommandRunner (const CommandLine& c, MidiPortBackend& p, std::ostream& o, std::ostream& e)
    : CommandRunner (c, o, e)
{
    ports = &p;
}

CommandRunner::~CommandRunner()
{
    for (auto id : { InstrumentSession::tickTimer, InstrumentSession::finishInputTimer,
                     InstrumentSession::presenceTimer, InstrumentSession::keyCalibrationEndTimer })
        stopTimer (id);
}

int CommandRunner::run()
{
    // The message manager alone: on Linux it is a pipe and a poll loop, and
    // nothing here asks for the window system.
    const juce::ScopedJuceInitialiser_GUI messageManager;
    const SignalCatcher signals;

    const auto status = runCommand();

    if (session != nullptr)
    {
        session->removeListener (static_cast<InstrumentSession::Listener*> (this));
        session = nullptr;
    }

    for (auto id : { InstrumentSession::tickTimer, InstrumentSession::finishInputTimer,
                     InstrumentSession::presenceTimer, InstrumentSession::keyCalibrationEndTimer })
        stopTimer (id);

    out << std::flush;
    err << std::flush;
    return status;
}

int CommandRunner::runCommand()
{
    using Command = CommandLine::Command;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.file);

    // Files are checked before anything is opened or sent.
    std::optional<SettingsFile::Contents> settingsToLoad;
    FirmwareImageFile image;

    if (commandLine.command == Command::settingsLoad)
    {
        auto read = SettingsFile::read (file);

        if (! read.contents)
        {
            err << read.error << std::endl;
            return CommandLine::failed;
        }

        settingsToLoad = std::move (read.contents);
    }
    else if (commandLine.command == Command::firmware)
    {
        image = FirmwareImageFile::load (file);

        if (! image.isUsable())
        {
            err << file.getFullPathName() << ": " << FirmwareImageFile::describe (image.problem) << std::endl;
            return CommandLine::failed;
        }
    }

    if (! openPorts())
        return CommandLine::badUsageExitCode;

    ActivityLog& log = *this;
    InstrumentSession::Timers& sessionTimers = *this;
    session =
        std::make_unique<InstrumentSession> (*ports, log, sessionTimers, midiTrace.isOpen() ? &midiTrace : nullptr);
    session->addListener (static_cast<InstrumentSession::Listener*> (this));

    if (commandLine.command == Command::ports)
        return listPorts();

    if (commandLine.command == Command::monitor)
        return monitor();

    if (! waitForInstrument())
        return interrupted() ? CommandLine::failed : CommandLine::noInstrument;

    switch (commandLine.command)
    {
        case Command::settingsShow:
            return showSettings();
        case Command::settingsSave:
            return saveSettings();
        case Command::settingsSet:
            return setSettings (options.assignments, "settings set");
        case Command::settingsLoad:
            return loadSettings (*settingsToLoad);
        case Command::firmware:
            return updateFirmware (image);
        case Command::ports:
        case Command::monitor:
        case Command::none:
            break;
    }

    return CommandLine::failed;
}

bool CommandRunner::openPorts()
{
    const auto& launch = commandLine.options;

    if (launch.midiTracePath.isNotEmpty() &&
        ! midiTrace.open (juce::File::getCurrentWorkingDirectory().getChildFile (launch.midiTracePath)))
        err << "Cannot write the MIDI trace to " << launch.midiTracePath << "; running without a trace." << std::endl;

    if (ports != nullptr)
        return true;

    if (launch.virtualInstrument)
    {
        virtualPorts = std::make_unique<VirtualMidiBackend>();
        ports = virtualPorts.get();
    }
    else if (launch.replayPath.isNotEmpty())
    {
        replayPorts = JuceBox::openReplay (launch.replayPath);
        ports = replayPorts.get();
    }
    else
    {
        // MIDI through JUCE's device manager: ALSA's sequencer, no display.
        systemDevices = std::make_unique<juce::AudioDeviceManager>();
        systemPorts = std::make_unique<JuceMidiBackend> (*systemDevices);
        ports = systemPorts.get();
    }

    return ports != nullptr;
}

void CommandRunner::timerCallback (int timerId)
{
    if (session != nullptr)
        session->timerFired (timerId);
}

bool CommandRunner::interrupted() const
{
    return SignalCatcher::wasCaught();
}

bool CommandRunner::pumpUntil (const std::function<bool()>& condition, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (interrupted() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpSliceMs);
    }

    return true;
}

//==============================================================================
void CommandRunner::startSession()
{
    session->refreshMidiPorts();
    // The presence poll's first look at once rather than a second later.
    session->pollInstrumentPresence();
    session->start();
}

bool CommandRunner::isReady() const
{
    return session->isInstrumentPresent() && ! session->isRefreshPending() && session->isInputFound() &&
           session->isOutputFound() && session->isOutputOpen() &&
           ! isTimerRunning (InstrumentSession::finishInputTimer);
}

bool CommandRunner::waitForInstrument()
{
    startSession();

    if (pumpUntil ([this] { return isReady(); }, options.waitSeconds * 1000.0))
        return waitForAnswers();

    if (interrupted())
        err << "interrupted while waiting for the instrument" << std::endl;
    else
        err << "no instrument within " << juce::String (options.waitSeconds) << " seconds: no MIDI ports named "
            << "\"Vardel\" or \"Quillon\" (see 'quillon-midi-control ports')" << std::endl;

    return false;
}

bool CommandRunner::waitForAnswers()
{
    const auto settings = reportedKeptSettings();
    const bool answered = pumpUntil (
        [&]
        {
            for (auto setting : settings)
                if (session->awaitedReports (setting) > 0)
                    return false;

            return session->model().info().boardVariant != 0;
        },
        answerTimeoutMs);

    if (! answered)
        session->forgetAwaitedReports();

    return ! interrupted();
}

juce::String CommandRunner::valueText (Setting setting) const
{
    // One word for scripts: "12 (out of range)" becomes "12-out-of-range".
    return SettingsFile::valueText (session->model(), setting).replace (" (out of range)", "-out-of-range");
}

//==============================================================================
int CommandRunner::listPorts()
{
    session->refreshMidiPorts();

    const auto list = [&] (const char* title, const juce::Array<MidiPortInfo>& devices, const juce::String& chosen)
    {
        out << title << "\n";

        for (const auto& device : devices)
            out << (device.identifier == chosen ? "* " : "  ") << device.name << "\n";

        if (devices.isEmpty())
            out << "  (none)\n";
    };

    const auto& outputs = session->getOutputDevices();
    list ("MIDI inputs:", session->getInputDevices(), session->isInputFound() ? session->getOpenInputIdentifier() : "");
    list ("MIDI outputs:", outputs,
          session->isOutputFound() && juce::isPositiveAndBelow (chosenOutput, outputs.size())
              ? outputs[chosenOutput].identifier
              : juce::String());
    out << std::flush;

    return ports->getSystemError().isEmpty() ? CommandLine::done : CommandLine::failed;
}

int CommandRunner::showSettings()
{
    if (options.json)
    {
        out << SettingsFile::toJson (session->model()) << std::flush;
    }
    else
    {
        for (auto setting : SettingsFile::keptSettings())
            out << settingInfo (setting).name << " " << valueText (setting) << "\n";

        out << std::flush;
    }

    juce::StringArray unreported;

    for (auto setting : reportedKeptSettings())
        if (! session->model().isKnown (setting))
            unreported.add (settingInfo (setting).name);

    if (unreported.isEmpty())
        return CommandLine::done;

    err << "settings show: the instrument did not report " << unreported.joinIntoString (", ") << std::endl;
    return CommandLine::failed;
}

int CommandRunner::saveSettings()
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.file);

    if (const auto error = SettingsFile::write (file, session->model()); error.isNotEmpty())
    {
        err << error << std::endl;
        return CommandLine::failed;
    }

    const auto saved = SettingsFile::reportedValues (session->model());
    juce::StringArray names, missing;

    for (const auto& value : saved)
        names.add (settingInfo (value.setting).name);

    out << "saved to " << file.getFullPathName() << ": " << names.joinIntoString (", ") << "\n";

    for (auto setting : SettingsFile::keptSettings())
    {
        if (std::any_of (saved.begin(), saved.end(), [setting] (const auto& v) { return v.setting == setting; }))
            continue;

        if (! SettingsConfirmation::confirmedThrough (setting))
            out << settingInfo (setting).name << ": not saved: the instrument does not report it\n";
        else
            missing.add (settingInfo (setting).name);
    }

    out << std::flush;

    if (missing.isEmpty())
        return CommandLine::done;

    err << file.getFullPathName() << ": saved without " << missing.joinIntoString (", ")
        << ": the instrument did not report them in range" << std::endl;
    return CommandLine::failed;
}

int CommandRunner::setSettings (const std::vector<SettingValue>& values, const juce::String& what)
{
    const auto refused = session->applySettings (values);
    std::vector<SettingValue> sent;

    for (const auto& value : values)
    {
        if (std::find (refused.begin(), refused.end(), value) != refused.end())
            err << what << ": " << settingInfo (value.setting).name << " "
                << settingInfo (value.setting).textOf (value.value)
                << ": not sent: the other half of the middle-C reference is out of range" << std::endl;
        else
            sent.push_back (value);
    }

    SettingsConfirmation confirmation (*session, sent);

    if (! pumpUntil ([&] { return confirmation.isDone(); }, answerTimeoutMs))
        confirmation.finish();

    for (const auto& outcome : confirmation.outcomes())
        out << SettingsConfirmation::describe (outcome) << "\n";

    out << std::flush;

    if (interrupted())
    {
        err << what << ": interrupted before the instrument answered" << std::endl;
        return CommandLine::failed;
    }

    return confirmation.allConfirmed() && refused.empty() ? CommandLine::done : CommandLine::failed;
}

int CommandRunner::loadSettings (const SettingsFile::Contents& contents)
{
    const auto changes = SettingsFile::differences (session->model(), contents.settings);

    if (changes.empty())
    {
        out << "nothing to change: the instrument holds every value of " << options.file << std::endl;
        return CommandLine::done;
    }

    for (const auto& change : changes)
        out << settingInfo (change.setting).name << " " << valueText (change.setting) << " -> "
            << settingInfo (change.setting).textOf (change.value) << "\n";

    if (options.dryRun)
    {
        out << "dry run: nothing sent" << std::endl;
        return CommandLine::done;
    }

    return setSettings (changes, "settings load");
}

//==============================================================================
int CommandRunner::updateFirmware (const FirmwareImageFile& image)
{
    const auto& stream = session->getFirmwareStream();
    ProgressDisplay display (out, terminal);

    const auto fail = [&] (const juce::String& reason)
    {
        display.endBar();
        session->reportFirmwareUpdateStopped (reason);
        err << "firmware: " << reason << std::endl;
        return (int) CommandLine::failed;
    };

    if (session->model().info().boardVariant == 0)
        return fail ("the instrument did not report its board size");

    out << "Found MIDI firmware update file: " << (int) image.bytes.size() << " bytes" << std::endl;
    session->startFirmwareUpdate (
        image.bytes, juce::File::getCurrentWorkingDirectory().getChildFile (options.file).getFullPathName());

    // Board 1, over MIDI: done when the board says so, and only then.
    display.stage ("Loading Board One ...");
    auto lastProgress = -1.0f;
    auto lastChange = juce::Time::getMillisecondCounterHiRes();

    while (stream.getOutcome() != FirmwareStream::Outcome::completed)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpSliceMs);

        switch (stream.getOutcome())
        {
            case FirmwareStream::Outcome::noResponse:
                return fail ("No Response from Instrument");
            case FirmwareStream::Outcome::abortedByTarget:
                return fail ("Update Aborted by Instrument");
            case FirmwareStream::Outcome::instrumentGone:
                return fail ("Instrument Disconnected");
            case FirmwareStream::Outcome::rejected:
                return fail ("the firmware stream refused the image");
            default:
                break;
        }

        if (interrupted())
            return fail ("interrupted");

        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (session->getFirmwareProgress() != lastProgress)
        {
            lastProgress = session->getFirmwareProgress();
            lastChange = now;
            display.progress (lastProgress / boardOneShare);
        }
        else if (now - lastChange > firmwareStallTimeoutMs)
        {
            return fail ("No Response from Instrument");
        }
    }

    display.progress (1.0);
    display.stage ("Board One Updated");

    // Step 2: the instrument is switched off and on again, then updates the
    // other boards from board 1 and reports each step.
    out << "Before proceeding, turn the instrument off, wait 5 seconds, then turn back on." << std::endl;

    if (! waitForPowerCycle())
        return fail (interrupted() ? "interrupted" : "the instrument was not switched off and on again in time");

    session->beginFirmwareStepTwo();
    display.stage ("Loading Remaining Boards...");
    lastProgress = -1.0f;
    lastChange = juce::Time::getMillisecondCounterHiRes();
    juce::String shownText;

    while (session->getFirmwareProgress() < allBoardsDoneProgress)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpSliceMs);

        if (interrupted())
            return fail ("interrupted");

        if (! session->isInstrumentPresent())
            return fail ("Instrument Disconnected");

        const auto progress = session->getFirmwareProgress();
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (progress == lastProgress)
        {
            if (now - lastChange > firmwareStallTimeoutMs)
                return fail ("No Response from Instrument");

            continue;
        }

        lastProgress = progress;
        lastChange = now;

        if (const auto text = FirmwareUpdateStatus::remainingBoardsText (progress);
            text.isNotEmpty() && text != shownText)
        {
            shownText = text;
            display.stage (text);
        }

        display.progress ((progress - boardOneShare) / (1.0 - boardOneShare));
    }

    // Never "Success!" unless board 1 said so and the other boards are done.
    if (stream.getOutcome() != FirmwareStream::Outcome::completed)
        return fail ("Instrument Disconnected");

    display.progress (1.0);
    display.stage ("Success!");
    out << "Power cycle your instrument to complete firmware update." << std::endl;
    return CommandLine::done;
}

bool CommandRunner::waitForPowerCycle()
{
    // The simulated instrument needs no power cycle: its word is taken.
    if (options.yes && commandLine.options.virtualInstrument)
        return true;

    if (! options.yes)
        out << "Waiting for the instrument to go away and come back (or press Enter)..." << std::endl;
    else
        out << "Waiting for the instrument to go away and come back..." << std::endl;

    EnterKey enter;
    bool wentAway = false;
    bool enterPressed = false;

    const bool cycled = pumpUntil (
        [&]
        {
            wentAway = wentAway || ! session->isInstrumentPresent();
            enterPressed = enterPressed || (! options.yes && enter.pressed());
            return (wentAway || enterPressed) && isReady();
        },
        powerCycleTimeoutMs);

    return cycled && waitForAnswers();
}

//==============================================================================
int CommandRunner::monitor()
{
    MonitorFilters filters;
    filters.showTime = options.noTime ? 0 : 1;

    if (! options.onlyKinds.isEmpty())
    {
        const auto shown = [&] (const char* kind) { return (uint8_t) (options.onlyKinds.contains (kind) ? 1 : 0); };
        filters.showNoteOn = shown ("note-on");
        filters.showNoteOff = shown ("note-off");
        filters.showPressure = shown ("pressure");
        filters.showControllers = shown ("controllers");
        filters.showSustain = shown ("sustain");
        filters.showSysex = shown ("sysex");
    }

    session->setMonitorFilters (filters);
    session->setMonitorLineCallback ([this] (const juce::String& line)
                                     { out << line.trimCharactersAtEnd ("\r\n") << std::endl; });
    startSession();

    if (! pumpUntil ([this]
                     { return session->isInputFound() && ! isTimerRunning (InstrumentSession::finishInputTimer); },
                     options.waitSeconds * 1000.0))
    {
        if (interrupted())
            return CommandLine::done;

        err << "no instrument within " << juce::String (options.waitSeconds) << " seconds: no MIDI input named "
            << "\"Vardel\" or \"Quillon\" (see 'quillon-midi-control ports')" << std::endl;
        return CommandLine::noInstrument;
    }

    // Until a signal: the loop sleeps until a message or the signal's byte
    // comes, so an idle monitor costs nothing.
    auto* messageManager = juce::MessageManager::getInstance();

    if (SignalCatcher::wakeDescriptor() >= 0)
        juce::LinuxEventLoop::registerFdCallback (SignalCatcher::wakeDescriptor(),
                                                  [messageManager] (int fd)
                                                  {
                                                      char byte;
                                                      [[maybe_unused]] const auto count = read (fd, &byte, 1);
                                                      messageManager->stopDispatchLoop();
                                                  });

    if (! interrupted())
        messageManager->runDispatchLoop();

    if (SignalCatcher::wakeDescriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (SignalCatcher::wakeDescriptor());

    session->setMonitorLineCallback (nullptr);
    return CommandLine::done;
}
