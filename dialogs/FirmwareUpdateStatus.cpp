/*
 * Runs the update dialog as a small state machine: setStage() stores the stage and sets the
 * timers, then resized() derives the status text, button places and visible controls from it. One
 * timer copies the session's progress into the value behind the bar, while another reads the
 * stream's outcome and moves the stage on. Questions appear in modal alerts that answer later
 * through callbacks, so those callbacks hold a SafePointer to the dialog. Step 1 ends when the
 * stream reports completion; step 2 follows the power cycle and ends on nearly full progress, a
 * failure or a long silence.
 */
#include "dialogs/FirmwareUpdateStatus.h"

#include "dialogs/DialogWindowSupport.h"
#include "session/FirmwareImageFile.h"
#include "ui/AlertButtons.h"
#include "ui/AlertLookAndFeels.h"

namespace
{
constexpr int dialogWidth = 400;
constexpr int dialogHeight = 240;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 35;
constexpr int alertWidth = 400;
constexpr int alertHeight = 230;
// Period of both the copying and the checking timer, so a check may see a progress value that is
// up to about one period old.
constexpr int progressIntervalMs = 100;
constexpr int doneDelayMs = 2500;
// Progress from here up counts as finished, so a value just short of 1.0 is enough.
// remainingBoardsText() returns nothing from 0.99 on, which leaves the last board's text standing
// until this point.
constexpr double allBoardsDoneProgress = 0.995;
const char* const waitingForInstrumentText = "Waiting for the Instrument...";

const juce::Colour uploadingColour (0xff88674b);
const juce::Colour doneColour (0xff008000);
const juce::Colour remainingBackgroundColour (0xff384747);
// Shared by the label and by the width measurement in setStatusText(). With two different fonts
// the borderless label could be too narrow for its text.
const juce::Font statusFont (20.0f);
} // namespace

FirmwareUpdateStatus::FirmwareUpdateStatus (InstrumentSession& s) : session (s)
{
    // The size has to come first because setStatusText() centres the label with getWidth(). This
    // call already runs resized() once, with the stage still at choosingFile.
    setSize (dialogWidth, dialogHeight);
    setName ("MIDI Firmware Update");

    status.setFont (statusFont);
    status.setColour (juce::Label::textColourId, DarkScheme::accent);
    status.setJustificationType (juce::Justification::centred);
    // The label is exactly as wide as its text, so it keeps no border.
    status.setBorderSize ({});
    addAndMakeVisible (status);
    setStatusText ("Select Update File (.bin):", 65, 0);

    powerCycleNote.setText ("Power cycle your instrument\nto complete firmware update.", juce::dontSendNotification);
    powerCycleNote.setFont (juce::Font (16.0f));
    powerCycleNote.setColour (juce::Label::textColourId, DarkScheme::text);
    // Takes its left edge from the status label, so it must follow the setStatusText() call above.
    // Later status texts move the label but not this note.
    powerCycleNote.setBounds (status.getX(), 80, 380, 30);
    addChildComponent (powerCycleNote);

    fileBox.setBounds (25, 113, 235, 25);
    fileBox.setColour (juce::ComboBox::backgroundColourId, DarkScheme::background);
    fileBox.setColour (juce::ComboBox::textColourId, DarkScheme::text);
    addAndMakeVisible (fileBox);

    progressBar.setLookAndFeel (&progressBarLookAndFeel);
    addChildComponent (progressBar);

    struct ButtonLayout
    {
        juce::TextButton& button;
        const char* text;
        const char* name;
        int x, y;
        bool visible;
    };

    const int w = dialogWidth;
    // The names are what buttonClicked() compares, so a name changed here must be changed there
    // too. The visible flags match what resized() shows for choosingFile: BROWSE, START and CLOSE.
    const ButtonLayout layouts[] = { { browseButton, "BROWSE", "fwUpdateStatusBrowse", w / 2 + 90, 110, true },
                                     { startButton, "START", "fwUpdateStatusStart", w / 2 - 105, 185, true },
                                     { closeButton, "CLOSE", "fwUpdateStatusClose", w / 2 + 45, 185, true },
                                     { cancelButton, "CANCEL", "fwUpdateStatusCancel", w / 2 - 37, 185, false },
                                     { nextButton, "NEXT", "fwUpdateStatusNext", w / 2 + 45, 185, false },
                                     { allBoardsButton, "START", "fwUpdateStatusAllBoards", w / 2 - 120, 185, false } };

    for (const auto& layout : layouts)
    {
        layout.button.setButtonText (layout.text);
        layout.button.setName (layout.name);
        layout.button.setBounds (layout.x, layout.y, buttonWidth, buttonHeight);
        layout.button.setLookAndFeel (&buttonLookAndFeel);
        layout.button.addListener (this);
        addChildComponent (layout.button);
        layout.button.setVisible (layout.visible);
    }

    session.addListener (this);
    resized();
}

FirmwareUpdateStatus::~FirmwareUpdateStatus()
{
    for (auto id : { progressTimer, copyTimer, doneTimer })
        stopTimer (id);

    session.removeListener (this);

    // An open alert draws with look-and-feel members of this dialog, so it has to go before they
    // do. Its modal callback finds safeThis null afterwards and does nothing.
    if (auto* alert = openAlert.getComponent())
        delete alert;

    for (auto* button : { &browseButton, &startButton, &closeButton, &cancelButton, &nextButton, &allBoardsButton })
        button->removeListener (this);

    // The look-and-feels are declared after the controls in the class and are therefore destroyed
    // before them. Detaching here keeps the controls from pointing at destroyed objects.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

//==============================================================================
void FirmwareUpdateStatus::setStatusText (const juce::String& text, int y, int extraWidth)
{
    status.setText (text, juce::dontSendNotification);
    // Rounds the measured width up so the last character still fits, then adds the margin. A text
    // 180.3 pixels wide with 20 extra gives 201, and in a 400 pixel dialog the label starts at x =
    // 99.
    const int width = juce::roundToInt (std::ceil (statusFont.getStringWidthFloat (text))) + extraWidth;
    status.setBounds ((getWidth() - width) / 2, y, width, 30);
}

// The one place where the stage changes. Callers must set whatever resized() reads, such as
// stepTwoPending or interruption, before they call it, because the layout is redone before it
// returns.
void FirmwareUpdateStatus::setStage (int newStage)
{
    stage = newStage;

    switch (stage)
    {
        case boardOneUploading:
        case remainingBoards:
            startTimer (copyTimer, progressIntervalMs);
            startTimer (progressTimer, progressIntervalMs);
            break;

        // Progress no longer matters here, so both polling timers stop and the delay that enables
        // DONE! begins.
        case finished:
            stopTimer (progressTimer);
            stopTimer (copyTimer);
            startTimer (doneTimer, doneDelayMs);
            break;

        default:
            // Nothing moves while the dialog waits for the user.
            stopTimer (progressTimer);
            stopTimer (copyTimer);
            break;
    }

    // The dialog's size stays the same on a stage change, so JUCE would not call this by itself.
    resized();
}

// Lays the dialog out from stage alone and can be repeated at any time. The stage also decides
// which controls show: CANCEL appears in the stages between choosing a file and success, including
// interrupted, while the bar appears in all but choosingFile. Stages that set no bar bounds keep
// the earlier ones, so boardOneDone and remainingBoards reuse those of boardOneUploading.
void FirmwareUpdateStatus::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const bool choosing = stage == choosingFile;

    for (juce::Component* c : std::initializer_list<juce::Component*> { &browseButton, &startButton, &fileBox })
        c->setVisible (choosing);

    closeButton.setVisible (choosing || stage == finished);
    progressBar.setVisible (! choosing);
    powerCycleNote.setVisible (stage == finished);
    nextButton.setVisible (stage == boardOneDone);
    cancelButton.setVisible (! choosing && stage != finished);
    allBoardsButton.setVisible (false);

    switch (stage)
    {
        case boardOneUploading:
            setStatusText ("Loading Board One ...", 70, 20);
            // The height is what remains of the dialog after 210 pixels: 240 - 210 gives a bar 30
            // high and, at width 400, 350 wide.
            progressBar.setBounds (25, 105, w - 50, h - 210);
            progressBar.setColour (juce::ProgressBar::foregroundColourId, uploadingColour);
            cancelButton.setTopLeftPosition (w / 2 - 37, 185);
            break;

        case boardOneDone:
            setStatusText ("Board One Updated", 65, 20);
            nextButton.setTopLeftPosition (w / 2 - 120, 185);
            cancelButton.setTopLeftPosition (w / 2 + 45, 185);
            break;

        case remainingBoards:
            // A first text for the stage. Once progress reaches a range known to
            // remainingBoardsText(), onProgressTimer() replaces it with the text for that board.
            setStatusText (stepTwoPending ? waitingForInstrumentText : "Loading Remaining Boards...", 70, 20);
            cancelButton.setTopLeftPosition (w / 2 - 37, 175);
            // Back from the done colour that onProgressTimer() gave the bar when board 1 was
            // complete.
            progressBar.setColour (juce::ProgressBar::foregroundColourId, uploadingColour);
            break;

        case finished:
            setStatusText ("Success!", 55, 20);
            // The same button under another caption: its name stays "fwUpdateStatusClose", so
            // DONE! also leads to askToClose().
            closeButton.setButtonText ("DONE!");
            closeButton.setTopLeftPosition (w / 2 - 37, 175);
            progressBar.setBounds (25, 125, w - 50, h - 210);
            progressBar.setColour (juce::ProgressBar::foregroundColourId, doneColour);
            break;

        case interrupted:
            setStatusText (interruption, 55, 20);
            progressBar.setBounds (25, 125, w - 50, h - 210);
            cancelButton.setTopLeftPosition (w / 2 - 37, 175);
            break;

        default:
            break;
    }
}

//==============================================================================
bool FirmwareUpdateStatus::hitTest (int x, int y)
{
    // Returning false shuts out the child components at that point as well, so a new clickable
    // control has to be added to this list. The label, the note and the progress bar are left out,
    // and a drag that starts on them moves the window.
    return isOverControl (
        x, y, { &browseButton, &startButton, &closeButton, &cancelButton, &nextButton, &allBoardsButton, &fileBox });
}

void FirmwareUpdateStatus::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
    paintDialogTitle (g, *this);
}

// Dispatches by component name, not by caption, since two buttons read START. cancel() may delete
// this dialog, so no member may be used after the chain.
void FirmwareUpdateStatus::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "fwUpdateStatusBrowse")
        browse();
    else if (name == "fwUpdateStatusStart")
        start();
    else if (name == "fwUpdateStatusNext")
        askForStepTwo();
    else if (name == "fwUpdateStatusCancel")
        cancel();
    else if (name == "fwUpdateStatusClose")
        askToClose();
    // "fwUpdateStatusAllBoards" is never shown and does nothing.
}

//==============================================================================
void FirmwareUpdateStatus::browse()
{
    juce::Component::SafePointer<FirmwareUpdateStatus> safeThis (this);

    chooseFile (
        [safeThis] (const juce::File& file)
        {
            // An empty File means the user picked none; the earlier choice then stays in force.
            if (safeThis == nullptr || file == juce::File())
                return;

            // start() loads from the full path, while the box shows the bare file name as its
            // single entry.
            safeThis->chosenFile = file.getFullPathName();
            safeThis->fileBox.clear (juce::dontSendNotification);
            safeThis->fileBox.addItem (file.getFileName(), 1);
            safeThis->fileBox.setSelectedId (1, juce::sendNotificationAsync);
        });
}

void FirmwareUpdateStatus::openFileChooser (std::function<void (const juce::File&)> onChosen)
{
    // Held in a member because the chooser must outlive this call: launchAsync() returns at once
    // and the result arrives later.
    fileChooser = std::make_unique<juce::FileChooser> ("Please select a file...", juce::File(), "*.bin");
    juce::Component::SafePointer<FirmwareUpdateStatus> safeThis (this);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis, onChosen] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      onChosen (chooser.getResult());
                              });
}

void FirmwareUpdateStatus::start()
{
    // Both refusals return before the stage changes, so the user is still at the file choice and
    // can try again.
    if (chosenFile.isEmpty())
    {
        showOops ("No file selected.\n\nPlease select a file to update the firmware.");
        return;
    }

    // Checked before anything is sent: a file the stream would refuse must
    // not leave the dialog waiting for a board that is never loaded.
    const auto image = FirmwareImageFile::load (juce::File (chosenFile));

    if (! image.isUsable())
    {
        showOops (FirmwareImageFile::describe (image.problem) + "\n\nPlease select another file.");
        return;
    }

    session.startFirmwareUpdate (image.bytes, chosenFile);
    setStage (boardOneUploading);
}

void FirmwareUpdateStatus::askForStepTwo()
{
    if (stage != boardOneDone)
        return;

    juce::Component::SafePointer<FirmwareUpdateStatus> safeThis (this);
    // CANCEL or Escape gives 0 and leaves the dialog at boardOneDone, where NEXT can be pressed
    // again.
    showAlert ("Firmware Update Step 2",
               "Before proceeding, turn the instrument off, wait 5 seconds, then turn back on. Then press "
               "NEXT.\n\nThis process may take several minutes.",
               { { "NEXT", 1 }, { "CANCEL", 0 } },
               [safeThis] (int result)
               {
                   if (safeThis != nullptr && result == 1)
                       safeThis->beginStepTwo();
               });
}

void FirmwareUpdateStatus::beginStepTwo()
{
    // Step 2 goes to an instrument that is there: one still off after its
    // power cycle gets it as soon as it is back.
    stepTwoPending = ! session.beginFirmwareStepTwo();
    // The silence limit counts from here, so the time the user spent on the power cycle is not
    // charged to the instrument.
    lastProgressMs = juce::Time::getMillisecondCounterHiRes();
    setStage (remainingBoards);
}

// Closes without asking. The callback has to stay the last statement, because the dialog no longer
// exists when it returns.
void FirmwareUpdateStatus::cancel()
{
    progress = 0.0;

    // The window enables "midiFwUpdate" again as it closes.
    if (closeCallback != nullptr)
        closeCallback(); // deletes this
}

void FirmwareUpdateStatus::askToClose()
{
    juce::Component::SafePointer<FirmwareUpdateStatus> safeThis (this);
    showAlert ("Firmware Update Complete", "Refresh Midi Ports on the Controls Panel.",
               { { "OK", 1 }, { "CANCEL", 0 } },
               [safeThis] (int result)
               {
                   if (safeThis == nullptr || result != 1)
                       return;

                   // Everything that needs the dialog or its session reference comes before
                   // closeCallback, which destroys the dialog. Any answer other than OK leaves
                   // things as they are.
                   safeThis->progress = 0.0;
                   safeThis->session.resetFirmwareProgress();

                   safeThis->remainingPhase = false;

                   if (safeThis->closeCallback != nullptr)
                       safeThis->closeCallback(); // deletes the dialog
               });
}

//==============================================================================
void FirmwareUpdateStatus::showOops (const juce::String& message)
{
    showAlert ("Oops. . . ", message, { { "OK", 1 } }, [] (int) {});
}

// Returns at once; the answer reaches onResult from the message loop. If an alert is already open
// the new one is dropped and its onResult is not called, so callers must not rely on getting an
// answer.
void FirmwareUpdateStatus::showAlert (const juce::String& title, const juce::String& message,
                                      std::initializer_list<std::pair<juce::String, int>> buttons,
                                      std::function<void (int)> onResult)
{
    // One question at a time.
    if (openAlert != nullptr)
        return;

    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    window->getProperties().set (juce::VardelMessageAlertWindow::messageProperty, message);
    window->setLookAndFeel (&alertLookAndFeel);

    const bool single = buttons.size() == 1;

    // Result 1 is bound to Return and other results to Escape. A lone button takes both keys, so a
    // plain message can be dismissed with either.
    for (const auto& [text, result] : buttons)
        window->addButton (text, result,
                           result == 1 ? juce::KeyPress (juce::KeyPress::returnKey)
                                       : juce::KeyPress (juce::KeyPress::escapeKey),
                           single ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // AlertWindow arranges itself while buttons are added, so places and size are set after the
    // loop. The row lies at 230 - 55 = 175; a single button starts at x = 162, a pair at 85 and
    // 400 - 85 - 75 = 240.
    const int buttonY = alertHeight - 55;

    if (single)
        placeAlertButtons (*window, { { (alertWidth - buttonWidth) / 2, buttonY, buttonWidth, buttonHeight } });
    else
        placeAlertButtons (*window, { { 85, buttonY, buttonWidth, buttonHeight },
                                      { alertWidth - 85 - buttonWidth, buttonY, buttonWidth, buttonHeight } });

    setAlertButtonsLookAndFeel (*window, &buttonLookAndFeel);
    window->setSize (alertWidth, alertHeight);
    window->centreWithSize (alertWidth, alertHeight);
    openAlert = window;

    juce::Component::SafePointer<FirmwareUpdateStatus> safeThis (this);
    // The last argument hands the window to JUCE's modal manager, which deletes it after the
    // callback has run.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, onResult = std::move (onResult)] (int result)
                                 {
                                     if (safeThis == nullptr)
                                         return;

                                     // The alert still exists during this callback, so it lets go
                                     // of the dialog's look-and-feels before onResult may destroy
                                     // them. For the same reason openAlert is still set, and an
                                     // onResult that called showAlert() directly would show
                                     // nothing.
                                     if (auto* dismissed = safeThis->openAlert.getComponent())
                                         detachAlertLookAndFeels (*dismissed);

                                     onResult (result); // may delete the dialog
                                 }),
                             true);
}

//==============================================================================
void FirmwareUpdateStatus::timerCallback (int timerId)
{
    switch (timerId)
    {
        case copyTimer:
            // The progress bar holds a reference to this variable and picks the new value up by
            // itself.
            progress = session.getFirmwareProgress();
            break;

        case progressTimer:
            onProgressTimer();
            break;

        case doneTimer:
            // These timers repeat until stopped, so this one ends itself after its first tick.
            stopTimer (doneTimer);
            closeButton.setEnabled (true);
            break;

        default:
            break;
    }
}

// Checks failures first, as they end either phase. remainingPhase then separates waiting for the
// stream to complete board 1 from following the other boards by progress. Every path that changes
// the stage returns at once, so one tick makes at most one stage change.
void FirmwareUpdateStatus::onProgressTimer()
{
    const auto outcome = session.getFirmwareStream().getOutcome();

    if (outcome == FirmwareStream::Outcome::noResponse)
        return interrupt ("No Response from Instrument");

    if (outcome == FirmwareStream::Outcome::abortedByTarget)
        return interrupt ("Update Aborted by Instrument");

    if (! remainingPhase)
    {
        // Board 1 is updated only when the target confirmed the whole image,
        // whatever the bar shows.
        if (outcome == FirmwareStream::Outcome::completed)
        {
            stopTimer (progressTimer);
            remainingPhase = true;
            progressBar.setColour (juce::ProgressBar::foregroundColourId, doneColour);
            progressBar.setColour (juce::ProgressBar::backgroundColourId, remainingBackgroundColour);
            setStage (boardOneDone);
        }

        return;
    }

    // Back after its power cycle and listening again: step 2 can go now.
    if (stepTwoPending && session.beginFirmwareStepTwo())
    {
        stepTwoPending = false;
        lastProgressMs = juce::Time::getMillisecondCounterHiRes();
        resized();
    }

    if (progress >= allBoardsDoneProgress)
    {
        setStage (finished);
        // Has to be disabled while the done timer started by setStage() is pending; that timer
        // enables it after 2500 ms.
        closeButton.setEnabled (false); // DONE! a moment later
        return;
    }

    // The remaining boards report their progress as they go: silence for
    // too long (no instrument back, or no dot) is no update.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // An exact comparison is enough, since both values are copies of what the session reported.
    // With the last change at 10000 ms and a limit of 60000, a tick at 70000 still passes and one
    // at 70100 interrupts.
    if (progress != progressAtLastChange)
    {
        progressAtLastChange = progress;
        lastProgressMs = now;
    }
    else if (now - lastProgressMs > remainingBoardsTimeoutMs)
    {
        return interrupt ("No Response from Instrument");
    }

    const auto text = remainingBoardsText (progress);

    if (text.isNotEmpty() && text != status.getText())
        setStatusText (text, 65, 20);
}

juce::String FirmwareUpdateStatus::remainingBoardsText (double p)
{
    if (p >= 0.25 && p < 0.5)
        return "Loading Board Two...";
    if (p == 0.5)
        return "Board Two Updated...";
    if (p > 0.505 && p < 0.75)
        return "Loading Board Three...";
    if (p == 0.75)
        return "Board Three Updated...";
    if (p > 0.75 && p < 0.99)
        return "Loading Board Four...";

    return {};
}

void FirmwareUpdateStatus::interrupt (const juce::String& reason)
{
    // Stored before setStage(), whose layout shows it as the status line. The interrupted stage
    // also stops the polling timers, so the same failure is not reported again on the next tick.
    interruption = reason;
    session.reportFirmwareUpdateStopped (reason);
    setStage (interrupted);
}

void FirmwareUpdateStatus::instrumentPresenceChanged (bool present)
{
    if (present)
        return; // step 2, should it wait, goes at the next progress tick

    // While board 1 is power-cycled (stage 3, or stage 5 before step 2 went
    // out) the instrument is expected to go away for a moment.
    if (stage == boardOneUploading || (stage == remainingBoards && ! stepTwoPending))
        interrupt ("Instrument Disconnected");
}
