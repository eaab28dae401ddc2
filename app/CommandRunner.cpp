/*
 * Carries out one command of the command line without a window, with JUCE's message loop driven by
 * hand. run sets up the message manager and the signal handling, runCommand checks the files,
 * opens the MIDI ports and creates the session, and then the command's own method does the work.
 * MIDI, timers and session callbacks are served by the message loop, so waiting means pumping it:
 * pumpUntil does that in short slices until a condition holds, time runs out or a signal arrives.
 * What a command returns becomes the exit status, after the session and its timers are gone.
 */
#include "app/CommandRunner.h"

#include "app/JuceBox.h"
#include "app/JuceMidiBackend.h"
#include "session/SettingsConfirmation.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/VirtualMidiBackend.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
// Length of one turn of the message loop in pumpUntil, and so about the longest delay before a
// condition that became true, or a signal, is noticed.
constexpr int pumpSliceMs = 10;

//==============================================================================
/** SIGINT and SIGTERM while a command runs: they raise a flag and wake the
    message loop through a pipe, and the command ends cleanly. */
class SignalCatcher
{
public:
    // The flag and the pipe are static because a signal handler gets no object. Only one catcher
    // may therefore exist at a time.
    SignalCatcher()
    {
        // The flag outlives the object, so a signal from an earlier run in the same process would
        // otherwise end this one at once.
        caught = false;

        // Without a pipe both ends are -1, which the handler and monitor test before they use
        // them. The flag still works, and pumpUntil looks at it in every slice.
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
        // Once a signal has ended the command, a second one is ignored: it
        // often follows the first (timeout signals the program, then its
        // process group), and the default action would kill a program that
        // is already ending cleanly, with the signal's exit status.
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        // The handlers are replaced before the pipe is closed below; the other way round a signal
        // could write to a closed descriptor. If no signal came, the caller's own handling is put
        // back.
        sigaction (SIGINT, caught ? &ignore : &oldInterrupt, nullptr);
        sigaction (SIGTERM, caught ? &ignore : &oldTerminate, nullptr);

        for (int fd : wakePipe)
            if (fd >= 0)
                close (fd);

        wakePipe[0] = wakePipe[1] = -1;
    }

    static bool wasCaught() { return caught.load(); }
    static int wakeDescriptor() { return wakePipe[0]; }

private:
    // Runs in signal context, where locks, allocation and stream output are forbidden, so it does
    // no more than set an atomic and call write. The flag is set first, so that whoever is woken
    // by the byte already finds it true.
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
    {};
    struct sigaction oldTerminate
    {};
};

// Compares the stream's address, so output into a string or file stream does not count as a
// terminal even when the process has one.
bool isTerminal (const std::ostream& stream)
{
    return &stream == &std::cout && isatty (STDOUT_FILENO) != 0;
}
} // namespace

//==============================================================================
CommandRunner::CommandRunner (const CommandLine& c, std::ostream& o, std::ostream& e)
    : commandLine (c), options (commandLine.commandOptions), out (o), err (e), terminal (isTerminal (o))
{
}

// Uses ports that belong to the caller, who must keep them alive as long as the runner. openPorts
// sees the pointer set and then creates no backend of its own.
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

// The declaration order matters: the signal handlers are removed before the message manager goes
// away, and the session is taken down by hand while both still exist.
int CommandRunner::run()
{
    // The message manager alone: on Linux it is a pipe and a poll loop, and
    // nothing here asks for the window system.
    const juce::ScopedJuceInitialiser_GUI messageManager;
    const SignalCatcher signals;

    const auto status = runCommand();

    // The session is empty if runCommand ended early, for example on a bad file. Otherwise this
    // object stops listening before the session is destroyed.
    if (session != nullptr)
    {
        session->removeListener (static_cast<InstrumentSession::Listener*> (this));
        session = nullptr;
    }

    // Comes after the session's end, as the session was given this object as its timers and could
    // start one again while it lives.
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

    // Fails only when the backend pointer stays null, which here can happen for a replay that
    // could not be opened. The status is then 2, as for a bad command line.
    if (! openPorts())
        return CommandLine::badUsageExitCode;

    // This object plays several parts for the session. The named references pick the interface
    // that each parameter takes.
    ActivityLog& log = *this;
    InstrumentSession::Timers& sessionTimers = *this;
    session =
        std::make_unique<InstrumentSession> (*ports, log, sessionTimers, midiTrace.isOpen() ? &midiTrace : nullptr);
    session->addListener (static_cast<InstrumentSession::Listener*> (this));

    // These two come before the wait for the instrument: the port list is useful without one, and
    // the monitor needs only an input and does its own waiting.
    if (commandLine.command == Command::ports)
        return listPorts();

    if (commandLine.command == Command::monitor)
        return monitor();

    // The wait also returns false after a signal. That gives status 1, while an instrument that
    // did not appear in time gives 3.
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
        // ports and monitor have returned above. They are listed, and there is no default, so that
        // a compiler can point out a command added to the enum but not handled here.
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

    // A trace that cannot be opened only costs the trace: the message goes to err and the command
    // goes on. The file is opened even when the caller supplied the ports.
    if (launch.midiTracePath.isNotEmpty() &&
        ! midiTrace.open (juce::File::getCurrentWorkingDirectory().getChildFile (launch.midiTracePath)))
        err << "Cannot write the MIDI trace to " << launch.midiTracePath << "; running without a trace." << std::endl;

    if (ports != nullptr)
        return true;

    if (launch.virtualInstrument)
    {
        virtualPorts = std::make_unique<VirtualMidiBackend>();
        // The fault is set before the session exists, so it is in place when the first update
        // starts.
        launch.applyVirtualFault (*virtualPorts);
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

// Passes the timers on to the session that started them. The test covers the time before the
// session is made and after run has dropped it.
void CommandRunner::timerCallback (int timerId)
{
    if (session != nullptr)
        session->timerFired (timerId);
}

bool CommandRunner::interrupted() const
{
    return SignalCatcher::wasCaught();
}

// The condition is tested first, so one that already holds gives true even with a timeout of 0 or
// after a signal. False means either time out or a signal; callers that care ask interrupted().
// Sleeping instead of dispatching would leave the condition unchanged, as the events it waits for
// are delivered by this loop.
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

// The kept settings that the instrument reports under their own name. Those confirmed through
// another setting, or not at all, are left out, because waitForAnswers would be waiting for a
// report of their own.
std::vector<Setting> CommandRunner::reportedKeptSettings()
{
    std::vector<Setting> settings;

    for (auto setting : SettingsFile::keptSettings())
        if (const auto through = SettingsConfirmation::confirmedThrough (setting); through && *through == setting)
            settings.push_back (setting);

    return settings;
}

//==============================================================================
void CommandRunner::startSession()
{
    session->refreshMidiPorts();
    // The presence poll's first look at once rather than a second later.
    session->pollInstrumentPresence();
    session->start();
}

// Every part has to hold at once. As long as the finishInputTimer runs the answer is no, even if
// both ports have been found.
bool CommandRunner::isReady() const
{
    return session->isInstrumentPresent() && ! session->isRefreshPending() && session->isInputFound() &&
           session->isOutputFound() && session->isOutputOpen() &&
           ! isTimerRunning (InstrumentSession::finishInputTimer);
}

bool CommandRunner::waitForInstrument()
{
    startSession();

    // Two waits in a row: up to --wait seconds for the instrument to be ready, then up to
    // answerTimeoutMs for its answers. With "--wait 5" the whole can thus last longer than 5
    // seconds.
    if (pumpUntil ([this] { return isReady(); }, options.waitSeconds * 1000.0))
        return waitForAnswers();

    if (interrupted())
        err << "interrupted while waiting for the instrument" << std::endl;
    else
        err << "no instrument within " << juce::String (options.waitSeconds) << " seconds: no MIDI ports named "
            << "\"Vardel\" or \"Quillon\" (see 'quillon-midi-control ports')" << std::endl;

    return false;
}

// Silence is not a failure: after the timeout it still returns true, and the command goes on with
// what has been reported. Only a signal makes it false.
bool CommandRunner::waitForAnswers()
{
    const auto settings = reportedKeptSettings();
    const bool answered = pumpUntil (
        [&]
        {
            for (auto setting : settings)
                if (session->awaitedReports (setting) > 0)
                    return false;

            // A board variant of 0 means that the instrument's information has not come in yet, so
            // having no setting outstanding is not enough.
            return session->model().info().boardVariant != 0;
        },
        answerTimeoutMs);

    // Clears the reports still expected, so that an unanswered question does not count as pending
    // in a later wait.
    if (! answered)
        session->forgetAwaitedReports();

    return ! interrupted();
}
//==============================================================================
int CommandRunner::listPorts()
{
    // Looks the ports up once and does not start the session, so the command has nothing to wait
    // for.
    session->refreshMidiPorts();

    const auto list = [&] (const char* title, const juce::Array<MidiPortInfo>& devices, const juce::String& chosen)
    {
        out << title << "\n";

        // The star goes by identifier, not by name, so of two devices with the same name only the
        // chosen one is marked.
        for (const auto& device : devices)
            out << (device.identifier == chosen ? "* " : "  ") << device.name << "\n";

        if (devices.isEmpty())
            out << "  (none)\n";
    };

    const auto& outputs = session->getOutputDevices();
    list ("MIDI inputs:", session->getInputDevices(), session->isInputFound() ? session->getOpenInputIdentifier() : "");
    // The chosen output is known by its index, which is checked against the current list before it
    // is used. If it does not fit, the empty text stands for no choice.
    list ("MIDI outputs:", outputs,
          session->isOutputFound() && juce::isPositiveAndBelow (chosenOutput, outputs.size())
              ? outputs[chosenOutput].identifier
              : juce::String());
    out << std::flush;

    return ports->getSystemError().isEmpty() ? CommandLine::done : CommandLine::failed;
}
//==============================================================================
int CommandRunner::monitor()
{
    // Without --only just the time setting is touched and the other filters keep their defaults.
    // With "--only note-on,sysex" those two become 1 and the four others 0.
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

    // Filters and callback are in place before startSession, so that the first incoming messages
    // are already filtered and printed.
    session->setMonitorFilters (filters);
    session->setMonitorLineCallback ([this] (const juce::String& line)
                                     { out << line.trimCharactersAtEnd ("\r\n") << std::endl; });
    startSession();

    // Unlike isReady, this asks for the input alone: listening does not need an output.
    if (! pumpUntil ([this]
                     { return session->isInputFound() && ! isTimerRunning (InstrumentSession::finishInputTimer); },
                     options.waitSeconds * 1000.0))
    {
        // Here a signal is the normal way to end, so it gives status 0 even before an input was
        // found.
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
                                                      // Takes the byte out of the pipe, as the descriptor
                                                      // would otherwise stay readable and the callback
                                                      // would be called again. This runs in the message
                                                      // loop, not in the signal handler, so it may call
                                                      // into JUCE.
                                                      char byte;
                                                      [[maybe_unused]] const auto count = read (fd, &byte, 1);
                                                      messageManager->stopDispatchLoop();
                                                  });

    // Tested after the callback is registered. A signal that came earlier skips the loop; one that
    // arrives between this test and the loop has left its byte in the pipe, which ends the loop as
    // soon as it polls.
    if (! interrupted())
        messageManager->runDispatchLoop();

    // Must happen before the SignalCatcher in run closes the pipe, or the event loop would keep a
    // descriptor that no longer exists.
    if (SignalCatcher::wakeDescriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (SignalCatcher::wakeDescriptor());

    // The callback holds this object's pointer, so it is taken back before the command ends.
    session->setMonitorLineCallback (nullptr);
    return CommandLine::done;
}
