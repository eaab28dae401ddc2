// The tool on a busy link: incoming traffic at a given rate for a given time,
// played through the replay ports (the backend of --replay), with the monitor
// window open, every filter on and time stamps shown.
//
// The traffic is notes, polyphonic pressure and controllers; every 100 ms the
// replies to the ten start-up queries are mixed in, taken from the virtual
// instrument after it was given new values. While it plays, a thread of its
// own clicks the SETUP and CONTROLS menu buttons with real X mouse clicks
// (XTest) at random moments and times each click until the button's click
// handler has run. At the end the program prints:
//   - messages per second handed to the monitor, and how many the ring
//     overwrote (the monitor says so in its "not shown" lines);
//   - replies sent and handled (lost = sent - handled), and whether every
//     control shows the value of the last reply for it;
//   - the click-to-answer times (longest, median, unanswered);
//   - CPU of the whole process (the replay thread stands in for the MIDI
//     driver's) as a share of one core, and memory before, during and after.
//
// Usage: full_link_bench [--rate N] [--seconds S] [--click x11|posted]
//                        [--max-click-ms M] [--max-growth-mb G] [--write-trace FILE]
//   --rate: messages a second (default 16000, a USB full-speed link)
//   --seconds: how long the traffic plays (default 10)
//   --click: real X clicks (default) or clicks posted to the message thread
//   --max-click-ms, --max-growth-mb: limits for the exit status (default
//     100 ms and 5 MB); a lost reply or a wrong control always fails
//   --write-trace FILE: also write the traffic as a MIDI trace, to play it
//     in the tool itself with --replay FILE
// Run it under a display (scripts: bench/full-link.sh, bench/soak.sh).

#include "ResidentMemory.h"
#include "app/JuceBox.h"
#include "app/X11Atoms.h"
#include "monitor/MonitorWindow.h"
#include "protocol/LegacyReplyParser.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/ParameterReports.h"
#include "protocol/UmpTransport.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/instrument/VirtualInstrument.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
constexpr double trafficStartMs = 3000.0; // the tool has opened its ports and settled by then
constexpr double replyRoundEveryMs = 100.0;

//==============================================================================
/** CPU seconds of the whole process so far. */
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
/** What the CONTROLS panel must show once the last replies are handled:
    the values the replies report, recorded without a window as the panel's
    controls hold them (combo boxes by item id), and the last report of
    every setting. */
struct ExpectedControls : IgnoredReports, ActivityLog
{
    std::map<juce::String, int> values;
    std::map<Setting, double> lastReports;

    void settingReported (Setting setting, double value) override
    {
        lastReports[setting] = value;
        const int v = (int) value;

        switch (setting)
        {
            case Setting::velocitySensitivity:
                values["velocity sensitivity"] = v;
                break;
            case Setting::pressureGain:
                values["pressure gain"] = v;
                break;
            case Setting::keySplit:
                values["key split"] = v;
                break;
            case Setting::pressureMode:
                values["pressure mode"] = v == 1 ? 1 : 2;
                break;
            case Setting::transpose:
                values["transpose"] = v + 1;
                break;
            case Setting::octave:
                values["octave"] = v + 3;
                break;
            case Setting::midiChannel:
                values["midi channel"] = v;
                break;
            case Setting::sustainMode:
                values["sustain mode"] = v;
                break;
            default:
                break;
        }
    }

    void postInActivityLine (const juce::String&) override {}
    void postOutActivityLine (const juce::String&) override {}
    void appendOutActivityText (const juce::String&) override {}
};

struct ExpectedReports : UmpFrameHandler
{
    ExpectedControls& controls;
    explicit ExpectedReports (ExpectedControls& c) : controls (c) {}

    void handleKeyReport (int, uint32_t) override {}
    void handleSx8Packet (const UmpPacket&) override {}
    void handleParameterReport (const UmpPacket& packet) override
    {
        ::handleParameterReport (packet, true, controls, controls);
    }
};

/** The replies of one round: the instrument takes new values, then answers
    the ten queries of the tool's start-up in their order. */
std::vector<std::vector<uint8_t>> replyRound (VirtualInstrument& instrument, int round,
                                              std::vector<std::vector<uint8_t>>& captured)
{
    auto send = [&instrument] (const uint8_t* bytes, size_t size) { instrument.receive (bytes, size); };
    auto sendLegacy = [&send] (const LegacyMessage& m) { send (m.bytes, m.size); };
    auto sendUmp = [&send] (const UmpPacket& packet)
    {
        uint8_t frame[maxUmpFrameSize];
        send (frame, packUmpFrameTyped (packet, frame));
    };

    // New values: the sets' replies are not part of the traffic.
    sendLegacy (legacySet (LEG_VELOCITY, (uint8_t) (103 - 16 + (round * 5) % 33)));
    sendLegacy (legacySet (LEG_AFTERTOUCH_GAIN, (uint8_t) ((round * 13) % 101)));
    sendLegacy (keySplitSet (28 + (round * 7) % 73));
    sendLegacy (legacySet (LEG_TRANSPOSE, (uint8_t) (48 + (round * 5) % 25)));
    sendLegacy (legacySet (LEG_MIDI_CHANNEL, (uint8_t) ((round * 3) % 16)));
    sendLegacy (legacySet (LEG_AFTER_PRESSURE_RESOLUTION, (uint8_t) ((round * 11) % 128)));
    sendLegacy (legacySet (LEG_EXPO_VEL_SHAPE, (uint8_t) ((round * 17) % 128)));
    sendLegacy (pedalModeSet ((uint8_t) (1 + round % 2)));
    sendUmp (parameterSetPacket (PARAM_PRESSURE_RESOLUTION, (uint32_t) ((round * 7) % 128) << 25));
    sendUmp (parameterSetPacket (PARAM_PRESSURE_SHARP_OFFSET, (uint32_t) (64 - 8 + round % 17) << 25));
    captured.clear();

    for (auto code : { LEG_VELOCITY, LEG_AFTERTOUCH_GAIN, LEG_KEY_SPLIT, LEG_TRANSPOSE, LEG_MIDI_CHANNEL,
                       LEG_AFTER_PRESSURE_RESOLUTION })
        sendLegacy (legacyQuery (code));

    sendUmp (parameterQueryPacket (PARAM_PRESSURE_SHARP_OFFSET));
    sendUmp (parameterQueryPacket (PARAM_PRESSURE_RESOLUTION));
    sendLegacy (legacyQuery (LEG_EXPO_VEL_SHAPE));
    sendUmp (parameterQueryPacket (PARAM_SUSTAIN_PEDAL_MODE));
    return captured;
}

/** One message of the flood: notes (on and off in turn), polyphonic
    pressure, controllers (the sustain pedal among them). */
juce::MidiMessage floodMessage (int n)
{
    const int note = 28 + (n * 7) % 73;

    switch (n % 5)
    {
        case 0:
            return juce::MidiMessage (0x90, note, 1 + n % 127);
        case 1:
            return juce::MidiMessage (0x80, note, 0);
        case 2:
        case 3:
            return juce::MidiMessage (0xA0, note, n % 128);
        default:
            return juce::MidiMessage (0xB0, (n / 5) % 8 == 0 ? 64 : 1 + (n / 5) % 90, n % 128);
    }
}

struct Traffic
{
    std::vector<ReplayTrace::Event> events;
    int replies = 0;       // legacy replies and UMP reports in the traffic
    int legacyReplies = 0; // of which legacy replies
    ExpectedControls expected;
    LegacyReplyState expectedState;
    std::unique_ptr<ExpectedReports> expectedReports;
};

void makeTraffic (Traffic& traffic, int rate, double seconds)
{
    std::vector<std::vector<uint8_t>> captured;
    VirtualInstrument instrument ([&captured] (const uint8_t* data, size_t size)
                                  { captured.emplace_back (data, data + size); });
    traffic.expectedReports = std::make_unique<ExpectedReports> (traffic.expected);

    const auto total = (int64_t) (rate * seconds);
    const double step = 1000.0 / rate;
    double nextRoundMs = trafficStartMs + replyRoundEveryMs / 2;
    int round = 0;
    traffic.events.reserve ((size_t) total + (size_t) (seconds * 1000.0 / replyRoundEveryMs + 1) * 10);

    for (int64_t n = 0; n < total; ++n)
    {
        const double t = trafficStartMs + (double) n * step;

        while (nextRoundMs <= t)
        {
            // Only the last round's replies say what the controls show at the end.
            traffic.expected.values.clear();
            traffic.expected.lastReports.clear();

            for (const auto& reply : replyRound (instrument, round++, captured))
            {
                traffic.events.push_back ({ nextRoundMs, juce::MidiMessage (reply.data(), (int) reply.size()) });
                ++traffic.replies;
                const auto* body = reply.data() + 1;
                const auto length = reply.size() - 1;

                if (reply.size() > 2 && reply[1] == 0x09 && reply[2] == 0x00)
                {
                    ++traffic.legacyReplies;
                    parseLegacyReply (body, length, traffic.expectedState, traffic.expected, traffic.expected);
                }
                else
                {
                    decodeUmpFrame (body, length, *traffic.expectedReports);
                }
            }

            nextRoundMs += replyRoundEveryMs;
        }

        traffic.events.push_back ({ t, floodMessage ((int) n) });
    }
}

void writeTrace (const Traffic& traffic, const char* path)
{
    std::ofstream out (path);

    for (const auto& event : traffic.events)
        out << MidiTrace::formatLine ("IN", event.timeMs, event.message.getRawData(), event.message.getRawDataSize())
                   .toStdString()
            << '\n';
}

//==============================================================================
/** Clicks buttons at random moments from a thread of its own and times each
    click until the button's click handler has run on the message thread.
    One click waits at a time. Two kinds of click:
    - x11: a real mouse click through the X server's test extension;
    - posted: the same mouse down and up handed to the window's peer by a
      message posted to the message thread, as the X event handler does. */
class Clicker : private juce::Thread, private juce::Button::Listener
{
public:
    enum class Kind
    {
        x11,
        posted
    };

    Clicker (Kind k, juce::Button& a, juce::Button& b) : juce::Thread ("clicker"), kind (k), buttons { &a, &b }
    {
        for (auto* button : buttons)
        {
            auto* peer = button->getPeer();
            centres.push_back (button->getScreenBounds().getCentre());
            peerPositions.push_back (
                (button->getScreenBounds().getCentre() - peer->getComponent().getScreenPosition()).toFloat());
            button->addListener (this);
        }
    }

    ~Clicker() override
    {
        stop();

        for (auto* button : buttons)
            button->removeListener (this);
    }

    /** Everything the clicker keeps is allocated here, before the run's
        memory is measured: the X connection and room for one click every
        150 ms (its shortest wait), so the heap's growth is the tool's own. */
    void start (double seconds)
    {
        if (kind == Kind::x11)
            display = XOpenDisplay (nullptr);

        recorded.reserve ((size_t) (seconds * 1000.0 / 150.0) + 16);
        startThread();
    }
    void stop() { stopThread (6000); }

    /** Once stopped: milliseconds from each click to its handler. */
    std::vector<double> latencies;
    std::atomic<int> unanswered { 0 };
    static constexpr double giveUpMs = 5000.0;

private:
    const Kind kind;
    std::vector<juce::Button*> buttons;
    std::vector<juce::Point<int>> centres;
    std::vector<juce::Point<float>> peerPositions;
    std::atomic<double> sentAt { 0.0 };      // 0 while no click waits
    std::atomic<double> answeredIn { -1.0 }; // set by the message thread
    Display* display = nullptr;              // the clicker thread's once started
    juce::Random random { 12 };

    void buttonClicked (juce::Button*) override
    {
        const auto sent = sentAt.load();

        if (sent > 0.0)
            answeredIn = nowMs() - sent;
    }

    void clickX11 (juce::Point<int> centre)
    {
        XTestFakeMotionEvent (display, -1, centre.x, centre.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        sentAt = nowMs();
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    void clickPosted (juce::Button* button, juce::Point<float> position)
    {
        sentAt = nowMs();
        juce::MessageManager::callAsync (
            [button, position]
            {
                if (auto* peer = button->getPeer())
                {
                    using Source = juce::MouseInputSource;
                    const auto time = juce::Time::currentTimeMillis();
                    peer->handleMouseEvent (Source::InputSourceType::mouse, position,
                                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                            Source::defaultPressure, Source::defaultOrientation, time);
                    peer->handleMouseEvent (Source::InputSourceType::mouse, position, juce::ModifierKeys(),
                                            Source::defaultPressure, Source::defaultOrientation, time);
                }
            });
    }

    void run() override
    {
        if (kind == Kind::x11 && display == nullptr)
            return;

        for (size_t i = 0; ! threadShouldExit(); ++i)
        {
            wait (150 + random.nextInt (250));

            if (threadShouldExit())
                break;

            answeredIn = -1.0;

            if (kind == Kind::x11)
                clickX11 (centres[i % centres.size()]);
            else
                clickPosted (buttons[i % buttons.size()], peerPositions[i % buttons.size()]);

            const auto deadline = nowMs() + giveUpMs;

            while (answeredIn.load() < 0.0 && nowMs() < deadline && ! threadShouldExit())
                wait (1);

            const auto answer = answeredIn.load();
            sentAt = 0.0;

            if (answer >= 0.0)
                recorded.push_back (answer);
            else if (! threadShouldExit())
                ++unanswered;
        }

        if (display != nullptr)
            XCloseDisplay (display);

        display = nullptr;
        latencies = std::move (recorded); // no copy made after the memory is measured
    }

    std::vector<double> recorded; // clicker thread until it stops
};

/** Counts the replies the session handled. */
struct ReplyCounter : InstrumentSession::Listener
{
    int legacy = 0, reports = 0;
    void legacyReplyHandled() override { ++legacy; }
    void parameterReportHandled() override { ++reports; }
};

/** Set-up only: runDispatchLoopUntil polls, sleeping a millisecond whenever
    nothing is pending, where the tool's own loop blocks until the next
    event. Those wake-ups are the benchmark's, so the measured run uses
    runDispatchLoop (see RunWatch). */
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Calls back every periodMs from inside the tool's own blocking dispatch
    loop until the callback returns false, then ends that loop. */
struct RunWatch : private juce::Timer
{
    std::function<bool()> callback;

    void run (int periodMs)
    {
        startTimer (periodMs);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

private:
    void timerCallback() override
    {
        if (! callback())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }
};
} // namespace

int main (int argc, char* argv[])
{
    int rate = 16000;
    double seconds = 10.0;
    const char* tracePath = nullptr;
    double maxClickMs = 100.0, maxGrowthMb = 5.0;
    auto clickKind = Clicker::Kind::x11;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--click") == 0 && i + 1 < argc)
            clickKind = std::strcmp (argv[++i], "posted") == 0 ? Clicker::Kind::posted : Clicker::Kind::x11;
        else if (std::strcmp (argv[i], "--max-click-ms") == 0 && i + 1 < argc)
            maxClickMs = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--max-growth-mb") == 0 && i + 1 < argc)
            maxGrowthMb = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--write-trace") == 0 && i + 1 < argc)
            tracePath = argv[++i];
        else
        {
            std::fprintf (stderr,
                          "usage: full_link_bench [--rate N] [--seconds S] [--click x11|posted] [--max-click-ms M] "
                          "[--max-growth-mb G] [--write-trace FILE]\n");
            return 2;
        }
    }

    if (rate < 1 || seconds <= 0.0)
    {
        std::fprintf (stderr, "full_link_bench: rate and seconds must be positive\n");
        return 2;
    }

    if (! createWindowManagerAtoms())
    {
        std::fprintf (stderr, "full_link_bench needs an X display\n");
        return 2;
    }

    Traffic traffic;
    makeTraffic (traffic, rate, seconds);

    if (tracePath != nullptr)
        writeTrace (traffic, tracePath);

    juce::ScopedJuceInitialiser_GUI gui;
    ReplayMidiBackend replay (traffic.events);
    auto window = std::make_unique<JuceBox::MainWindow> ("full link", &replay, nullptr);
    auto& content = *dynamic_cast<MainContentComponent*> (window->getContentComponent());
    auto& session = content.getSession();
    ReplyCounter counter;
    session.addListener (&counter);

    while (! session.isInputFound() || ! session.isOutputFound())
        pump (10);

    content.toggleMonitorWindow();

    auto& monitor = *content.getMonitorWindow()->getMonitor();

    for (auto* name : { "NtOn", "Noff", "Rply", "P_on", "Sysx", "Time", "Sust", "Cont" })
        monitor.findButton (name)->setToggleState (true, juce::sendNotification);

    pump (500);
    Clicker clicker (clickKind, content.getMenuButton (1), content.getMenuButton (0)); // SETUP, CONTROLS

    // Before: the tool settled, just before the traffic starts.
    while (replay.getDeliveredCount() == 0)
        pump (10);

    clicker.start (seconds); // its first click comes 150 ms or more later
    const auto residentBefore = residentBytes();
    const auto heapBefore = heapInUseBytes();
    const auto outLogBefore = monitor.outLog.getBytesReserved();
    const auto cpuBefore = cpuSeconds();
    const auto startedMs = nowMs();
    const auto handledBefore = session.incomingCounts().handled;
    size_t residentMax = residentBefore;

    // During: samples of memory once a second; the soak also prints them.
    const bool longRun = seconds > 60.0;
    auto nextSampleMs = startedMs + 1000.0;

    auto quietSince = 0.0; // the traffic is over; a last tick may still run
    auto finishedMs = 0.0, cpuAfter = 0.0;
    RunWatch watch;

    watch.callback = [&]
    {
        if (finishedMs > 0.0)
            return nowMs() - finishedMs < 1000.0; // what the last lines posted

        const auto trafficOver = replay.isFinished() && ! session.hasTickWork();

        if (replay.isFinished() && quietSince == 0.0)
            quietSince = nowMs();

        if (trafficOver || (quietSince > 0.0 && nowMs() - quietSince > 30000.0))
        {
            finishedMs = nowMs();
            cpuAfter = cpuSeconds();
            clicker.stop();
            return true;
        }

        if (nowMs() >= nextSampleMs)
        {
            residentMax = std::max (residentMax, residentBytes());
            nextSampleMs += 1000.0;

            if (longRun && (int) ((nextSampleMs - startedMs) / 1000.0) % 60 == 0)
            {
                std::printf ("  %4.0f s: resident %.1f MB, heap in use %.2f MB (OUT log %.2f MB), %zu of %zu "
                             "messages played\n",
                             (nowMs() - startedMs) / 1000.0, megabytes (residentBytes()), megabytes (heapInUseBytes()),
                             megabytes (monitor.outLog.getBytesReserved()), replay.getDeliveredCount(),
                             replay.getEventCount());
                std::fflush (stdout);
            }
        }

        return true;
    };

    watch.run (50);
    const auto residentAfter = residentBytes();
    const auto growthMb = megabytesGrown (residentBefore, residentAfter);
    const auto heapAfter = heapInUseBytes();
    const auto outLogAfter = monitor.outLog.getBytesReserved();

    const auto counts = session.incomingCounts();
    const auto handled = counts.handled - handledBefore;
    const auto spanSeconds = (finishedMs - startedMs) / 1000.0;
    const auto repliesHandled = counter.legacy + counter.reports;

    // Every control against the value of its last reply.
    auto& controls = content.controls;
    const std::map<juce::String, int> shown = {
        { "velocity sensitivity", (int) controls.velocitySensitivitySlider.getValue() },
        { "pressure gain", (int) controls.pressureGainSlider.getValue() },
        { "key split", (int) controls.keySplitSlider.getValue() },
        { "pressure mode", controls.pressureModeBox.getSelectedId() },
        { "transpose", controls.transposeBox.getSelectedId() },
        { "octave", controls.octaveBox.getSelectedId() },
        { "midi channel", controls.midiChannelBox.getSelectedId() },
        { "sustain mode", controls.sustainModeBox.getSelectedId() },
        { "midi resolution", controls.midiResolutionBox.getSelectedId() },
    };
    int wrongControls = 0;

    for (const auto& [name, value] : traffic.expected.values)
    {
        const auto it = shown.find (name);

        if (it != shown.end() && it->second != value)
        {
            std::printf ("  control %s shows %d, its last reply says %d\n", name.toRawUTF8(), it->second, value);
            ++wrongControls;
        }
    }

    bool reportsKept = true;

    for (const auto& [setting, value] : traffic.expected.lastReports)
        reportsKept = reportsKept && session.model().entry (setting).reported == value;

    if (! reportsKept)
        std::printf ("  a kept value differs from its last reply\n");

    auto latencies = clicker.latencies;
    std::sort (latencies.begin(), latencies.end());
    const auto longest = latencies.empty() ? 0.0 : latencies.back();
    const auto median = latencies.empty() ? 0.0 : latencies[latencies.size() / 2];

    std::printf ("full link: %d messages/s for %.0f s (%zu messages, %d of them replies), monitor open, every filter "
                 "on, time stamps shown\n",
                 rate, seconds, replay.getEventCount(), traffic.replies);
    std::printf ("  delivered to the monitor: %llu messages in %.2f s = %.0f messages/s; not shown (ring "
                 "overwritten, reported in the log): %llu\n",
                 (unsigned long long) handled, spanSeconds, handled / spanSeconds,
                 (unsigned long long) counts.notShown);
    std::printf ("  replies: %d sent, %d handled, %d lost; controls showing another value than their last reply: "
                 "%d of %zu\n",
                 traffic.replies, repliesHandled, traffic.replies - repliesHandled, wrongControls,
                 traffic.expected.values.size());
    std::printf ("  menu clicks (%s): %zu answered, %d unanswered within %.0f s; click to answer: longest %.1f ms, "
                 "median %.1f ms\n",
                 clickKind == Clicker::Kind::x11 ? "X11 test extension" : "posted to the message thread",
                 latencies.size(), clicker.unanswered.load(), Clicker::giveUpMs / 1000.0, longest, median);
    std::printf ("  CPU of the process: %.1f%% of one core\n", 100.0 * (cpuAfter - cpuBefore) / spanSeconds);
    std::printf ("  resident memory: before %.1f MB, highest during %.1f MB, after %.1f MB (growth %.2f MB)\n",
                 megabytes (residentBefore), megabytes (residentMax), megabytes (residentAfter), growthMb);
    // The OUT log keeps every line until the user clears it, and every reply
    // adds one: its growth is the traffic's, not a leak.
    std::printf ("  heap in use: before %.2f MB, after %.2f MB; of the growth, the OUT log's text %.2f MB\n",
                 megabytes (heapBefore), megabytes (heapAfter), megabytesGrown (outLogBefore, outLogAfter));

    session.removeListener (&counter);
    window = nullptr;

    const bool ok = repliesHandled == traffic.replies && wrongControls == 0 && reportsKept &&
                    clicker.unanswered.load() == 0 && ! latencies.empty() && longest < maxClickMs &&
                    growthMb < maxGrowthMb;
    std::printf ("  %s (limits: every reply, click answered within %.0f ms, growth below %.0f MB)\n",
                 ok ? "PASS" : "FAIL", maxClickMs, maxGrowthMb);
    return ok ? 0 : 1;
}
