/*
 * Shows the key count and version of each board, and supplies the window that holds either this
 * view or the firmware update view. A request goes to the session, and the session's notification
 * of new information starts a one-shot timer whose callback copies the model into the fields.
 * Closing runs from the content's callback to the window, which tells its launcher and then
 * deletes itself together with the content.
 */
#include "dialogs/BoardStatus.h"

#include "dialogs/DialogWindowSupport.h"
#include "dialogs/FirmwareUpdateStatus.h"

namespace
{
constexpr int dialogWidth = 400;
constexpr int dialogHeight = 240;
const juce::Colour closeTextColour (0xffff0000);
const juce::String notAvailable ("n/a");
} // namespace

BoardStatus::BoardStatus (InstrumentSession& s, std::function<void()> updateAsked)
    : session (s), onUpdateAsked (std::move (updateAsked))
{
    setSize (dialogWidth, dialogHeight);
    setName ("Board Status");

    addButton (closeButton, "brdStatusCancel", { 310, 185, 30, 20 }, closeTextColour, closeTextColour);
    closeButton.setButtonText ("X");
    addButton (updateButton, "brdStatusUpdate", { 186, 185, 40, 20 }, DarkScheme::text, DarkScheme::onText);
    updateButton.setButtonText ("O");
    addButton (getButton, "brdStatusGet", { 60, 185, 40, 20 }, DarkScheme::text, DarkScheme::onText);
    getButton.setButtonText ("O");

    addCaption ("Get Status", 40, 212);
    addCaption ("Update FW", 162, 212);
    addCaption ("Close", 300, 212);

    for (int board = 0; board < InstrumentModel::boardCount; ++board)
    {
        // Rows are 30 pixels apart: index 1 has its fields at y = 80 and its caption at 82. Four
        // rows end at 160; a fifth would end at 190 and run into the buttons at 185.
        addCaption ("Board " + juce::String (board + 1), 10, 52 + 30 * board);
        addField (countFields, { 100, 50 + 30 * board, 50, 20 });
        addField (versionFields, { 180, 50 + 30 * board, 180, 20 });
    }

    // Comes after the fields exist, because a refresh indexes them by board, and before the
    // request, so that no notification of a reply is missed.
    session.addListener (this);
    getStatus();
}

BoardStatus::~BoardStatus()
{
    stopTimer();
    // Without this the session would go on calling a deleted dialog.
    session.removeListener (this);

    for (auto* button : { &closeButton, &updateButton, &getButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void BoardStatus::addButton (juce::TextButton& button, const juce::String& name, juce::Rectangle<int> bounds,
                             juce::Colour offColour, juce::Colour onColour)
{
    button.setName (name);
    button.setBounds (bounds);
    button.setColour (juce::TextButton::textColourOffId, offColour);
    button.setColour (juce::TextButton::textColourOnId, onColour);
    button.setLookAndFeel (&buttonLookAndFeel);
    button.addListener (this);
    addAndMakeVisible (button);
}

void BoardStatus::addCaption (const juce::String& text, int x, int y)
{
    auto* label = captions.add (new juce::Label());
    label->setText (text, juce::dontSendNotification);
    label->setFont (juce::Font (16.0f));
    label->setColour (juce::Label::textColourId, DarkScheme::text);
    label->setBounds (x, y, 80, 15);
    addAndMakeVisible (label);
}

juce::TextEditor* BoardStatus::addField (juce::OwnedArray<juce::TextEditor>& fields, juce::Rectangle<int> bounds)
{
    // The array owns the field, and the position in it is the board number that refresh uses, so
    // fields must be added in board order.
    auto* field = fields.add (new juce::TextEditor());
    field->setMultiLine (false);
    field->setReadOnly (true);
    field->setJustification (juce::Justification::centred);
    field->setBounds (bounds);
    addAndMakeVisible (field);
    return field;
}

//==============================================================================
void BoardStatus::getStatus()
{
    session.requestBoardStatus();
    // Shows what the model already holds, while the timer gives the replies time to arrive.
    refresh();
    startTimer (refreshIntervalMs);
}

void BoardStatus::refresh()
{
    const auto& info = session.model().info();

    for (size_t board = 0; board < (size_t) InstrumentModel::boardCount; ++board)
    {
        // Until the counts are reported each board shows 0, and a board with an empty version
        // shows "n/a".
        const int keys = info.boardKeyCounts.has_value() ? (*info.boardKeyCounts)[board] : 0;
        const auto& version = info.boardVersions[board];
        countFields[(int) board]->setText (juce::String (keys), false);
        versionFields[(int) board]->setText (version.isNotEmpty() ? version : notAvailable, false);
    }
}

void BoardStatus::timerCallback()
{
    // Shown a moment after the replies, like a refresh four times a second,
    // but asleep while nothing arrives.
    stopTimer();
    refresh();
}

void BoardStatus::instrumentInfoChanged()
{
    // A running timer is left alone: restarting it on each notification would let a steady stream
    // of replies keep postponing the refresh. Several notifications within one interval give a
    // single refresh.
    if (! isTimerRunning())
        startTimer (refreshIntervalMs);
}

//==============================================================================
bool BoardStatus::hitTest (int x, int y)
{
    // The read-only fields are left out, so a press on them acts like one on the background.
    return isOverControl (x, y, { &closeButton, &updateButton, &getButton });
}

void BoardStatus::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
    paintDialogTitle (g, *this);
}

void BoardStatus::buttonClicked (juce::Button* button)
{
    // A copy, so it stays valid even when a callback deletes the button; the names are those given
    // in the constructor.
    const auto name = button->getName();

    if (name == "brdStatusGet")
    {
        getStatus();
    }
    else if (name == "brdStatusUpdate")
    {
        if (onUpdateAsked != nullptr)
            onUpdateAsked();
    }
    else if (name == "brdStatusCancel")
    {
        // The window enables "GetBrdStat" again as it closes.
        if (closeCallback != nullptr)
            closeCallback(); // deletes this
    }
}

//==============================================================================
BoardStatusWindow::BoardStatusWindow (std::function<void()> closed)
    : juce::DocumentWindow ("Board Status", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true),
      onClosed (std::move (closed))
{
    hideDialogTitleBar (*this);
}

BoardStatusWindow::BoardStatusWindow (InstrumentSession& session, std::function<void()> onUpdateAsked,
                                      std::function<void()> closed)
    : BoardStatusWindow (std::move (closed))
{
    auto* content = new BoardStatus (session, std::move (onUpdateAsked));
    content->closeCallback = [this] { closeButtonPressed(); };
    setContentOwned (content, true);
    centreWithSize (getWidth(), getHeight());
}

BoardStatusWindow* BoardStatusWindow::createFirmwareUpdate (InstrumentSession& session, std::function<void()> closed)
{
    // The window deletes itself on closing, so the caller must not delete it or use the returned
    // pointer after that.
    auto* window = new BoardStatusWindow (std::move (closed));
    auto* content = new FirmwareUpdateStatus (session);
    content->closeCallback = [window] { window->closeButtonPressed(); };
    // The window takes the content's size.
    window->setContentOwned (content, true);
    return window;
}

void BoardStatusWindow::closeButtonPressed()
{
    // Every way of closing enables the launcher again.
    if (onClosed != nullptr)
        onClosed();

    // The callback has to run before this point, since it is a member and is destroyed with the
    // window.
    setVisible (false);
    delete this;
}
