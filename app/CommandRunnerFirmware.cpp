// The firmware command: board 1 over MIDI, the power cycle, the other boards.

#include "app/CommandRunner.h"
#include "sim/VirtualMidiBackend.h"

#include "dialogs/FirmwareUpdateStatus.h"

#include <poll.h>
#include <unistd.h>

namespace
{
constexpr int pumpSliceMs = 10;
/** Board 1's stream fills the first quarter of the progress. */
constexpr double boardOneShare = 0.25;
constexpr double allBoardsDoneProgress = 0.995;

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
} // namespace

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

    // Step 2 goes once the instrument listens again.
    if (! pumpUntil ([this] { return session->beginFirmwareStepTwo(); }, stepTwoTimeoutMs))
        return fail ("No Response from Instrument");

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
    // The simulated instrument is switched off and on as a user would do it
    // with a real one: its word is taken, and the same wait follows.
    if (options.yes && virtualPorts != nullptr)
        virtualPorts->powerCycle (virtualPowerCycleOffMs);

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
