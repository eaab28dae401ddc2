#include "sim/VirtualMidiBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

/** Records what the virtual input delivers and when. Written on the
    backend's thread only; the test reads a slot once the count covers it. */
class TimedRecorder : public MidiInputReceiver
{
public:
    static constexpr int capacity = 256;

    void handleIncomingMidiMessage (const juce::MidiMessage& message) override
    {
        const int index = count.load (std::memory_order_relaxed);

        if (index >= capacity)
            return;

        received[(size_t) index] = { juce::Time::getMillisecondCounterHiRes(),
                                     Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize()) };
        count.store (index + 1, std::memory_order_release);
    }

    bool waitForCount (int n, int timeoutMs)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (count.load (std::memory_order_acquire) < n)
        {
            if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    struct Arrival
    {
        double timeMs = 0.0;
        Bytes bytes;
    };

    std::array<Arrival, capacity> received;
    std::atomic<int> count { 0 };
};

/** The backend with its virtual input recorded and its output open. */
struct CalibratingBackend : ::testing::Test
{
    VirtualMidiBackend backend;
    TimedRecorder recorder;
    std::unique_ptr<MidiOutputPort> output;

    void SetUp() override
    {
        backend.addMidiInputDeviceCallback (VirtualMidiBackend::inputIdentifier, &recorder);
        backend.setMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier, true);
        output = backend.openOutput (VirtualMidiBackend::outputIdentifier);
        ASSERT_NE (output, nullptr);
    }

    void TearDown() override { backend.removeMidiInputDeviceCallback (VirtualMidiBackend::inputIdentifier, &recorder); }

    double send (const Bytes& bytes)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        output->sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
        return now;
    }
};

const Bytes findAllRests { 0xF0, 0x09, 0x00, 0x0A, 0xF7 };
const Bytes findDownPositions { 0xF0, 0x09, 0x00, 0x0A, 0x0C, 0xF7 };
const Bytes singleNoteMode { 0xF0, 0x09, 0x34, 0x02, 0x40, 0x30, 0x79, 0x42, 0x00, 0x08, 0x00, 0x00, 0x00, 0xF7 };
const Bytes sustainCalibrationStart { 0xF0, 0x09, 0x00, 0x23, 0x40, 0x0A, 0xF7 };

/** The note of a UMP_KEY_REPORT frame, or -1 for anything else. */
int keyReportNote (const Bytes& b)
{
    return b.size() == 14 && b[0] == 0xF0 && b[1] == 0x09 && b[2] == 0x21 && b[4] == 0x40 ? b[6] : -1;
}
} // namespace

// The backend's thread runs the instrument's clock: the rests arrive one by
// one over about a second, never sooner than scheduled.
TEST_F (CalibratingBackend, RestReportsArriveOverAboutASecond)
{
    const auto sentAt = send (findAllRests);
    ASSERT_TRUE (recorder.waitForCount (73, 10000));

    for (int i = 0; i < 73; ++i)
        EXPECT_EQ (keyReportNote (recorder.received[(size_t) i].bytes), 28 + i) << i;

    EXPECT_GE (recorder.received[0].timeMs - sentAt, VirtualKeyCalibration::restReportIntervalMs - 1.0);
    EXPECT_GE (recorder.received[72].timeMs - sentAt, 999.0);
    // Measured from the request: the schedule catches up after a late
    // report, so the span between two arrivals can be shorter than paced.
    EXPECT_GE (recorder.received[36].timeMs - sentAt, 37 * VirtualKeyCalibration::restReportIntervalMs - 1.0);

    juce::Thread::sleep (100);
    EXPECT_EQ (recorder.count.load(), 73) << "nothing after the last key";
}

// Nobody can press the virtual keys: in the demo a single-note request is
// answered by a key going down by itself after a pause.
TEST_F (CalibratingBackend, SingleNoteRequestIsAnsweredByAnAutomaticPress)
{
    send (singleNoteMode);
    const auto sentAt = send (findDownPositions);
    ASSERT_TRUE (recorder.waitForCount (1, 10000));

    EXPECT_EQ (keyReportNote (recorder.received[0].bytes), VirtualKeyCalibration::firstSingleNote);
    EXPECT_GE (recorder.received[0].timeMs - sentAt, VirtualKeyCalibration::firstAutomaticPressDelayMs - 1.0);
}

TEST_F (CalibratingBackend, SustainCalibrationSweepsThePedal)
{
    const auto sentAt = send (sustainCalibrationStart);
    const int sweepLength = VirtualPedalSweep::stepCount();
    ASSERT_TRUE (recorder.waitForCount (1 + sweepLength, 10000));

    EXPECT_EQ (recorder.received[0].bytes[3], 0x23) << "the pedal reply first";

    for (int i = 0; i < sweepLength; ++i)
        EXPECT_EQ (recorder.received[(size_t) i + 1].bytes,
                   (Bytes { 0xB0, 64, (uint8_t) VirtualPedalSweep::valueAt (i) }))
            << i;

    // Paced from the start and measured from the request, since a late
    // value is caught up with: the 16th value after 16 steps, the last after
    // 32 steps and the hold at the top.
    const auto step = VirtualPedalSweep::stepIntervalMs;
    EXPECT_GE (recorder.received[16].timeMs - sentAt, 16 * step - 1.0);
    EXPECT_GE (recorder.received[(size_t) sweepLength].timeMs - sentAt,
               (sweepLength - 1) * step + VirtualPedalSweep::holdMs - 1.0);
}

// A test's change to the instrument runs on the backend's thread after what
// was sent before it: keys pressed right after the down-positions command
// report their positions, and the instrument plays nothing for them.
TEST_F (CalibratingBackend, ChangesRunAfterWhatWasSentBeforeThem)
{
    ASSERT_TRUE (
        backend.changeInstrument ([] (VirtualInstrument& i) { i.getKeyCalibration().setAutomaticPresses (false); }));

    for (int round = 0; round < 20; ++round)
    {
        const int before = recorder.count.load();
        send (findDownPositions);
        const int note = 30 + round;
        ASSERT_TRUE (backend.changeInstrument ([note] (VirtualInstrument& i) { i.pressKey (note, 100); }));
        ASSERT_TRUE (recorder.waitForCount (before + 1, 5000));
        EXPECT_EQ (keyReportNote (recorder.received[(size_t) before].bytes), note) << round;

        send ({ 0xF0, 0x09, 0x00, 0x0A, 0x0A, 0xF7 }); // fixed mode
    }

    juce::Thread::sleep (50);
    EXPECT_EQ (recorder.count.load(), 20) << "one report per press, no notes";
}
