#pragma once

#include "session/InstrumentSession.h"
#include "ui/VardelAlertWindows.h"
#include "ui/VardelCustomButtons.h"
#include "ui/VardelCustomTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The MIDI firmware update dialog's content: the user picks a .bin file,
    streams it to board 1, power-cycles the instrument when told, and
    watches the instrument update its other boards. One status line, a
    progress bar and buttons whose set changes with the stage. */
class FirmwareUpdateStatus : public juce::Component,
                             public juce::Button::Listener,
                             public juce::MultiTimer,
                             private InstrumentSession::Listener
{
public:
    enum Stage
    {
        choosingFile = 1,
        boardOneUploading = 2,
        boardOneDone = 3,
        remainingBoards = 5,
        finished = 8,
        /** The instrument went away or the stream ended without the update:
            the status line says why; only CANCEL is left. */
        interrupted = 9
    };

    enum TimerId
    {
        progressTimer = 1, // 100 ms while progress is expected: moves the stage on
        copyTimer = 2,     // 100 ms while progress is expected: copies the session's progress
        doneTimer = 4      // 2500 ms once, at the end: enables DONE!
    };

    explicit FirmwareUpdateStatus (InstrumentSession& session);
    ~FirmwareUpdateStatus() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerId) override;

    int getStage() const { return stage; }
    const juce::String& getChosenFile() const { return chosenFile; }

    /** The question or message window while one is open, else null. */
    juce::AlertWindow* getOpenAlertWindow() const { return openAlert.getComponent(); }

    /** Picks the image file and hands it over, or an empty File when the
        user picked none. The native chooser unless replaced (tests replace
        it). */
    std::function<void (std::function<void (const juce::File&)>)> chooseFile = [this] (auto onChosen)
    { openFileChooser (std::move (onChosen)); };

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> closeCallback;

    juce::Label status, powerCycleNote;
    juce::ComboBox fileBox;
    juce::TextButton browseButton, startButton, closeButton, cancelButton, nextButton, allBoardsButton;

    /** Status texts of the remaining boards' progress p: the new text, or
        empty when p leaves the text as it is. */
    static juce::String remainingBoardsText (double p);

    /** How long the remaining boards may stay silent (the instrument not
        back for step 2, or no progress) before the update counts as
        failed; tests shorten it. */
    double remainingBoardsTimeoutMs = 60000.0;

private:
    InstrumentSession& session;
    int stage = choosingFile;
    double progress = 0.0;
    bool remainingPhase = false;
    /** NEXT was pressed while the instrument was away: step 2 goes out
        when it is back. */
    bool stepTwoPending = false;
    double progressAtLastChange = 0.0;
    double lastProgressMs = 0.0;
    juce::String chosenFile;
    juce::String interruption;
    juce::ProgressBar progressBar { progress };
    juce::VardelCustomButtons buttonLookAndFeel;
    juce::VardelCustomProgressBar progressBarLookAndFeel;
    juce::VardelMessageAlertWindow alertLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Component::SafePointer<juce::AlertWindow> openAlert;

    void setStage (int newStage);
    void setStatusText (const juce::String& text, int y, int extraWidth);
    void interrupt (const juce::String& reason);

    void browse();
    void start();
    void askForStepTwo();
    void beginStepTwo();
    void cancel();
    void askToClose();

    void openFileChooser (std::function<void (const juce::File&)> onChosen);
    /** "Oops. . . " with the message and "OK". */
    void showOops (const juce::String& message);
    /** A modal question or message; onResult gets the button's result. */
    void showAlert (const juce::String& title, const juce::String& message,
                    std::initializer_list<std::pair<juce::String, int>> buttons, std::function<void (int)> onResult);

    void onProgressTimer();

    // InstrumentSession::Listener
    void instrumentPresenceChanged (bool present) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpdateStatus)
};
