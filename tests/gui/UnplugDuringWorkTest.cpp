#include "FirmwareDialogSupport.h"

#include "app/PlugToggleKey.h"
#include "dialogs/KeyCalibration.h"
#include "dialogs/SustainCalibration.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/MidiCiLayout.h"

#include <algorithm>

// The instrument unplugged in the middle of each long piece of work: the tool
// says so in plain words, stops the work, closes the output of the vanished
// port and sends nothing more, stays usable, and does the work again once the
// instrument is back.

namespace
{
using Bytes = std::vector<uint8_t>;

std::vector<uint8_t> randomImage (size_t size)
{
    juce::Random random ((juce::int64) size);
    std::vector<uint8_t> image (size);

    for (auto& byte : image)
        byte = (uint8_t) random.nextInt (256);

    return image;
}

bool isMidiCi (const Bytes& m, uint8_t type)
{
    return m.size() > 5 && m[0] == 0xF0 && m[1] == 0x7E && m[2] == 0x7F && m[3] == 0x0D && m[4] == type;
}

struct UnplugDuringWork : ::testing::Test
{
    VirtualMidiBackend instrument;
    PlugToggleKey plugKey { instrument };

    /** Everything the tool sends, recorded as it leaves. onSend, when set,
        runs on each message before the port gets it: a test unplugs there to
        cut a conversation at a chosen message. */
    std::vector<SentMessage> sent;
    std::function<void (const Bytes&)> onSend;
    ObservedMidiPortBackend ports {
        instrument,
        [this] (const juce::MidiMessage& message)
        {
            const auto* data = message.getRawData();
            sent.push_back ({ juce::Time::getMillisecondCounterHiRes(), { data, data + message.getRawDataSize() } });

            if (onSend != nullptr)
                onSend (sent.back().bytes);
        }
    };

    std::unique_ptr<RunningTool> tool = std::make_unique<RunningTool> (ports);
    size_t sentWhenNoticed = 0;
    int lostWhenNoticed = 0;

    UnplugDuringWork() { tool->window->addKeyListener (&plugKey); } // as the demo mode does

    void TearDown() override
    {
        onSend = nullptr;
        tool->window->removeKeyListener (&plugKey);
        tool = nullptr;
    }

    /** Ctrl+Shift+U typed in a window, as the keyboard would: a modal dialog
        takes the keys from the main window. */
    void typePlugKey (juce::Component& window)
    {
        ASSERT_TRUE (instrument.isPluggedIn());
        pumpMessages (50); // the focus change reaches the key first
        pressKey (window,
                  juce::KeyPress ('u', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
        ASSERT_FALSE (instrument.isPluggedIn()) << "the key works while a dialog is in front";
    }

    MainContentComponent& content() { return tool->content(); }
    InstrumentSession& session() { return tool->session(); }
    ::Setup& setupPanel() { return content().setup; }

    /** Ctrl+Shift+U, as in the demo mode. */
    void pressPlugKey()
    {
        const juce::KeyPress key ('u', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
        ASSERT_TRUE (plugKey.keyPressed (key, nullptr));
    }

    void unplug()
    {
        ASSERT_TRUE (instrument.isPluggedIn());
        pressPlugKey();
        ASSERT_FALSE (instrument.isPluggedIn());
    }

    /** The start-up is over: found, both rounds of queries answered. */
    void waitUntilSettled()
    {
        ASSERT_TRUE (
            pumpUntil ([&] { return session().isInstrumentPresent() && ! session().isRefreshPending(); }, 4000));
        ASSERT_TRUE (waitUntilQuiet (instrument, session()));
    }

    void showSetup()
    {
        content().getMenuButton (1).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return setupPanel().isVisible(); }));
    }

    /** The presence poll has seen the instrument go: within about a second. */
    void waitUntilNoticed()
    {
        const auto unpluggedMs = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (pumpUntil ([&] { return ! session().isInstrumentPresent() && ! session().isInputFound(); }, 2500));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - unpluggedMs, 1500.0);
        sentWhenNoticed = sent.size();
        lostWhenNoticed = instrument.getMessagesSentWhileUnplugged();
    }

    /** What every unplug must leave: the plain line, the output of the gone
        port closed, no byte sent from then on, no timer of the tool's ticking
        for nothing, the settings disabled and the CONTROLS panel shown. */
    void expectStoppedCleanly()
    {
        EXPECT_TRUE (pumpUntil ([&] { return tool->outLog().contains ("Instrument disconnected\n"); }, 500))
            << tool->outLog();
        EXPECT_TRUE (tool->outLog().contains ("Attach valid USB MIDI Device."));
        EXPECT_FALSE (session().isOutputOpen());
        EXPECT_EQ (instrument.getOpenOutputCount(), 0) << "the tool closed the vanished output";

        // Longer than a presence poll and every pause of the work stopped.
        pumpMessages (1300);
        EXPECT_EQ (sent.size(), sentWhenNoticed) << "nothing goes to a port that is gone";
        EXPECT_EQ (instrument.getMessagesSentWhileUnplugged(), lostWhenNoticed);
        EXPECT_FALSE (content().isTimerRunning (InstrumentSession::tickTimer));
        EXPECT_FALSE (content().isTimerRunning (InstrumentSession::finishInputTimer));
        EXPECT_FALSE (content().controls.midiChannelBox.isEnabled());
        EXPECT_FALSE (content().getMenuButton (1).isEnabled());
        EXPECT_TRUE (content().controls.isVisible());
    }

    /** Plugged in again: found, the output open again and the start-up
        queries sent again and answered. Returns the time of the replug. */
    double replug()
    {
        InstrumentSessionTestPeer::forgetBoardVariant (session());
        const auto pluggedMs = juce::Time::getMillisecondCounterHiRes();
        pressPlugKey();
        EXPECT_TRUE (instrument.isPluggedIn());
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                return session().isInstrumentPresent() && ! session().isRefreshPending() &&
                       instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier);
            },
            4000));
        EXPECT_TRUE (pumpUntil ([&] { return session().model().info().boardVariant == 1; }, 2000))
            << "board size answered";
        EXPECT_EQ (instrument.getOpenOutputCount(), 1);
        EXPECT_EQ (queriesSentSince (pluggedMs, LEG_VELOCITY), 2) << "both rounds of queries";
        EXPECT_TRUE (content().controls.midiChannelBox.isEnabled());
        pumpMessages (300);
        return pluggedMs;
    }

    int queriesSentSince (double timeMs, uint8_t code)
    {
        const auto query = legacyQuery (code);
        const Bytes bytes (query.data(), query.data() + query.size);
        return (int) std::count_if (sent.begin(), sent.end(),
                                    [&] (const SentMessage& m) { return m.timeMs >= timeMs && m.bytes == bytes; });
    }

    bool sentSince (double timeMs, const std::function<bool (const Bytes&)>& matches)
    {
        return std::any_of (sent.begin(), sent.end(),
                            [&] (const SentMessage& m) { return m.timeMs >= timeMs && matches (m.bytes); });
    }

    void snapshotMonitor (const juce::String& name)
    {
        if (! content().getMonitorWindow()->isVisible())
            content().toggleMonitorWindow();

        pumpMessages (100);
        saveSnapshot (*content().getMonitorWindow(), name);
    }

    template<typename Window>
    Window* openDialog (const char* launcher, std::function<juce::DocumentWindow*()> window)
    {
        setupPanel().findButton (launcher)->triggerClick();
        pumpUntil ([&] { return window() != nullptr; });
        return dynamic_cast<Window*> (window());
    }

    // Firmware update
    FirmwareUpdateStatus* firmwareDialog() { return firmwareUpdateDialog (setupPanel()); }
    FirmwareUpdateStatus* openFirmwareUpdate() { return ::openFirmwareUpdate (setupPanel()); }

    void startUpdate (FirmwareUpdateStatus& dialog, const juce::File& file)
    {
        dialog.chooseFile = [file] (auto onChosen) { onChosen (file); };
        dialog.browseButton.triggerClick();
        pumpMessages (30);
        dialog.startButton.triggerClick();
        pumpMessages (30);
        ASSERT_EQ (dialog.getStage(), FirmwareUpdateStatus::boardOneUploading);
    }

    uint32_t streamPosition()
    {
        return session().getFirmwareStream().getSlot (session().getFirmwareStream().getStreamTarget()).position;
    }
};
} // namespace

// The presence poll's queries are on their way when the cable comes out: the
// rest of them are lost, the tool notices at its next poll and asks again
// when the instrument is back.
TEST_F (UnplugDuringWork, StartUpQueries)
{
    const auto velocityQuery = legacyQuery (LEG_VELOCITY);
    const Bytes firstQuery (velocityQuery.data(), velocityQuery.data() + velocityQuery.size);
    onSend = [&] (const Bytes& m)
    {
        if (m == firstQuery && instrument.isPluggedIn())
        {
            onSend = nullptr;
            pressPlugKey();
        }
    };

    ASSERT_TRUE (pumpUntil ([&] { return ! instrument.isPluggedIn(); }, 3000)) << "the poll's queries went out";
    EXPECT_GT (instrument.getMessagesSentWhileUnplugged(), 0) << "the queries after the first were lost";
    waitUntilNoticed();
    expectStoppedCleanly();
    EXPECT_TRUE (tool->inLog().contains ("ERROR: SET MIDI INPUT FAILED"));
    snapshotMonitor ("unplug-start-up-queries");

    replug();
}

// The instrument opens a MIDI-CI conversation and is unplugged as the tool
// answers its protocol negotiation; plugged in again, the tool's own
// Discovery leads through a whole negotiation.
TEST_F (UnplugDuringWork, MidiCiNegotiation)
{
    waitUntilSettled();

    onSend = [&] (const Bytes& m)
    {
        if (isMidiCi (m, MidiCiLayout::replyToInitiateProtocolNegotiation) && instrument.isPluggedIn())
        {
            onSend = nullptr;
            pressPlugKey();
        }
    };
    ASSERT_TRUE (instrument.changeInstrument ([] (VirtualInstrument& i) { i.getMidiCi().startDiscovery(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! instrument.isPluggedIn(); }, 2000)) << "the negotiation reached the tool";

    waitUntilNoticed();
    expectStoppedCleanly();
    snapshotMonitor ("unplug-midi-ci-negotiation");

    const auto countVersionLines = [&]
    {
        const auto lines = juce::StringArray::fromLines (tool->outLog());
        return (int) std::count (lines.begin(), lines.end(), juce::String ("version  1.3.0-0"));
    };
    const int before = countVersionLines();

    const auto pluggedMs = replug();
    EXPECT_TRUE (sentSince (pluggedMs, [] (const Bytes& m) { return isMidiCi (m, MidiCiLayout::discovery); }));
    EXPECT_TRUE (pumpUntil ([&] { return countVersionLines() > before; }, 2000)) << "Discovery answered";
    EXPECT_TRUE (pumpUntil (
        [&]
        { return sentSince (pluggedMs, [] (const Bytes& m) { return isMidiCi (m, MidiCiLayout::profileInquiry); }); },
        2000))
        << "the negotiation went through to the profiles";

    for (auto type : { MidiCiLayout::initiateProtocolNegotiation, MidiCiLayout::setNewSelectedProtocol,
                       MidiCiLayout::testResponderToInitiator })
        EXPECT_TRUE (sentSince (pluggedMs, [type] (const Bytes& m) { return isMidiCi (m, type); })) << (int) type;

    std::atomic<int> established { -1 };
    ASSERT_TRUE (
        instrument.changeInstrument ([&established] (VirtualInstrument& i)
                                     { established = i.getMidiCi().getConversation().protocolEstablished ? 1 : 0; }));
    ASSERT_TRUE (pumpUntil ([&] { return established.load() >= 0; }));
    EXPECT_EQ (established.load(), 1);
}

// Half-way through board 1's stream: the stream stops where it is, the
// dialog says why and closes; plugged in again the update runs to its end.
TEST_F (UnplugDuringWork, FirmwareStream)
{
    waitUntilSettled();
    showSetup();
    juce::TemporaryFile imageFile (".bin");
    const auto image = randomImage (36000);
    ASSERT_TRUE (imageFile.getFile().replaceWithData (image.data(), image.size()));

    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, imageFile.getFile());
    ASSERT_TRUE (pumpUntil ([&] { return streamPosition() >= image.size() / 3; }, 10000));
    unplug();

    waitUntilNoticed();
    EXPECT_EQ (session().getFirmwareStream().getOutcome(), FirmwareStream::Outcome::instrumentGone);
    EXPECT_FALSE (session().getFirmwareStream().isActive());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::interrupted; }, 500));
    EXPECT_EQ (dialog->status.getText(), "Instrument Disconnected");
    EXPECT_TRUE (tool->outLog().contains ("Firmware update stopped: Instrument Disconnected"));
    expectStoppedCleanly();
    EXPECT_LT (streamPosition(), image.size()) << "the stream did not run on";
    saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "unplug-firmware-stream");

    dialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return firmwareDialog() == nullptr; }));
    EXPECT_EQ (sent.size(), sentWhenNoticed);

    replug();
    showSetup();
    while (instrument.takeInstalledFirmware().has_value())
    {
    }
    dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, imageFile.getFile());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::boardOneDone; }, 20000));
    EXPECT_EQ (session().getFirmwareStream().getOutcome(), FirmwareStream::Outcome::completed);

    std::optional<std::vector<uint8_t>> installed;
    ASSERT_TRUE (pumpUntil ([&] { return (installed = instrument.takeInstalledFirmware()).has_value(); }));
    EXPECT_TRUE (*installed == image) << "the whole image arrived afresh";
    dialog->cancelButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return firmwareDialog() == nullptr; }));
}

// While the instrument looks for its key rests: the dialog says so, polls
// no more and closes without a word to the instrument; plugged in again the
// calibration runs through to its end.
TEST_F (UnplugDuringWork, KeyCalibration)
{
    waitUntilSettled();
    showSetup();
    auto* window =
        openDialog<KeyCalibrationWindow> ("keyCalib", [&] { return setupPanel().getKeyCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    auto* dialog = &window->getContent();
    dialog->startButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getState() == KeyCalibrationProcedure::State::RestPhase; }));
    pumpMessages (150);
    typePlugKey (*window);

    waitUntilNoticed();
    EXPECT_TRUE (
        pumpUntil ([&] { return dialog->messageBox.getText() == KeyCalibrationProcedure::disconnectedMessage; }, 500));
    EXPECT_TRUE (tool->outLog().contains ("Key Calibration stopped: instrument disconnected."));
    expectStoppedCleanly();

    for (auto id : { KeyCalibrationProcedure::restTimer, KeyCalibrationProcedure::downTimer,
                     KeyCalibrationProcedure::singleNoteTimer })
        EXPECT_FALSE (dialog->isTimerRunning (id)) << id;

    saveSnapshot (*window, "unplug-key-calibration");
    dialog->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getKeyCalibrationWindow() == nullptr; }));
    pumpMessages (700);
    EXPECT_EQ (sent.size(), sentWhenNoticed);
    EXPECT_EQ (session().getKeyCalibrationSwitches().keyCalibrationActive.load(), 0);

    replug();
    showSetup();
    window = openDialog<KeyCalibrationWindow> ("keyCalib", [&] { return setupPanel().getKeyCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    dialog = &window->getContent();
    dialog->startButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getState() == KeyCalibrationProcedure::State::RestPhase; }));
    ASSERT_TRUE (pumpUntil ([&] { return dialog->nextButton.isEnabled(); }, 4000)) << "all rests found";

    // Every key pressed down at once rather than one by one as in the demo.
    ASSERT_TRUE (
        instrument.changeInstrument ([] (VirtualInstrument& i) { i.getKeyCalibration().setAutomaticPresses (false); }));
    dialog->nextButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getState() == KeyCalibrationProcedure::State::DownPhase; }));
    ASSERT_TRUE (instrument.changeInstrument (
        [] (VirtualInstrument& i)
        {
            for (int note = KeyCalibrationData::lowestNote; note <= KeyCalibrationData::highestNote; ++note)
                i.pressKey (note, 100);
        }));
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getState() == KeyCalibrationProcedure::State::Complete; }, 4000))
        << "every key pressed down";
    dialog->closeButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return setupPanel().getKeyCalibrationWindow() == nullptr; }));
}

// The pedal in its calibration mode when the cable comes out: the meter
// stops at no level, Save is gone, Cancel closes; plugged in again the
// calibration is started and saved as usual.
// Unplugged and plugged in again while the key calibration dialog is open:
// the dialog says the instrument is back, and "Close" returns it to normal
// play with the player's gain and split, which the calibration had switched
// off (a re-query alone would read the split as off and lose it).
TEST_F (UnplugDuringWork, ReplugDuringKeyCalibrationThenClose)
{
    waitUntilSettled();
    content().controls.keySplitSlider.setValue (60, juce::sendNotificationSync);
    ASSERT_TRUE (waitUntilQuiet (instrument, session()));
    const auto gain = (uint8_t) session().model().reportedOr (Setting::pressureGain, 0);
    showSetup();

    auto* window =
        openDialog<KeyCalibrationWindow> ("keyCalib", [&] { return setupPanel().getKeyCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    auto* dialog = &window->getContent();
    dialog->startButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getState() == KeyCalibrationProcedure::State::RestPhase; }));
    ASSERT_TRUE (pumpUntil ([&] { return session().model().entry (Setting::keySplit).reported == 0.0; }, 2000))
        << "the calibration switched the split off";

    typePlugKey (*window);
    waitUntilNoticed();
    pressPlugKey(); // plugged in again
    ASSERT_TRUE (pumpUntil ([&] { return session().isInstrumentPresent() && ! session().isRefreshPending(); }, 4000));
    ASSERT_TRUE (
        pumpUntil ([&] { return dialog->messageBox.getText() == KeyCalibrationProcedure::reconnectedMessage; }, 500));
    ASSERT_TRUE (waitUntilQuiet (instrument, session()));
    saveSnapshot (*window, "replug-key-calibration");

    const auto closedMs = juce::Time::getMillisecondCounterHiRes();
    dialog->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getKeyCalibrationWindow() == nullptr; }));
    ASSERT_TRUE (waitUntilQuiet (instrument, session()));

    EXPECT_TRUE (
        sentSince (closedMs, [] (const Bytes& m) { return m == Bytes { 0xF0, 0x09, 0x00, 0x0A, 0x0A, 0xF7 }; }))
        << "fixed mode";
    EXPECT_TRUE (sentSince (closedMs, [&] (const Bytes& m)
                            { return m == Bytes { 0xF0, 0x09, 0x00, 0x15, 0x01, gain, gain, gain, gain, 0xF7 }; }))
        << "the gain";
    EXPECT_TRUE (sentSince (closedMs, [] (const Bytes& m)
                            { return m == Bytes { 0xF0, 0x09, 0x00, 0x2C, 0x00, 60, 60, 60, 60, 0xF7 }; }))
        << "the player's split";

    std::atomic<int> instrumentSplit { -1 };
    ASSERT_TRUE (
        instrument.changeInstrument ([&] (VirtualInstrument& i) { instrumentSplit = i.getSettings().keySplitNote; }));
    ASSERT_TRUE (pumpUntil ([&] { return instrumentSplit.load() != -1; }));
    EXPECT_EQ (instrumentSplit.load(), 60);
    EXPECT_EQ (content().controls.keySplitSlider.getValue(), 60.0);
}

// Unplugged during the pedal calibration and plugged in again: "Start" is
// back, and the calibration runs anew.
TEST_F (UnplugDuringWork, ReplugDuringPedalCalibrationBringsStartBack)
{
    waitUntilSettled();
    showSetup();
    auto* window =
        openDialog<SustainCalibrationWindow> ("sustCalib", [&] { return setupPanel().getSustainCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    auto* dialog = &window->getContent();
    dialog->startButton.triggerClick();
    typePlugKey (*window);
    waitUntilNoticed();
    EXPECT_FALSE (dialog->startButton.isVisible());

    pressPlugKey(); // plugged in again
    ASSERT_TRUE (pumpUntil ([&] { return dialog->startButton.isVisible(); }, 4000)) << "Start is back";
    EXPECT_FALSE (dialog->saveButton.isVisible());
    EXPECT_TRUE (dialog->isTimerRunning()) << "the meter follows the pedal again";
    saveSnapshot (*window, "replug-pedal-calibration");

    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    dialog->startButton.triggerClick();
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            return sentSince (startedMs,
                              [] (const Bytes& m) { return m == Bytes { 0xF0, 0x09, 0x00, 0x23, 0x40, 10, 0xF7 }; });
        }))
        << "the pedal's calibration mode";
    ASSERT_TRUE (pumpUntil ([&] { return dialog->meter.getValue() == 127.0; }, 4000)) << "the pedal sweeps";
    dialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getSustainCalibrationWindow() == nullptr; }));
}

TEST_F (UnplugDuringWork, PedalCalibration)
{
    waitUntilSettled();
    showSetup();
    auto* window =
        openDialog<SustainCalibrationWindow> ("sustCalib", [&] { return setupPanel().getSustainCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    auto* dialog = &window->getContent();
    dialog->startButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->meter.getValue() > 0.0; }, 4000)) << "the pedal moves";
    typePlugKey (*window);

    waitUntilNoticed();
    EXPECT_EQ (dialog->messageBox.getText(), SustainCalibration::disconnectedMessage);
    EXPECT_FALSE (dialog->saveButton.isVisible());
    EXPECT_FALSE (dialog->startButton.isVisible());
    EXPECT_TRUE (dialog->cancelButton.isVisible());
    EXPECT_FALSE (dialog->isTimerRunning()) << "the meter has nothing to show";
    EXPECT_EQ (dialog->meter.getValue(), 0.0) << "no level left from the unplugged pedal";
    EXPECT_TRUE (pumpUntil (
        [&] { return tool->outLog().contains ("Sustain Calibration stopped: instrument disconnected."); }, 500));
    expectStoppedCleanly();
    saveSnapshot (*window, "unplug-pedal-calibration");

    dialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getSustainCalibrationWindow() == nullptr; }));
    EXPECT_EQ (sent.size(), sentWhenNoticed);

    const auto pluggedMs = replug();
    showSetup();
    window =
        openDialog<SustainCalibrationWindow> ("sustCalib", [&] { return setupPanel().getSustainCalibrationWindow(); });
    ASSERT_NE (window, nullptr);
    dialog = &window->getContent();
    dialog->startButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return dialog->meter.getValue() == 127.0; }, 4000)) << "the meter follows again";
    dialog->saveButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getSustainCalibrationWindow() == nullptr; }));
    const auto saved = pedalModeSet ((uint8_t) session().getSustainMode());
    const Bytes savedBytes (saved.data(), saved.data() + saved.size);
    EXPECT_TRUE (sentSince (pluggedMs, [&] (const Bytes& m) { return m == savedBytes; })) << "Save reached the pedal";
}
