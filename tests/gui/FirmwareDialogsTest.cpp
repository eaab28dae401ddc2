/*
 * Drives the Board Status and firmware update dialogs inside a running tool whose MIDI ports end
 * in a virtual instrument. A test opens a dialog from the setup panel, posts clicks, pumps the
 * message loop until a condition holds, then checks the dialog's stage and widgets, the log texts
 * and the messages recorded in ports.sent. A complete update runs from choosingFile through
 * boardOneUploading, boardOneDone and remainingBoards to finished; a lost or aborting instrument
 * ends it in interrupted. Dialog and alert pointers belong to the tool and dangle once their
 * window has closed, so closing is checked by asking the setup panel again. The upload runs at the
 * stream's real pace, which is why some waits are tens of seconds long.
 */
#include "FirmwareDialogSupport.h"

#include "dialogs/BoardStatus.h"
#include "session/FirmwareImageFile.h"

#include <sys/stat.h>

namespace
{
using Lines = std::vector<std::string>;

// The size is also the seed, so equal sizes give equal bytes and a failing run can be repeated
// exactly. Two images that must differ therefore need different sizes.
std::vector<uint8_t> randomImage (size_t size)
{
    juce::Random random (size);
    std::vector<uint8_t> image (size);

    for (auto& byte : image)
        byte = (uint8_t) random.nextInt (256);

    return image;
}

/** Clicks a button and lets the click arrive (triggerClick posts it). */
void click (juce::Button& button)
{
    // The button may be deleted by its own click, as a closing button is, so nothing here touches
    // it after the messages have been pumped.
    button.triggerClick();
    pumpMessages (30);
}

struct FirmwareDialogs : SetupShownTool
{
    // TemporaryFile only picks a name at first; the file exists once startUpdate or a test writes
    // it, and it is deleted together with the fixture.
    juce::TemporaryFile imageFile { ".bin" };

    // Gives nullptr when the window does not appear in time or holds content of another class, so
    // callers assert on the result before using it. The result of the wait can be dropped because
    // the window is fetched again right after it.
    BoardStatus* openBoardStatus()
    {
        setupPanel().findButton ("GetBrdStat")->triggerClick();
        pumpUntil ([&] { return setupPanel().getBoardStatusWindow() != nullptr; });
        auto* window = setupPanel().getBoardStatusWindow();
        return window != nullptr ? dynamic_cast<BoardStatus*> (window->getContentComponent()) : nullptr;
    }

    // Looks the dialog up again at each call. A nullptr from here is how the tests see that the
    // dialog has closed, whereas a pointer kept from earlier would dangle.
    FirmwareUpdateStatus* firmwareDialog() { return firmwareUpdateDialog (setupPanel()); }
    // The leading :: is needed: inside the struct the member hides the free function of the same
    // name, and the call with an argument would not compile.
    FirmwareUpdateStatus* openFirmwareUpdate() { return ::openFirmwareUpdate (setupPanel()); }

    /** BROWSE, with the chooser answering file. */
    static void browse (FirmwareUpdateStatus& dialog, const juce::File& file)
    {
        dialog.chooseFile = [file] (auto onChosen) { onChosen (file); };
        click (dialog.browseButton);
    }

    // The result of the wait is not checked here; after a timeout the caller gets nullptr, which
    // it asserts on itself or leaves to answer.
    static juce::AlertWindow* waitForAlert (FirmwareUpdateStatus& dialog)
    {
        pumpUntil ([&] { return dialog.getOpenAlertWindow() != nullptr; });
        return dialog.getOpenAlertWindow();
    }

    /** Presses the alert's button and waits until it has gone. */
    static void answer (juce::AlertWindow* alert, const juce::String& buttonText)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with its next line. ASSERT macros also need a function returning void, which is why
        // answer hands nothing back.
        ASSERT_NE (alert, nullptr);
        auto* button = alertButton (*alert, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        // The SafePointer turns null when the alert is deleted, which makes it the one way to
        // watch for that here: the raw pointer would still hold the old address. After answer
        // returns, callers must not use their alert pointer again.
        juce::Component::SafePointer<juce::AlertWindow> watch (alert);
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return watch == nullptr; }));
    }

    // Reads the text from a property kept on the alert, so the comparison covers the exact string
    // with its line breaks and does not depend on how the text is laid out.
    static juce::String alertMessage (juce::AlertWindow& alert)
    {
        return alert.getProperties()[juce::VardelMessageAlertWindow::messageProperty].toString();
    }

    /** Writes the image, browses to it and presses START. */
    void startUpdate (FirmwareUpdateStatus& dialog, const std::vector<uint8_t>& image)
    {
        // Expects a dialog still in choosingFile. The file has to be complete before START is
        // pressed, and writing it again replaces what an earlier update in the same test left
        // there.
        ASSERT_TRUE (imageFile.getFile().replaceWithData (image.data(), image.size()));
        browse (dialog, imageFile.getFile());
        click (dialog.startButton);
        // A refused file would leave the stage at choosingFile. Checking here makes such a failure
        // show at once and not as a timeout in a later wait.
        ASSERT_EQ (dialog.getStage(), FirmwareUpdateStatus::boardOneUploading);
    }

    // The position counts image bytes, so tests can compare it with image sizes to act at a chosen
    // point of the upload.
    size_t streamPosition() { return content().getSession().getFirmwareStream().getSlot (7).position; }
};

// Tests give positions as the content lays them out, while getComponentAt wants them relative to
// the window. Converting keeps the numbers right even if the content does not start at the
// window's corner.
juce::Point<int> inWindow (juce::DocumentWindow& window, int x, int y)
{
    return window.getLocalPoint (window.getContentComponent(), juce::Point<int> (x, y));
}
} // namespace

// Nothing may pump messages between opening the dialog and the checks for cleared fields, since a
// reply handled in between would already have filled the first board's row.
TEST_F (FirmwareDialogs, BoardStatusAsksAtOnceShowsTheRepliesAndClosesThroughItsWindow)
{
    // The tool has been talking to the instrument before the dialog opens. Remembering the count
    // lets the test look only at what opening the dialog added.
    const auto before = ports.sent.size();
    auto* dialog = openBoardStatus();
    ASSERT_NE (dialog, nullptr);
    auto* window = setupPanel().getBoardStatusWindow();

    // The launcher stays disabled for as long as the window is open and must come back on both
    // ways of closing it, which the end of the test checks.
    EXPECT_FALSE (setupPanel().findButton ("GetBrdStat")->isEnabled());
    EXPECT_EQ (window->getName(), "Board Status");
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_EQ (dialog->getName(), "Board Status");
    EXPECT_EQ (dialog->getWidth(), 400);
    EXPECT_EQ (dialog->getHeight(), 240);

    // Sent at once, before any reply could be handled: all fields cleared.
    std::vector<std::string> sent;

    for (auto i = before; i < ports.sent.size(); ++i)
        sent.push_back (hexOf (ports.sent[i].bytes));

    // The whole list is compared, so an additional message or the other order fails too. F0 and F7
    // are the bytes that open and close a SysEx message.
    EXPECT_EQ (sent, (Lines { "F009001F000000000000F7", "F0090026F7" }));

    for (int board = 0; board < 4; ++board)
    {
        EXPECT_EQ (dialog->versionFields[board]->getText(), "n/a");
        EXPECT_EQ (dialog->countFields[board]->getText(), "0");
    }

    // One board of 73 keys answers.
    ASSERT_TRUE (pumpUntil ([&] { return dialog->versionFields[0]->getText() == "v1.3.0_14Mar2024"; }));
    // Read without a wait of its own: the size request goes out ahead of the status request, and
    // the test counts on the size being shown once the version is.
    EXPECT_EQ (dialog->countFields[0]->getText(), "73");

    // Boards that did not answer must keep the cleared values and not take over those of the first
    // board.
    for (int board = 1; board < 4; ++board)
    {
        EXPECT_EQ (dialog->versionFields[board]->getText(), "n/a");
        EXPECT_EQ (dialog->countFields[board]->getText(), "0");
    }

    // Gives the log a moment to take in its lines; the text is then copied once.
    pumpMessages (50);
    const auto outLog = tool->outLog();
    // One string with both lines also proves that they follow each other directly and in the order
    // of the two messages.
    EXPECT_TRUE (outLog.contains ("Get Board Size\nGet Firmware Status\n"));

    // Only the buttons take clicks: between them the window drags.
    EXPECT_EQ (window->getComponentAt (inWindow (*window, 150, 195)), window);
    // Same height as the point before but further left, so it lands on a button and the click goes
    // to the button and not to the window.
    EXPECT_EQ (window->getComponentAt (inWindow (*window, 70, 195)), &dialog->getButton);
    saveSnapshot (*window, "board-status");

    // Get Status asks again.
    const auto beforeGet = ports.sent.size();
    click (dialog->getButton);
    // Guards the index below. The status request is the second of the two messages, hence
    // beforeGet + 1; the first is the size request again.
    ASSERT_GE (ports.sent.size(), beforeGet + 2);
    EXPECT_EQ (hexOf (ports.sent[beforeGet + 1].bytes), "F0090026F7");

    // "X" closes the window and gives the launcher back.
    click (dialog->closeButton);
    pumpMessages (20);
    // From here on dialog and window point to deleted objects; the rest of the test goes through
    // setupPanel only.
    EXPECT_EQ (setupPanel().getBoardStatusWindow(), nullptr);
    EXPECT_TRUE (setupPanel().findButton ("GetBrdStat")->isEnabled());

    // The window manager's close does the same.
    ASSERT_NE (openBoardStatus(), nullptr);
    // This is a direct call and not a posted click, so the window has to be gone when it returns
    // and no messages are pumped before the check.
    setupPanel().getBoardStatusWindow()->closeButtonPressed();
    EXPECT_EQ (setupPanel().getBoardStatusWindow(), nullptr);
    EXPECT_TRUE (setupPanel().findButton ("GetBrdStat")->isEnabled());
}

// The way to the update leads through a question that belongs to the setup panel and not to the
// Board Status dialog, so the alert is looked up on the panel.
TEST_F (FirmwareDialogs, BoardStatusUpdateButtonLeadsToTheFirmwareUpdateDialog)
{
    auto* dialog = openBoardStatus();
    ASSERT_NE (dialog, nullptr);
    click (dialog->updateButton);
    ASSERT_TRUE (pumpUntil ([&] { return setupPanel().getOpenAlertWindow() != nullptr; }));
    auto* question = setupPanel().getOpenAlertWindow();
    EXPECT_EQ (question->getName(), "MIDI Firmware Update");
    alertButton (*question, "Yes")->triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return firmwareDialog() != nullptr; }));
    EXPECT_FALSE (setupPanel().findButton ("midiFwUpdate")->isEnabled());
    // Coming from Board Status skips nothing: the dialog starts where the user still has to choose
    // a file.
    EXPECT_EQ (firmwareDialog()->getStage(), FirmwareUpdateStatus::choosingFile);

    // The window manager's close ends it like CANCEL.
    setupPanel().getFirmwareUpdateWindow()->closeButtonPressed();
    pumpMessages (20);
    EXPECT_EQ (firmwareDialog(), nullptr);
    EXPECT_TRUE (setupPanel().findButton ("midiFwUpdate")->isEnabled());
}

// Walks one update from the first window to the last alert. Each stage is checked before the click
// that leaves it, so the order of the blocks matters: moving one breaks those after it.
TEST_F (FirmwareDialogs, AWholeImageGoesToBoardOneByteForByteThenTheOtherBoardsFollow)
{
    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    auto* window = setupPanel().getFirmwareUpdateWindow();
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 400);
    EXPECT_EQ (dialog->getName(), "MIDI Firmware Update");
    EXPECT_EQ (dialog->status.getText(), "Select Update File (.bin):");
    EXPECT_EQ (dialog->status.getY(), 65);
    EXPECT_TRUE (dialog->browseButton.isVisible() && dialog->startButton.isVisible() &&
                 dialog->closeButton.isVisible());
    // Bounds are x, y, width and height within the dialog. Pinning them down catches layout
    // changes that a check of visibility would let through.
    EXPECT_EQ (dialog->browseButton.getBounds(), juce::Rectangle<int> (290, 110, 75, 35));
    EXPECT_EQ (dialog->startButton.getBounds(), juce::Rectangle<int> (95, 185, 75, 35));
    EXPECT_EQ (dialog->fileBox.getBounds(), juce::Rectangle<int> (25, 113, 235, 25));
    EXPECT_FALSE (dialog->cancelButton.isVisible() || dialog->nextButton.isVisible() ||
                  dialog->allBoardsButton.isVisible());

    // Idle while the user chooses.
    for (auto id :
         { FirmwareUpdateStatus::progressTimer, FirmwareUpdateStatus::copyTimer, FirmwareUpdateStatus::doneTimer })
        EXPECT_FALSE (dialog->isTimerRunning (id));

    // START without a file.
    click (dialog->startButton);
    // START with nothing chosen must end in an alert and keep the stage, so that the user can
    // still pick a file afterwards.
    auto* oops = waitForAlert (*dialog);
    ASSERT_NE (oops, nullptr);
    EXPECT_EQ (oops->getName(), "Oops. . . ");
    EXPECT_EQ (alertMessage (*oops), "No file selected.\n\nPlease select a file to update the firmware.");
    // Lets the alert paint itself before its picture is taken.
    pumpMessages (50);
    saveSnapshot (*oops, "firmware-update-no-file");
    answer (oops, "OK");
    EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::choosingFile);

    // Browsing twice keeps the second file.
    juce::TemporaryFile other (".bin");
    other.getFile().replaceWithText ("x");
    browse (*dialog, other.getFile());
    // Exactly the limit of 400000 bytes, the largest size that is accepted. The test for refused
    // files uses one byte more.
    const auto image = randomImage (FirmwareImageFile::maxImageSize);
    ASSERT_TRUE (imageFile.getFile().replaceWithData (image.data(), image.size()));
    browse (*dialog, imageFile.getFile());
    EXPECT_EQ (dialog->fileBox.getText(), imageFile.getFile().getFileName());
    // One item, not two: the second choice replaces the first in the box and is not added to it.
    EXPECT_EQ (dialog->fileBox.getNumItems(), 1);
    EXPECT_EQ (dialog->getChosenFile(), imageFile.getFile().getFullPathName());
    saveSnapshot (*window, "firmware-update-1-choose-file");

    click (dialog->startButton);
    EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::boardOneUploading);
    EXPECT_EQ (dialog->status.getText(), "Loading Board One ...");
    EXPECT_TRUE (dialog->cancelButton.isVisible());
    EXPECT_FALSE (dialog->browseButton.isVisible() || dialog->fileBox.isVisible());

    // A quarter of the image. At 12 bytes per millisecond, 100000 bytes take about 8.3 seconds,
    // well within the 20 seconds allowed.
    ASSERT_TRUE (pumpUntil ([&] { return streamPosition() > 100000; }, 20000));
    saveSnapshot (*window, "firmware-update-2-board-one");

    // 400000 bytes at 12 per millisecond: at least 34 seconds.
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::boardOneDone; }, 90000));
    EXPECT_EQ (dialog->status.getText(), "Board One Updated");
    EXPECT_TRUE (dialog->nextButton.isVisible());
    EXPECT_EQ (dialog->nextButton.getPosition(), juce::Point<int> (80, 185));
    EXPECT_EQ (dialog->cancelButton.getPosition(), juce::Point<int> (245, 185));
    // With board one done the dialog waits for the user, so nothing needs to poll the progress
    // until NEXT.
    EXPECT_FALSE (dialog->isTimerRunning (FirmwareUpdateStatus::progressTimer));

    std::optional<std::vector<uint8_t>> received;
    // The dialog may show board one as done before the image can be fetched, hence the wait. The
    // lambda stores what it gets, so the image that ends the wait is the very one compared below.
    ASSERT_TRUE (pumpUntil ([&] { return (received = instrument.takeInstalledFirmware()).has_value(); }));
    ASSERT_EQ (received->size(), image.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the sentence and not the contents of
    // two large vectors. The size is asserted first, so a truncated image is reported by its
    // length.
    EXPECT_TRUE (*received == image) << "the instrument installed other bytes than the file's";
    EXPECT_TRUE (tool->inLog().contains ("Found MIDI firmware update file: 400000 bytes"));
    EXPECT_TRUE (tool->outLog().contains ("Uploading firmware with: " + imageFile.getFile().getFullPathName()));
    // This line may reach the log later than the stage changes, so it is waited for.
    EXPECT_TRUE (pumpUntil ([&] { return tool->outLog().contains ("Single board Done"); }));
    saveSnapshot (*window, "firmware-update-3-board-one-done");

    // NEXT asks for the power cycle first; CANCEL there changes nothing.
    click (dialog->nextButton);
    auto* step2 = waitForAlert (*dialog);
    ASSERT_NE (step2, nullptr);
    EXPECT_EQ (step2->getName(), "Firmware Update Step 2");
    EXPECT_EQ (alertMessage (*step2), "Before proceeding, turn the instrument off, wait 5 seconds, then turn back "
                                      "on. Then press NEXT.\n\nThis process may take several minutes.");
    pumpMessages (50);
    saveSnapshot (*step2, "firmware-update-step-2");
    // CANCEL closes only the alert. The dialog must stay at boardOneDone with NEXT still usable,
    // which the next click relies on.
    answer (step2, "CANCEL");
    EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::boardOneDone);

    click (dialog->nextButton);
    // Taken while the alert is open and before it is answered, so the entry at this index is the
    // first message that the answer itself causes.
    const auto beforeNext = ports.sent.size();
    answer (waitForAlert (*dialog), "NEXT");
    // No wait is needed: answer returns only once the alert is gone, and the stage must have
    // changed by then.
    EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::remainingBoards);
    EXPECT_EQ (dialog->status.getText(), "Loading Remaining Boards...");
    EXPECT_EQ (dialog->cancelButton.getPosition(), juce::Point<int> (163, 175));
    // Has to be an ASSERT, because the next line reads the entry at beforeNext and would run past
    // the end if nothing had been sent.
    ASSERT_GT (ports.sent.size(), beforeNext);
    EXPECT_EQ (hexOf (ports.sent[beforeNext].bytes), "F0090027F7");
    saveSnapshot (*window, "firmware-update-5-remaining-boards");

    // The instrument's dots fill the bar to the end.
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::finished; }, 10000));
    EXPECT_EQ (dialog->status.getText(), "Success!");
    EXPECT_EQ (dialog->status.getY(), 55);
    EXPECT_TRUE (dialog->powerCycleNote.isVisible());
    EXPECT_FALSE (dialog->cancelButton.isVisible());
    EXPECT_EQ (dialog->closeButton.getButtonText(), "DONE!");
    EXPECT_EQ (dialog->closeButton.getPosition(), juce::Point<int> (163, 175));
    EXPECT_FALSE (dialog->isTimerRunning (FirmwareUpdateStatus::progressTimer));
    EXPECT_FALSE (dialog->isTimerRunning (FirmwareUpdateStatus::copyTimer));
    // The button already says DONE! but does not take clicks yet. This must be read before
    // messages are pumped for long, or the delay is over and the check fails.
    EXPECT_FALSE (dialog->closeButton.isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->closeButton.isEnabled(); }, 4000));
    // The timer ends with the delay it serves, so a finished dialog that is left open has no timer
    // running.
    EXPECT_FALSE (dialog->isTimerRunning (FirmwareUpdateStatus::doneTimer));
    saveSnapshot (*window, "firmware-update-8-success");

    // DONE! asks; OK ends the dialog and clears the progress.
    click (dialog->closeButton);
    auto* complete = waitForAlert (*dialog);
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (complete->getName(), "Firmware Update Complete");
    EXPECT_EQ (alertMessage (*complete), "Refresh Midi Ports on the Controls Panel.");
    pumpMessages (50);
    saveSnapshot (*complete, "firmware-update-complete");
    answer (complete, "OK");
    pumpMessages (20);
    EXPECT_EQ (firmwareDialog(), nullptr);
    EXPECT_TRUE (setupPanel().findButton ("midiFwUpdate")->isEnabled());
    // An exact comparison is fine here, since the progress is set back to zero and not calculated.
    EXPECT_EQ (content().getSession().getFirmwareProgress(), 0.0f);
}

// Half of the image is 200000 bytes, about 17 seconds at 12 bytes per millisecond, so the stream
// is certain to be busy when the instrument goes away.
TEST_F (FirmwareDialogs, AnInstrumentUnpluggedHalfWaySaysSoAndTheToolCarriesOn)
{
    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, randomImage (FirmwareImageFile::maxImageSize));

    ASSERT_TRUE (pumpUntil ([&] { return streamPosition() >= FirmwareImageFile::maxImageSize / 2; }, 40000));
    instrument.setPluggedIn (false);
    // Taken right after unplugging, to measure how long the dialog needs to notice.
    const auto unplugged = juce::Time::getMillisecondCounterHiRes();

    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::interrupted; }, 5000));
    // Stricter than the wait above: after 3 seconds the wait would still succeed, but this line
    // would report that the user was told too late.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - unplugged, 2000.0);
    EXPECT_EQ (dialog->status.getText(), "Instrument Disconnected");
    EXPECT_TRUE (dialog->cancelButton.isVisible());
    EXPECT_FALSE (dialog->nextButton.isVisible());
    for (auto id :
         { FirmwareUpdateStatus::progressTimer, FirmwareUpdateStatus::copyTimer, FirmwareUpdateStatus::doneTimer })
        EXPECT_FALSE (dialog->isTimerRunning (id));
    saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "firmware-update-9-disconnected");

    click (dialog->cancelButton);
    pumpMessages (20);
    EXPECT_EQ (firmwareDialog(), nullptr);
    EXPECT_TRUE (setupPanel().findButton ("midiFwUpdate")->isEnabled());

    // Plugged in again, the tool finds it and talks to it as before.
    instrument.setPluggedIn (true);
    auto& session = content().getSession();
    // Board Status sends its requests as soon as it opens. All three conditions are needed first:
    // the instrument found, no refresh under way, and its MIDI input open, without which the
    // replies would be lost.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return session.isInstrumentPresent() && ! session.isRefreshPending() &&
                   instrument.isMidiInputDeviceEnabled (VirtualMidiBackend::inputIdentifier);
        },
        4000));
    auto* status = openBoardStatus();
    ASSERT_NE (status, nullptr);
    // A version shown again proves both directions, the request going out and the reply coming in.
    EXPECT_TRUE (pumpUntil ([&] { return status->versionFields[0]->getText() == "v1.3.0_14Mar2024"; }, 3000));
}

// One dialog serves all the cases, so each refusal must also leave it ready for the next choice.
TEST_F (FirmwareDialogs, FilesTheStreamCannotTakeAreRefusedBeforeAnythingIsSent)
{
    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);

    const juce::TemporaryFile empty (".bin"), tooLarge (".bin"), fifo (".bin");
    // A TemporaryFile has only a name until something is written, so the empty file must be
    // created; otherwise this case would test a file that does not exist.
    ASSERT_TRUE (empty.getFile().create().wasOk());
    // 400001 bytes, one more than allowed, which pins the limit down exactly.
    const std::vector<uint8_t> big (FirmwareImageFile::maxImageSize + 1, 0x55);
    ASSERT_TRUE (tooLarge.getFile().replaceWithData (big.data(), big.size()));
    // Opening a FIFO for reading normally blocks until somebody writes to it. The dialog has to
    // recognise the file type before that, or the message thread would hang here.
    ASSERT_EQ (mkfifo (fifo.getFile().getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File fifoFile = fifo.getFile();

    struct Case
    {
        const char* what;
        juce::File file;
        const char* message;
    };

    // Tests run as root, for whom no permission bit makes a file unreadable:
    // /proc/self/mem is a regular file whose reading fails at offset 0, and
    // /proc/sys/vm/drop_caches is one that nobody may open for reading.
    const Case cases[] = {
        { "empty", empty.getFile(), "The file is empty." },
        { "too large", tooLarge.getFile(), "The file is too large: a firmware image has at most 400000 bytes." },
        { "directory", juce::File::getSpecialLocation (juce::File::tempDirectory), "This is not a regular file." },
        { "fifo", fifoFile, "This is not a regular file." },
        { "read fails", juce::File ("/proc/self/mem"), "The file cannot be read." },
        { "open fails", juce::File ("/proc/sys/vm/drop_caches"), "The file cannot be read." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, so that a message sent in one case is not also counted against
        // the next.
        const auto before = ports.sent.size();
        browse (*dialog, c.file);
        click (dialog->startButton);

        auto* oops = waitForAlert (*dialog);
        ASSERT_NE (oops, nullptr);
        EXPECT_EQ (oops->getName(), "Oops. . . ");
        EXPECT_EQ (alertMessage (*oops), juce::String (c.message) + "\n\nPlease select another file.");

        // One picture is enough, since the alerts differ only in their first sentence.
        if (juce::String (c.what) == "too large")
        {
            pumpMessages (50);
            saveSnapshot (*oops, "firmware-update-file-refused");
        }

        answer (oops, "OK");
        EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::choosingFile);
        EXPECT_TRUE (dialog->browseButton.isVisible());
        EXPECT_EQ (ports.sent.size(), before) << "nothing may be sent for a refused file";
    }
}

// Needs no window and no instrument because the text is worked out by a static function from the
// progress alone.
TEST (FirmwareUpdateStatusTexts, RemainingBoardsFollowTheProgress)
{
    // Progress runs from 0 to 1 and the texts start at 0.25, where board one's share ends, so 0.2
    // gives none. The exact values 0.25, 0.5 and 0.75 count as reached: 0.49 is still loading
    // board two, while 0.5 says it is updated. Between some texts lie gaps that give an empty
    // string, such as 0.503 before board three starts at 0.51.
    const std::pair<double, const char*> cases[] = {
        { 0.25, "Loading Board Two..." },
        { 0.49, "Loading Board Two..." },
        { 0.5, "Board Two Updated..." },
        { 0.503, "" },
        { 0.51, "Loading Board Three..." },
        { 0.75, "Board Three Updated..." },
        { 0.8, "Loading Board Four..." },
        { 0.992, "" },
        { 0.2, "" },
    };

    for (const auto& [p, text] : cases)
        EXPECT_EQ (FirmwareUpdateStatus::remainingBoardsText (p), text) << p;
}

// Board 1 takes every packet, then aborts: "Board One Updated" and NEXT
// never show; the dialog says the instrument aborted.
TEST_F (FirmwareDialogs, BoardOneAbortingAfterItsLastPacketIsNoUpdate)
{
    // Set before the dialog opens, so the fault is in place before the first packet arrives.
    ASSERT_TRUE (instrument.changeInstrument (
        [] (VirtualInstrument& i)
        { i.getFirmwareTarget().setFault ({ VirtualFirmwareTarget::Fault::abortAfterLastPacket }); }));
    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, randomImage (30000));

    // Remembers whether success was visible at one of the polls. Looking only at the end would not
    // notice a "Board One Updated" that was replaced by the abort.
    bool boardOneShownDone = false;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            boardOneShownDone = boardOneShownDone || dialog->getStage() == FirmwareUpdateStatus::boardOneDone ||
                                dialog->nextButton.isVisible();
            return dialog->getStage() == FirmwareUpdateStatus::interrupted;
        },
        20000));

    EXPECT_FALSE (boardOneShownDone);
    EXPECT_EQ (dialog->status.getText(), "Update Aborted by Instrument");
    EXPECT_TRUE (tool->outLog().contains ("Firmware update stopped: Update Aborted by Instrument"));
    EXPECT_TRUE (dialog->cancelButton.isVisible());
    EXPECT_FALSE (dialog->nextButton.isVisible());
    saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "firmware-update-aborted-after-last-packet");
}

// NEXT while the instrument is still off after its power cycle: step 2 waits
// for it and goes out once it is back; the update then ends in "Success!".
// Never back, the dialog gives up with a plain message.
TEST_F (FirmwareDialogs, NextWithTheInstrumentAwaySendsStepTwoOnceItIsBack)
{
    // Both rounds share one tool and one log, so a round must close its dialog and leave the
    // instrument plugged in before the next can start.
    for (const bool comesBack : { true, false })
    {
        SCOPED_TRACE (comesBack ? "back after a while" : "never back");
        auto* dialog = openFirmwareUpdate();
        ASSERT_NE (dialog, nullptr);
        // Shortened for the test, so that the round without an instrument gives up within the 5
        // seconds it is allowed further down. It is set before the upload, well ahead of the step
        // that uses it.
        dialog->remainingBoardsTimeoutMs = 2000.0;
        startUpdate (*dialog, randomImage (20000));
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::boardOneDone; }, 20000));

        instrument.setPluggedIn (false); // the power cycle the dialog asks for
        ASSERT_TRUE (pumpUntil ([&] { return ! session().isInstrumentPresent(); }, 2500));
        // Losing the instrument counts as an interruption during the upload but not at this stage,
        // where the user has been asked to switch it off.
        EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::boardOneDone) << "expected to go away now";

        click (dialog->nextButton);
        const auto beforeNext = ports.sent.size();
        // The log still holds the lines of the earlier round, including its step 2. Searching only
        // behind this length keeps the second round from finding the first one's line.
        const auto outLogBefore = tool->outLog().length();
        answer (waitForAlert (*dialog), "NEXT");
        EXPECT_EQ (dialog->getStage(), FirmwareUpdateStatus::remainingBoards);
        EXPECT_EQ (dialog->status.getText(), "Waiting for the Instrument...");
        EXPECT_EQ (ports.sent.size(), beforeNext) << "no step 2 into a port that is gone";
        EXPECT_FALSE (tool->outLog().substring (outLogBefore).contains ("beginning step 2 of firmware update process"));

        if (! comesBack)
        {
            // Two seconds of waiting by the dialog fit into these five.
            ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::interrupted; }, 5000));
            EXPECT_EQ (dialog->status.getText(), "No Response from Instrument");
            saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "firmware-update-step-2-no-instrument");
            click (dialog->cancelButton);
            instrument.setPluggedIn (true);
            // Leaves the instrument present again, as it was when the round began.
            ASSERT_TRUE (pumpUntil ([&] { return session().isInstrumentPresent(); }, 2500));
            continue;
        }

        saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "firmware-update-step-2-waiting");
        instrument.setPluggedIn (true);
        ASSERT_TRUE (pumpUntil (
            [&] {
                return tool->outLog().substring (outLogBefore).contains ("beginning step 2 of firmware update process");
            },
            3000));
        // Searches all the new messages and not just the first, because the returning instrument
        // may cause other traffic before step 2 goes out.
        EXPECT_TRUE (std::any_of (ports.sent.begin() + (std::ptrdiff_t) beforeNext, ports.sent.end(),
                                  [] (const SentMessage& m) { return hexOf (m.bytes) == "F0090027F7"; }));
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::finished; }, 10000));
        EXPECT_EQ (dialog->status.getText(), "Success!");
        ASSERT_TRUE (pumpUntil ([&] { return dialog->closeButton.isEnabled(); }, 4000));
        click (dialog->closeButton);
        answer (waitForAlert (*dialog), "OK");
        // The next round opens a new dialog, so the old one must be gone and its last messages
        // sent.
        ASSERT_TRUE (pumpUntil ([&] { return firmwareDialog() == nullptr; }));
        waitForQuiet();
    }
}

// An update cancelled half-way leaves nothing behind: a second one with a
// smaller image shows its own progress from the start, and "Success!" only
// once the instrument has reported every remaining board's step.
TEST_F (FirmwareDialogs, ASecondUpdateAfterACancelledOneStartsFromZero)
{
    // The first image is larger than the second, and it is cancelled at a position beyond the
    // second one's whole length: 40000 of 60000 bytes against 20000. Anything left over from it
    // would show up in the second update's progress.
    auto* dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, randomImage (60000));
    ASSERT_TRUE (pumpUntil ([&] { return streamPosition() > 40000; }, 20000));
    click (dialog->cancelButton);
    ASSERT_TRUE (pumpUntil ([&] { return firmwareDialog() == nullptr; }));
    // Closing the dialog leaves the stream to end on its own.
    ASSERT_TRUE (pumpUntil ([&] { return ! session().getFirmwareStream().isActive(); }, 15000));
    waitForQuiet();

    // The variable is used again because the old pointer dangles after the cancel.
    dialog = openFirmwareUpdate();
    ASSERT_NE (dialog, nullptr);
    startUpdate (*dialog, randomImage (20000));
    double progressBeforeDone = 0.0;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Samples only while board one is loading, since later progress would hide a bar that
            // stood still. The highest value is kept, and one above zero proves that the bar
            // moved.
            if (dialog->getStage() == FirmwareUpdateStatus::boardOneUploading)
                progressBeforeDone = juce::jmax (progressBeforeDone, (double) session().getFirmwareProgress());

            return dialog->getStage() == FirmwareUpdateStatus::boardOneDone;
        },
        20000));
    EXPECT_GT (progressBeforeDone, 0.0) << "the bar moves for the smaller image";
    // Board one owns the first quarter of the bar, so with only that board done the progress must
    // not have passed 0.25.
    EXPECT_LE (session().getFirmwareProgress(), 0.25f);

    click (dialog->nextButton);
    answer (waitForAlert (*dialog), "NEXT");
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStage() == FirmwareUpdateStatus::finished; }, 10000));
    // Compared with a little room below 1, so that the end of the bar does not depend on exact
    // float arithmetic.
    EXPECT_GE (session().getFirmwareProgress(), 0.995f) << "every step of the remaining boards reported";
    saveSnapshot (*setupPanel().getFirmwareUpdateWindow(), "firmware-update-second-success");
}
