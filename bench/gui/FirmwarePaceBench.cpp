// Pace of the firmware stream in the running tool, against the nominal one
// data packet (12 image bytes) per millisecond.
//
// The tool runs in its main window on replay ports (--replay): a generated
// trace confirms both firmware streams one second in and, with --load N,
// plays N note messages a second (note on and off in turn) for the whole
// run. The stream sends a 400,000-byte image; the program times the data
// packets as they leave and prints packets per second, the seconds for the
// image and the share of the nominal pace.
//
// Usage: firmware_pace_bench [--load N] [--monitor] [--bytes B]
//   --monitor: the monitor window open (it shows the incoming notes)
// Run it under a display (scripts: bench/firmware-pace.sh).

#include "app/JuceBox.h"
#include "app/X11Atoms.h"
#include "monitor/MonitorWindow.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/UmpTransport.h"
#include "session/ObservedMidiPortBackend.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr double confirmAtMs = 1000.0;
constexpr int streamTarget = 10; // no board-size reply in the trace: variant 0

/** Ports that pass everything to the replay backend and time the data
    packets the tool sends. */
class TimedPorts : public ObservedMidiPortBackend
{
public:
    explicit TimedPorts (MidiPortBackend& inner)
        : ObservedMidiPortBackend (inner, [this] (const juce::MidiMessage& message) { timeDataPacket (message); })
    {
    }

    int dataPackets = 0;
    double firstDataMs = 0.0, lastDataMs = 0.0;

private:
    void timeDataPacket (const juce::MidiMessage& message)
    {
        // A data packet: SysEx8 (type 5) with status continue or end.
        const auto* data = message.getRawData();

        if (message.getRawDataSize() != (int) maxUmpFrameSize || data[2] != umpKindPlain)
            return;

        const auto word0 = unpackUmpWord (data + 3);

        if ((word0 >> 28) != 5 || ((word0 >> 20) & 0xF) < 2)
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (dataPackets++ == 0)
            firstDataMs = now;

        lastDataMs = now;
    }
};

juce::String traceLine (double ms, const uint8_t* bytes, size_t size)
{
    return MidiTrace::formatLine ("IN", ms, bytes, (int) size) + "\n";
}

/** The trace: both stream confirmations, and load notes a second. */
juce::String makeTrace (int load, double durationMs)
{
    std::vector<std::pair<double, juce::String>> lines;

    for (const uint8_t command : { SX8_OTA_SEND_STREAM_OPENED, SX8_OTA_REPLY_STREAM_OPENED })
    {
        const auto packet =
            sx8CommandPacket ((uint8_t) streamTarget, command, (uint8_t) streamTarget, (uint8_t) streamTarget, 0, 0);
        uint8_t frame[maxUmpFrameSize];
        lines.push_back ({ confirmAtMs, traceLine (confirmAtMs, frame, packUmpFrame (packet, umpKindPlain, frame)) });
    }

    if (load > 0)
    {
        const double step = 1000.0 / load;
        int n = 0;

        for (double t = 0.0; t < durationMs; t += step, ++n)
        {
            const auto note = (uint8_t) (40 + (n / 2) % 40);
            const uint8_t bytes[] = { (uint8_t) (n % 2 == 0 ? 0x90 : 0x80), note, (uint8_t) (n % 2 == 0 ? 80 : 0) };
            lines.push_back ({ t, traceLine (t, bytes, 3) });
        }
    }

    std::stable_sort (lines.begin(), lines.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    // One stream, not one string grown line by line: at 16,000 messages a
    // second the trace is a million lines.
    juce::MemoryOutputStream stream;

    for (const auto& line : lines)
        stream << line.second;

    return stream.toUTF8();
}
} // namespace

int main (int argc, char* argv[])
{
    int load = 0;
    bool monitor = false;
    uint32_t bytes = 400000;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--load") == 0 && i + 1 < argc)
            load = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--monitor") == 0)
            monitor = true;
        else if (std::strcmp (argv[i], "--bytes") == 0 && i + 1 < argc)
            bytes = (uint32_t) std::atoi (argv[++i]);
        else
        {
            std::fprintf (stderr, "usage: firmware_pace_bench [--load N] [--monitor] [--bytes B]\n");
            return 2;
        }
    }

    if (! createWindowManagerAtoms())
    {
        std::fprintf (stderr, "firmware_pace_bench needs an X display\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const double nominalSeconds = std::ceil (bytes / 12.0) / 1000.0;
    const auto trace = ReplayTrace::parse (makeTrace (load, confirmAtMs + nominalSeconds * 1000.0 * 1.5 + 5000.0));

    ReplayMidiBackend replay (trace.events);
    TimedPorts ports (replay);
    auto window = std::make_unique<JuceBox::MainWindow> ("firmware pace", &ports, nullptr);
    auto& content = *dynamic_cast<MainContentComponent*> (window->getContentComponent());
    auto& session = content.getSession();

    if (monitor)
        content.toggleMonitorWindow();

    auto pump = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };

    // The stream waits for the confirmations a second in.
    while (! session.isInputFound() || ! session.isOutputFound())
        pump (10);

    std::vector<uint8_t> image (bytes);

    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 31);

    session.startFirmwareStream (image.data(), bytes);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + nominalSeconds * 1000.0 * 3 + 10000.0;

    while (session.getFirmwareStream().getSlot (streamTarget).state != FirmwareStream::waitingForConfirmation &&
           juce::Time::getMillisecondCounterHiRes() < deadline)
        pump (20);

    // What the input has delivered by now must all be taken by the drain
    // (shown, or counted in a "not shown" line) within a moment.
    const auto delivered = (uint64_t) replay.getDeliveredCount();
    const auto& counts = session.incomingCounts();
    const auto drainDeadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

    while (counts.handled + counts.notShown < delivered && juce::Time::getMillisecondCounterHiRes() < drainDeadline)
        pump (10);

    const int packets = ports.dataPackets;
    const double seconds = (ports.lastDataMs - ports.firstDataMs) / 1000.0;
    const double perSecond = packets > 1 ? (packets - 1) / seconds : 0.0;
    std::printf ("load %d/s, monitor %s: %d data packets, %.2f s for %u bytes (nominal %.2f s), %.0f packets/s = "
                 "%.1f%% of the nominal 1000/s, %zu of %zu replayed messages delivered\n",
                 load, monitor ? "open" : "closed", packets, seconds, bytes, nominalSeconds, perSecond,
                 perSecond / 10.0, replay.getDeliveredCount(), replay.getEventCount());
    // Every delivered message is either handled (shown, or filtered by the
    // monitor's choice) or counted in a "not shown" line; the rest is lost.
    const auto accounted = counts.handled + counts.notShown;
    std::printf ("  incoming: %llu handled, %llu counted in \"not shown\" lines, %llu unaccounted for\n",
                 (unsigned long long) counts.handled, (unsigned long long) counts.notShown,
                 (unsigned long long) (delivered > accounted ? delivered - accounted : 0));

    window = nullptr;
    pump (50);
    return packets == (int) std::ceil (bytes / 12.0) ? 0 : 1;
}
