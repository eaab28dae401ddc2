/*
 * Shows the key calibration dialog and leaves its logic to a procedure object obtained from the
 * session. Clicks, timer ticks and the instrument's coming and going are passed to that procedure,
 * which drives the dialog through the view methods here: message, buttons, spinner and closing.
 * Closing follows the same route: a click or the window's close button goes to the procedure,
 * whose close steps end in close(), then in the window's closeWindow(), which deletes window and
 * content.
 */
#include "dialogs/KeyCalibration.h"

#include "dialogs/DialogWindowSupport.h"
#include "ui/DarkButtonColours.h"

namespace
{
using Procedure = KeyCalibrationProcedure;

constexpr int contentWidth = 600;
constexpr int contentHeight = 300;
constexpr int buttonRow = 240;
constexpr int buttonHeight = 45;
} // namespace

// The procedure receives this view in the initialiser list, before the body sets texts, names and
// places. What the body sets is the starting state, and the procedure changes it later.
KeyCalibration::KeyCalibration (InstrumentSession& s) : session (s), procedure (s.beginKeyCalibration (*this))
{
    spinner.setBounds (420, 70, 120, 120);
    addAndMakeVisible (spinner);

    title.setText ("Key Calibration", juce::dontSendNotification);
    title.setFont (juce::Font (22.0f));
    title.setColour (juce::Label::textColourId, DarkScheme::text);
    title.setBounds (225, 10, 150, 30);
    addAndMakeVisible (title);

    addButton (startButton, "Calibrate\nFull Keyboard", "keyCalStart", 50, 125);
    addButton (startSingleButton, "Calibrate\nSingle Note", "keyCalStartSingle", 250, 125);
    addButton (nextButton, "Next", "keyCalNext", 150, 75);
    addButton (closeButton, "Close", "keyCalClose", 465, 75);
    // addButton() makes its button visible, so Next is hidden again until the procedure asks for
    // it.
    nextButton.setVisible (false);

    messageBox.setBounds (25, 75, 350, 150);
    // Serves as a wrapped text display, not an input: no typing, caret, scrollbar or menu. A
    // message has to fit the 350 by 150 area, as the user cannot scroll to the rest.
    messageBox.setMultiLine (true, true);
    messageBox.setReadOnly (true);
    messageBox.setScrollbarsShown (false);
    messageBox.setCaretVisible (false);
    messageBox.setPopupMenuEnabled (false);
    messageBox.setFont (juce::Font (16.0f));
    messageBox.setLineSpacing (1.2f);
    messageBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    messageBox.setColour (juce::TextEditor::backgroundColourId, DarkScheme::background);
    messageBox.setColour (juce::TextEditor::textColourId, DarkScheme::text);
    messageBox.setText (Procedure::initialMessage, false);
    addAndMakeVisible (messageBox);

    setSize (contentWidth, contentHeight);
    session.addListener (this);
}

KeyCalibration::~KeyCalibration()
{
    session.removeListener (this);

    // The ids come from the procedure but the timers run in this component, so they are stopped
    // here before its members go.
    for (auto id : { Procedure::restTimer, Procedure::downTimer, Procedure::singleNoteTimer })
        juce::MultiTimer::stopTimer (id);

    for (auto* button : { &startButton, &startSingleButton, &nextButton, &closeButton })
    {
        button->removeListener (this);
        // The buttons use a look-and-feel owned by this dialog and must release it before it is
        // destroyed.
        button->setLookAndFeel (nullptr);
    }
}

// The name is the key that buttonClicked() compares, so it must match there; the text may change
// freely. All buttons start on the same row with the same height, and only x and width vary.
void KeyCalibration::addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x,
                                int width)
{
    button.setButtonText (text);
    button.setName (name);
    button.setBounds (x, buttonRow, width, buttonHeight);
    addAndMakeVisible (button);
    button.addListener (this);
    button.setLookAndFeel (&buttonLookAndFeel);

    setDarkButtonColours (button, findColour (juce::TextButton::buttonColourId), DarkScheme::text, DarkScheme::onText);
    button.setClickingTogglesState (false);
}

//==============================================================================
bool KeyCalibration::hitTest (int x, int y)
{
    // Hidden buttons count too: their places never drag the window.
    for (auto* button : { &startButton, &startSingleButton, &nextButton, &closeButton })
        if (button->getBounds().contains (x, y))
            return true;

    return false;
}

void KeyCalibration::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
}

void KeyCalibration::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    // Close takes the same path as the window's close button, so the procedure's close steps run
    // in both cases.
    if (name == "keyCalClose")
        closeDialog(); // deletes this
    else if (name == "keyCalStart")
        procedure->buttonClicked (Procedure::Button::keyCalStart);
    else if (name == "keyCalStartSingle")
        procedure->buttonClicked (Procedure::Button::keyCalStartSingle);
    else if (name == "keyCalNext")
        procedure->buttonClicked (Procedure::Button::keyCalNext);
}

// Does not close anything itself: the procedure does its close steps and then calls back into
// close(). The dialog may be gone when this call returns, so nothing that uses a member may follow
// it.
void KeyCalibration::closeDialog()
{
    procedure->buttonClicked (Procedure::Button::keyCalClose);
}

void KeyCalibration::timerCallback (int timerID)
{
    procedure->timerCallback (timerID);
}

//==============================================================================
juce::TextButton& KeyCalibration::buttonFor (Procedure::Button button)
{
    switch (button)
    {
        case Procedure::Button::keyCalStart:
            return startButton;
        case Procedure::Button::keyCalStartSingle:
            return startSingleButton;
        case Procedure::Button::keyCalNext:
            return nextButton;
        case Procedure::Button::keyCalClose:
        default:
            return closeButton;
    }
}

void KeyCalibration::showMessage (const juce::String& text)
{
    messageBox.setText (text, false);
}

void KeyCalibration::setButtonVisible (Procedure::Button button, bool visible)
{
    buttonFor (button).setVisible (visible);
}

void KeyCalibration::setButtonEnabled (Procedure::Button button, bool enabled)
{
    buttonFor (button).setEnabled (enabled);
}

// Changes bounds alone; visibility is set separately through setButtonVisible(). At width 600,
// closeCentred puts Close at x = 263, and singleNote puts Next at 150 to 275 and Close at 375 to
// 450. That last layout is the one that also sets Next, widening it from 75 to 125.
void KeyCalibration::placeButtons (Procedure::ButtonLayout layout)
{
    switch (layout)
    {
        case Procedure::ButtonLayout::closeBesideNext:
            closeButton.setBounds (365, buttonRow, 75, buttonHeight);
            break;
        case Procedure::ButtonLayout::closeCentred:
            closeButton.setBounds (contentWidth / 2 - 37, buttonRow, 75, 35);
            break;
        case Procedure::ButtonLayout::singleNote:
            closeButton.setBounds (contentWidth / 2 + 75, buttonRow, 75, buttonHeight);
            nextButton.setBounds (contentWidth / 2 - 150, buttonRow, 125, buttonHeight);
            break;
    }
}

void KeyCalibration::setButtonText (Procedure::Button button, const juce::String& text)
{
    buttonFor (button).setButtonText (text);
}

void KeyCalibration::setSpinnerVisible (bool visible)
{
    spinner.setVisible (visible);
}

// Last step of the way out, reached through the procedure. The callback deletes this dialog, so it
// has to remain the final statement.
void KeyCalibration::close()
{
    if (onClose != nullptr)
        onClose(); // deletes this
}

void KeyCalibration::keyboardDisplayChanged()
{
    if (onKeyboardDisplayChanged != nullptr)
        onKeyboardDisplayChanged();
}

void KeyCalibration::instrumentPresenceChanged (bool present)
{
    if (present)
        procedure->instrumentReconnected();
    else
        procedure->instrumentDisconnected();
}

//==============================================================================
KeyCalibrationWindow::KeyCalibrationWindow (InstrumentSession& session, std::function<void()> closed)
    : juce::DocumentWindow ("Key Calibration", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true),
      onClosed (std::move (closed))
{
    auto* content = new KeyCalibration (session);
    // Capturing the window is sound because it owns the content, which therefore does not outlive
    // it.
    content->onClose = [this] { closeWindow(); };
    setContentOwned (content, true);
    hideDialogTitleBar (*this);
    // The window was fitted to the content before its title bar went to height 0. Setting the size
    // here makes it exactly 600 by 300, with the content filling it.
    centreWithSize (contentWidth, contentHeight);
}

void KeyCalibrationWindow::closeButtonPressed()
{
    // The close steps first; they end in closeWindow().
    getContent().closeDialog();
}

// The callback is a member, so it must run before the delete. Calls from the content or its
// buttons are still on the stack at this point, and they must not touch their objects once this
// returns.
void KeyCalibrationWindow::closeWindow()
{
    if (onClosed != nullptr)
        onClosed();

    setVisible (false);
    delete this;
}

KeyCalibration& KeyCalibrationWindow::getContent()
{
    // The unchecked cast relies on the constructor having installed a KeyCalibration; a different
    // content component would break it.
    return *static_cast<KeyCalibration*> (getContentComponent());
}
