/*
 * Guides the user through calibrating the sustain pedal while a meter follows the reported level.
 * The buttons drive a small sequence: Start swaps itself for Save and tells the session to begin,
 * and Save tells the session to store the result before closing. A timer polls the session for the
 * meter, and its running state also marks the dialog as active. Losing the instrument stops the
 * timer and hides both action buttons; its return puts the dialog back at its first step.
 */
#include "dialogs/SustainCalibration.h"

#include "dialogs/DialogWindowSupport.h"
#include "session/InstrumentSession.h"
#include "ui/DarkButtonColours.h"

namespace
{
// Shared by the content and its window, so that the two stay the same size.
constexpr int contentWidth = 400;
constexpr int contentHeight = 300;

const char* const initialMessage = "Ensure the sustain pedal is in rest position.\n\nWhen ready, press START.\n";
const char* const holdMessage = "Fully depress the pedal and hold for one second.\n\nThen Press SAVE.";
} // namespace

const char* const SustainCalibration::disconnectedMessage =
    "Instrument disconnected.\n\nReconnect it, then start again.";

SustainCalibration::SustainCalibration (InstrumentSession& s) : session (s)
{
    title.setText ("Sustain Pedal Calibration", juce::dontSendNotification);
    title.setFont (juce::Font (22.0f));
    title.setColour (juce::Label::textColourId, DarkScheme::text);
    title.setBounds (80, 10, 250, 30);
    addAndMakeVisible (title);

    // Save and Start are given the same x of 88, so only one of them may be visible at a time.
    addButton (saveButton, "Save", "sustainSave", 88);
    addButton (startButton, "Start", "sustainStart", 88);
    addButton (cancelButton, "Cancel", "sustainCancel", 237);
    // "Save" takes the place of "Start" once the calibration runs.
    saveButton.setVisible (false);

    messageBox.setBounds (15, 85, 250, 100);
    messageBox.setMultiLine (true, true);
    messageBox.setReadOnly (true);
    messageBox.setScrollbarsShown (false);
    messageBox.setCaretVisible (false);
    messageBox.setPopupMenuEnabled (false);
    messageBox.setFont (juce::Font (20.0f));
    messageBox.setLineSpacing (1.2f);
    messageBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    messageBox.setColour (juce::TextEditor::backgroundColourId, DarkScheme::background);
    messageBox.setColour (juce::TextEditor::textColourId, DarkScheme::text);
    messageBox.setText (initialMessage, false);
    addAndMakeVisible (messageBox);

    meter.setBounds (300, 65, 50, 140);
    meter.setSliderStyle (juce::Slider::LinearBarVertical);
    meter.setRange (0.0, 127.0, 1.0);
    meter.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    meter.setColour (juce::Slider::trackColourId, juce::Colour (0xffff8c00));
    // A display only: the user cannot move it.
    meter.setEnabled (false);
    // Seeds the meter with the last known level, so it is right at once instead of after the first
    // 50 ms tick.
    meter.setValue (session.getSustainLevel(), juce::dontSendNotification);
    addAndMakeVisible (meter);

    setSize (contentWidth, contentHeight);
    // The timer and the listener come last, when the controls their callbacks change are fully set
    // up.
    startTimer (meterIntervalMs);
    session.addListener (this);
}

SustainCalibration::~SustainCalibration()
{
    // Both sources of callbacks are cut off before the controls go. The session outlives this
    // dialog's registration, so it must not keep a pointer to it.
    stopTimer();
    session.removeListener (this);

    for (auto* button : { &saveButton, &startButton, &cancelButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void SustainCalibration::addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x)
{
    button.setButtonText (text);
    button.setName (name);
    button.setBounds (x, 240, 75, 35);
    addAndMakeVisible (button);
    button.addListener (this);
    button.setLookAndFeel (&buttonLookAndFeel);

    // The colour is looked up on the dialog, not on the button, so it does not come from
    // buttonLookAndFeel as a lookup on the button would.
    setDarkButtonColours (button, findColour (juce::TextButton::buttonColourId), DarkScheme::text, DarkScheme::onText);
    button.setClickingTogglesState (false);
}

//==============================================================================
bool SustainCalibration::hitTest (int x, int y)
{
    // "Save" and "Start" share their place; it counts whichever is shown.
    return saveButton.getBounds().contains (x, y) || cancelButton.getBounds().contains (x, y);
}

void SustainCalibration::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
}

void SustainCalibration::timerCallback()
{
    // The level is polled, not pushed. The slider limits it to 0 to 127 in whole steps, and an
    // unchanged level causes no notification.
    meter.setValue (session.getSustainLevel(), juce::sendNotificationAsync);
}

void SustainCalibration::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "sustainSave")
    {
        // Must come before onClose, which deletes this dialog and with it the session reference.
        session.saveSustainCalibration();

        if (onClose != nullptr)
            onClose(); // deletes this
    }
    else if (name == "sustainStart")
    {
        // The swap happens in place: the pointer is now over Save, and the message tells the user
        // to hold the pedal before pressing it.
        startButton.setVisible (false);
        saveButton.setVisible (true);
        messageBox.setText (holdMessage, false);
        session.startSustainCalibration();
    }
    else if (name == "sustainCancel")
    {
        // The instrument stays in the calibration mode if it was started.
        if (onClose != nullptr)
            onClose(); // deletes this
    }
}

void SustainCalibration::instrumentPresenceChanged (bool present)
{
    // A report of presence without an earlier stop is ignored, so it cannot throw a running
    // calibration back to the first step.
    if (present)
    {
        // Back again: the calibration can be run anew from its start.
        if (stoppedByUnplug)
        {
            stoppedByUnplug = false;
            saveButton.setVisible (false);
            startButton.setVisible (true);
            messageBox.setText (initialMessage, false);
            // Restarting the timer also makes the next disconnection count again. Nothing is sent
            // to the session here; that waits for the user to press Start.
            startTimer (meterIntervalMs);
        }

        return;
    }

    // A stopped timer means the disconnection was already handled, so a repeated report of absence
    // does not reach the session twice. The timer runs from construction, so an unplug before
    // Start counts as well.
    if (! isTimerRunning())
        return;

    // Nothing is left to measure or to save: the meter stops, showing no
    // level rather than the unplugged pedal's last, and the pedal mode is
    // sent again when the calibration is run anew.
    stopTimer();
    // Remembers why the timer stopped, which is what allows the restart when the instrument
    // returns.
    stoppedByUnplug = true;
    meter.setValue (0.0, juce::dontSendNotification);
    startButton.setVisible (false);
    saveButton.setVisible (false);
    messageBox.setText (disconnectedMessage, false);
    session.reportSustainCalibrationStopped();
}

//==============================================================================
SustainCalibrationWindow::SustainCalibrationWindow (InstrumentSession& session, std::function<void()> closed)
    : juce::DocumentWindow ("Sustain Calibration", juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true),
      onClosed (std::move (closed))
{
    auto* content = new SustainCalibration (session);
    // Save and Cancel thus end in the same place as the window manager's close. Only Save has
    // called the session by then; the other two close without doing so.
    content->onClose = [this] { closeButtonPressed(); };
    setContentOwned (content, true);
    hideDialogTitleBar (*this);
    centreWithSize (contentWidth, contentHeight);
}

// Deletes the window and its content, so the window must be created with new and nothing may use
// it after this call. onClosed runs while the member still exists.
void SustainCalibrationWindow::closeButtonPressed()
{
    if (onClosed != nullptr)
        onClosed();

    setVisible (false);
    delete this;
}

SustainCalibration& SustainCalibrationWindow::getContent()
{
    // Valid because the constructor sets a SustainCalibration as the content.
    return *static_cast<SustainCalibration*> (getContentComponent());
}
