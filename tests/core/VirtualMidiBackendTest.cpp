/*
 * Tests the backend that offers the simulated instrument as a MIDI input and output beside the
 * system's ports. The fixture wires a recorder to the virtual input and opens the virtual output;
 * queries go out through that port, the backend's own thread runs the instrument, and replies
 * arrive in the recorder. Most checks therefore wait for a message count, or destroy the backend,
 * which finishes the queued work and joins the thread. The remaining tests cover calls meant for
 * other ports, unplugging, power cycles, removal of a callback during delivery and a full queue of
 * changes.
 */
#include "sim/VirtualMidiBackend.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/UmpTransport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

const juce::String virtualInput { VirtualMidiBackend::inputIdentifier };
const juce::String virtualOutput { VirtualMidiBackend::outputIdentifier };

/** The system's own ports, standing in for JUCE's devices: one port each
        way, and a record of every call handed on to them. */
class FakeSystemPorts : public MidiPortBackend
{
public:
    juce::Array<MidiPortInfo> getAvailableInputs() override { return { MidiPortInfo { "USB Piano", "usb-in" } }; }
    juce::Array<MidiPortInfo> getAvailableOutputs() override { return { MidiPortInfo { "USB Piano", "usb-out" } }; }

    void setMidiInputDeviceEnabled (const juce::String& id, bool enabled) override
    {
        // Port calls are only noted as text, so a test can compare both their order and the
        // identifier they were given. The two list functions leave no entry.
        calls.add ("enable " + id + (enabled ? " on" : " off"));
    }
    bool isMidiInputDeviceEnabled (const juce::String& id) override
    {
        calls.add ("is enabled " + id);
        return false;
    }
    void addMidiInputDeviceCallback (const juce::String& id, MidiInputReceiver*) override { calls.add ("add " + id); }
    void removeMidiInputDeviceCallback (const juce::String& id, MidiInputReceiver*) override
    {
        calls.add ("remove " + id);
    }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& id) override
    {
        calls.add ("open " + id);
        // No real port is needed: a null result seen by the caller shows that the fake's answer
        // was passed back.
        return nullptr;
    }

    juce::StringArray calls;
};

/** Records what the virtual input delivers. Written on the backend's
        thread only, read by the test once the count says a slot is filled. */
class RecordingCallback : public MidiInputReceiver
{
public:
    // More than the longest burst sent here, which is 1000 messages.
    static constexpr int capacity = 4096;

    void handleIncomingMidiMessage (const juce::MidiMessage& message) override
    {
        // Relaxed is enough because only the delivering thread changes the count.
        const int index = count.load (std::memory_order_relaxed);

        // Messages beyond the capacity are counted but not stored, so the vector is never written
        // past its end.
        if (index < capacity)
            received[(size_t) index] = Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());

        if (juce::MessageManager::existsAndIsCurrentThread())
            calledOnMessageThread = true;

        // Raised only after the slot is filled. The release pairs with the acquire loads in
        // waitForCount() and messages(), so a reader that sees the new count also sees the bytes.
        count.store (index + 1, std::memory_order_release);
        arrived.signal();

        if (lingerMs > 0)
        {
            // Signalled before the sleep, so a test can act while this delivery is certainly still
            // running.
            inside.signal();
            juce::Thread::sleep (lingerMs);
            // The last act of a lingering delivery; a removal that returned too early would find
            // it still false.
            lingerFinished = true;
        }
    }

    /** Waits until n messages have arrived; false after a generous while. */
    bool waitForCount (int n)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 5000;

        while (count.load (std::memory_order_acquire) < n)
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;

            // The count decides, not the signal: several signals can merge into one, and the 50 ms
            // limit makes the loop look again in any case.
            arrived.wait (50);
        }

        return true;
    }

    std::vector<Bytes> messages() const
    {
        // The count can run past the capacity, so it is capped before it is used as an end
        // position.
        const int n = juce::jmin (count.load (std::memory_order_acquire), capacity);
        return std::vector<Bytes> (received.begin(), received.begin() + n);
    }

    // Filled to full size up front. Growing it during delivery would move the slots while the test
    // might be reading them.
    std::vector<Bytes> received = std::vector<Bytes> (capacity);
    std::atomic<int> count { 0 };
    std::atomic<bool> calledOnMessageThread { false };
    juce::WaitableEvent arrived, inside;
    std::atomic<int> lingerMs { 0 };
    std::atomic<bool> lingerFinished { false };
};

void send (MidiOutputPort& output, const Bytes& bytes)
{
    output.sendMessageNow (juce::MidiMessage (bytes.data(), (int) bytes.size()));
}

const Bytes boardSizeQueryBytes { 0xF0, 0x09, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
const Bytes boardSizeReply { 0xF0, 0x09, 0x00, 0x1F, 0x01, 0x49, 0x00, 0x00, 0x00, 0x01, 0xF7 };
const Bytes velocityQuery { 0xF0, 0x09, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7 };
const Bytes velocityReply { 0xF0, 0x09, 0x00, 0x11, 0x01, 0x67, 0x67, 0x67, 0x67, 0xF7 };

/** A control change whose two data bytes number the message. */
juce::MidiMessage numbered (int i)
{
    // JUCE counts channels from 1, so this is status B0. Message 300 becomes controller 300 >> 7 =
    // 2 with value 300 & 127 = 44; numbers stay distinct up to 16383.
    return juce::MidiMessage::controllerEvent (1, (i >> 7) & 0x7F, i & 0x7F);
}

// Has to split the number just as numbered() does, since the two are compared byte for byte.
Bytes numberedBytes (int i)
{
    return { 0xB0, (uint8_t) ((i >> 7) & 0x7F), (uint8_t) (i & 0x7F) };
}
} // namespace

class VirtualMidiBackendTest : public ::testing::Test
{
protected:
    void connect()
    {
        // Enabling and adding the callback are separate steps, and a message is delivered only
        // when both have been done.
        backend->setMidiInputDeviceEnabled (virtualInput, true);
        backend->addMidiInputDeviceCallback (virtualInput, &recorder);
        output = backend->openOutput (virtualOutput);
        ASSERT_NE (output, nullptr);
    }

    void TearDown() override
    {
        // Some tests have already destroyed the backend. Where it still exists, the callback goes
        // first, so nothing can reach the recorder while the rest is taken down.
        if (backend != nullptr)
            backend->removeMidiInputDeviceCallback (virtualInput, &recorder);

        backend.reset();
        // Released after the backend, an order that relies on an output being able to outlive it.
        output.reset();
    }

    // Declared before the backend, which is given its address. The recorder would be destroyed
    // ahead of the backend if this were left to the members' order, so TearDown() resets the
    // backend itself.
    FakeSystemPorts systemPorts;
    std::unique_ptr<VirtualMidiBackend> backend = std::make_unique<VirtualMidiBackend> (&systemPorts);
    RecordingCallback recorder;
    std::unique_ptr<MidiOutputPort> output;
};

TEST_F (VirtualMidiBackendTest, ListsTheVirtualPortsBeforeTheSystemsAndHandsOtherPortsOn)
{
    const auto inputs = backend->getAvailableInputs();
    const auto outputs = backend->getAvailableOutputs();

    // The sizes are asserted first so that the indexing below stays within the lists.
    ASSERT_EQ (inputs.size(), 2);
    EXPECT_EQ (inputs[0].name, "Vardel Quillon (virtual)");
    EXPECT_EQ (inputs[0].identifier, virtualInput);
    EXPECT_EQ (inputs[1].identifier, "usb-in");

    ASSERT_EQ (outputs.size(), 2);
    EXPECT_EQ (outputs[0].name, "Vardel Quillon (virtual)");
    EXPECT_EQ (outputs[0].identifier, virtualOutput);
    EXPECT_EQ (outputs[1].identifier, "usb-out");

    backend->setMidiInputDeviceEnabled ("usb-in", true);
    backend->addMidiInputDeviceCallback ("usb-in", &recorder);
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled ("usb-in"));
    EXPECT_EQ (backend->openOutput ("usb-out"), nullptr);
    backend->removeMidiInputDeviceCallback ("usb-in", &recorder);

    // The virtual identifiers must not show up here: only calls for a port the backend does not
    // own are handed on.
    EXPECT_EQ (systemPorts.calls, juce::StringArray ({ "enable usb-in on", "add usb-in", "is enabled usb-in",
                                                       "open usb-out", "remove usb-in" }));
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput)); // the system's input is another port
}

TEST_F (VirtualMidiBackendTest, AnswersAQueryThroughTheCallbackOnAThreadOfItsOwn)
{
    connect();
    EXPECT_TRUE (backend->isMidiInputDeviceEnabled (virtualInput));

    send (*output, boardSizeQueryBytes);

    // The reply comes from another thread, so looking at the recorder without waiting would be a
    // race.
    ASSERT_TRUE (recorder.waitForCount (1));
    EXPECT_EQ (recorder.messages(), std::vector<Bytes> { boardSizeReply });
    EXPECT_FALSE (recorder.calledOnMessageThread.load());
}

TEST_F (VirtualMidiBackendTest, KeepsTheOrderOfABurst)
{
    connect();
    // Above 128, so both data bytes change along the way: the last message, 999, is controller 7
    // with value 103.
    constexpr int burst = 1000;
    std::vector<Bytes> expected;

    for (int i = 0; i < burst; ++i)
    {
        // False would mean the message was not taken, and the comparison below would then fail for
        // the wrong reason.
        ASSERT_TRUE (backend->instrumentPlays (numbered (i)));
        expected.push_back (numberedBytes (i));
    }

    ASSERT_TRUE (recorder.waitForCount (burst));
    EXPECT_EQ (recorder.messages(), expected);
}

TEST_F (VirtualMidiBackendTest, UnpluggedThePortsVanishAndNothingGoesEitherWay)
{
    connect();
    backend->setPluggedIn (false);

    EXPECT_EQ (backend->getAvailableInputs().size(), 1);
    EXPECT_EQ (backend->getAvailableInputs()[0].identifier, "usb-in");
    EXPECT_EQ (backend->getAvailableOutputs().size(), 1);
    EXPECT_EQ (backend->getAvailableOutputs()[0].identifier, "usb-out");
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput));
    EXPECT_EQ (backend->openOutput (virtualOutput), nullptr);

    backend->setMidiInputDeviceEnabled (virtualInput, true); // a vanished port cannot be opened
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput));

    // The port was opened before the unplugging and still exists, so sending through it must do
    // nothing.
    send (*output, boardSizeQueryBytes);
    EXPECT_FALSE (backend->instrumentPlays (numbered (1)));

    // Plugged in again, the ports are back but the input must be enabled anew.
    backend->setPluggedIn (true);
    EXPECT_EQ (backend->getAvailableInputs()[0].identifier, virtualInput);
    EXPECT_EQ (backend->getAvailableOutputs()[0].identifier, virtualOutput);
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput));

    // The reply to a last query is the only thing that arrives: what was sent
    // while unplugged is gone, and the thread handles everything in order.
    backend->setMidiInputDeviceEnabled (virtualInput, true);
    // A different query from the one sent while unplugged, so a late board size reply could not be
    // mistaken for this one.
    send (*output, velocityQuery);

    ASSERT_TRUE (recorder.waitForCount (1));
    backend->removeMidiInputDeviceCallback (virtualInput, &recorder);
    backend.reset(); // joins the thread: nothing more can arrive
    EXPECT_EQ (recorder.messages(), std::vector<Bytes> { velocityReply });
}

// Switched off and on: the ports vanish as when unplugged and come back by
// themselves; the instrument has left the firmware receive mode it was in.
TEST_F (VirtualMidiBackendTest, APowerCycleTakesThePortsAwayForAWhileAndEndsTheWorkInProgress)
{
    connect();
    const Bytes deepChill { 0xF0, 0x09, 0x00, 0x0C, 0xF7 };
    send (*output, deepChill);
    ASSERT_TRUE (recorder.waitForCount (1)); // now in receive mode

    // Taken before the call, so the time measured below cannot come out shorter than the pause
    // itself.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    backend->powerCycle (300.0);
    EXPECT_FALSE (backend->isPluggedIn());
    EXPECT_EQ (backend->getAvailableInputs().size(), 1);
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput));

    // Polls for up to five seconds, so a backend that never comes back fails the next assertion
    // instead of hanging the test.
    while (! backend->isPluggedIn() && juce::Time::getMillisecondCounterHiRes() < before + 5000.0)
        juce::Thread::sleep (5);

    ASSERT_TRUE (backend->isPluggedIn());
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - before, 300.0);
    EXPECT_EQ (backend->getAvailableInputs()[0].identifier, virtualInput);

    // A stream opened without a new LEG_DEEP_CHILL is not confirmed.
    backend->setMidiInputDeviceEnabled (virtualInput, true);
    uint8_t frame[maxUmpFrameSize];
    // Addressed to device 7, the one a variant 1 instrument answers for, so a missing confirmation
    // is due to the receive mode and not to a wrong device.
    const auto size = packUmpFrame (sx8CommandPacket (7, SX8_OTA_OPEN_SEND_STREAM, 7, sx8ToolDevice, 0x02000000, 24),
                                    umpKindPlain, frame);
    send (*output, Bytes (frame, frame + size));
    // Acts as an end marker: requests are handled in order, so a confirmation of the stream would
    // arrive before this reply.
    send (*output, velocityQuery);

    ASSERT_TRUE (recorder.waitForCount (2));
    backend->removeMidiInputDeviceCallback (virtualInput, &recorder);
    backend.reset();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (recorder.messages(), (std::vector<Bytes> { deepChill, velocityReply }));
}

TEST_F (VirtualMidiBackendTest, UnpluggingDuringAPowerCycleKeepsThePortsAway)
{
    backend->powerCycle (100.0);
    backend->setPluggedIn (false); // the cable pulled while it was off
    // Well past the 100 ms after which the power cycle alone would have brought the ports back.
    juce::Thread::sleep (400);
    EXPECT_FALSE (backend->isPluggedIn());

    backend->setPluggedIn (true);
    EXPECT_TRUE (backend->isPluggedIn());
}

TEST_F (VirtualMidiBackendTest, ADisabledInputDeliversNothing)
{
    connect();
    backend->setMidiInputDeviceEnabled (virtualInput, false);
    EXPECT_FALSE (backend->isMidiInputDeviceEnabled (virtualInput));

    send (*output, boardSizeQueryBytes);
    // The message is still taken while the input is disabled; it is dropped at delivery and not
    // refused here.
    ASSERT_TRUE (backend->instrumentPlays (numbered (1)));

    backend.reset(); // handles both before it joins the thread

    EXPECT_EQ (recorder.count.load(), 0);
}

TEST_F (VirtualMidiBackendTest, RemovalWaitsForTheDeliveryInFlight)
{
    connect();
    // Set before the message is played, so the delivery is sure to see it.
    recorder.lingerMs = 200;

    ASSERT_TRUE (backend->instrumentPlays (numbered (1)));
    // Makes sure the callback has been entered; otherwise the removal could come before the
    // delivery and prove nothing.
    ASSERT_TRUE (recorder.inside.wait (5000));

    backend->removeMidiInputDeviceCallback (virtualInput, &recorder);

    EXPECT_TRUE (recorder.lingerFinished.load());
}

TEST_F (VirtualMidiBackendTest, NothingIsDeliveredAfterRemovalReturns)
{
    connect();
    constexpr int burst = 1000;

    for (int i = 0; i < burst; ++i)
        ASSERT_TRUE (backend->instrumentPlays (numbered (i)));

    // At least one delivery must have happened, so that the removal falls into a burst already
    // under way.
    ASSERT_TRUE (recorder.waitForCount (1));
    backend->removeMidiInputDeviceCallback (virtualInput, &recorder);
    // Read after the removal has returned, so a delivery that was in flight at that moment is
    // included.
    const int deliveredBeforeRemoval = recorder.count.load();

    backend.reset(); // drains what is left and joins the thread

    EXPECT_EQ (recorder.count.load(), deliveredBeforeRemoval);
}

TEST_F (VirtualMidiBackendTest, AnOutputThatOutlivesTheBackendDropsWhatItIsSent)
{
    connect();
    backend->removeMidiInputDeviceCallback (virtualInput, &recorder);
    backend.reset();

    // The backend is gone by now, so the port must notice that by itself and not reach into a
    // destroyed object.
    send (*output, boardSizeQueryBytes);

    EXPECT_EQ (recorder.count.load(), 0);
}

// While the backend's thread is busy, changes wait in a queue of their own;
// one more than it holds is refused, and every change that was taken runs.
TEST_F (VirtualMidiBackendTest, AChangeBeyondWhatTheQueueHoldsIsRefusedAndEveryTakenOneRuns)
{
    // Shared with the changes, which may still run on the backend's thread
    // after a failed expectation ended the test.
    struct Progress
    {
        std::atomic<bool> started { false }, released { false };
        std::atomic<int> ran { 0 };
    };
    const auto progress = std::make_shared<Progress>();
    // Holds its own share of the progress, so each queued copy keeps the counter alive.
    const auto count = [progress] (VirtualInstrument&) { ++progress->ran; };

    ASSERT_TRUE (backend->changeInstrument (
        [progress] (VirtualInstrument&)
        {
            progress->started = true;

            // Keeps the backend's thread busy so that none of the later changes can run and make
            // room in the queue.
            while (! progress->released)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }));

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;

    while (! progress->started && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Only an expectation, because the test has to go on to the release below: leaving here would
    // keep the thread in its loop, and destroying the backend waits for that thread.
    EXPECT_TRUE (progress->started.load()) << "the backend's thread is busy with the first change";

    int taken = 0;

    // The limit of 1000 ends the loop if the queue never refuses.
    while (taken < 1000 && backend->changeInstrument (count))
        ++taken;

    // Must come before the wait below, since no counted change can run until the first one has
    // returned.
    progress->released = true;
    EXPECT_GT (taken, 0);
    EXPECT_LT (taken, 1000) << "a full queue refuses";

    // Allows three seconds beyond the first deadline, then lets the comparison report how many
    // changes ran.
    while (progress->ran < taken && juce::Time::getMillisecondCounterHiRes() < deadline + 3000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_EQ (progress->ran.load(), taken);
    EXPECT_TRUE (backend->changeInstrument (count)) << "room again once they ran";
}
