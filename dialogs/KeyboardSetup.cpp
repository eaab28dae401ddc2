/*
 * Builds the keyboard setup dialog and passes each released slider's value to the session. The
 * constructor lays out captions and sliders in fixed pixel positions and seeds several sliders
 * from the session's model. From then on sliderRows() links a moved slider to its parameter, the
 * session gets the value, and a clamped result is written back to the slider. Closing runs from
 * the content's onClose to the window's closeButtonPressed(), which notifies the launcher's
 * callback and deletes the window together with its content.
 */
#include "dialogs/KeyboardSetup.h"

#include "dialogs/DialogWindowSupport.h"
#include "session/InstrumentSession.h"
#include "ui/DarkButtonColours.h"
#include "ui/PanelLabel.h"

namespace
{
const char* const infoTextContent =
    "This page allows for the adjustment of performance parameters to get the exact feel that you desire. However, "
    "these adjustments are sensitive and critical to getting the best performance on your instrument.\n\nSelect "
    "'Default' button to get to the factory calibrated defaults.\n\n";
} // namespace

KeyboardSetup::KeyboardSetup (InstrumentSession& s) : session (s)
{
    setVisible (true);
    // The size must be set before the title is placed, because the title's position is worked out
    // from getWidth(): 830 / 2 - 75 = 340, which centres a label 150 wide.
    centreWithSize (830, 500);

    addPanelLabel (*this, labels, "Keyboard Setup", getWidth() / 2 - 75, 10, 22.0f).setSize (150, 30);

    // Rows are 52 pixels apart, and each caption sits 5 pixels below the top of its slider:
    // "Polyphonic Max" is at y = 127, its slider at 122. Move both together.
    const struct
    {
        const char* caption;
        int x, y;
    } captions[] = { { "Polyphonic Min", 15, 75 },  { "Polyphonic Max", 15, 127 }, { "Channel AP Min", 15, 179 },
                     { "Channel AP Max", 15, 231 }, { "Sensitivity", 470, 75 },    { "Sharp Adjust", 470, 127 },
                     { "Hard Level", 470, 179 },    { "Soft Level", 470, 231 },    { "Velocity Min", 470, 283 },
                     { "Step Number", 470, 335 },   { "Note On Pos %", 470, 387 }, { "Note Off Pos %", 470, 439 } };

    for (const auto& caption : captions)
        addPanelLabel (*this, labels, caption.caption, caption.x, caption.y, 16.0f);

    // The values the instrument last reported (0 before any report).
    const auto reported = [this] (Setting setting) { return session.model().reportedOr (setting, 0.0); };
    addSlider (polyphonicMinSlider, 150, 70, 0, 127, 1, 0, 0);
    addSlider (polyphonicMaxSlider, 150, 122, 0, 127, 1, 0, 0);
    addSlider (channelPressureMinSlider, 150, 174, 0, 127, 1, 0, 0);
    addSlider (channelPressureMaxSlider, 150, 226, 0, 127, 1, 0, 0);
    addSlider (sensitivitySlider, 595, 70, -16, 16, 1, 0, 0);
    addSlider (sharpAdjustSlider, 595, 122, -46, 16, 1, 0, 0.0); // the instrument does not report it
    // A fallback of 0 lies below this slider's range, so the slider constrains it: before any
    // report it shows 1. In the same way softLevelSlider then shows 0.05 and velocityMinSlider 1.
    addSlider (hardLevelSlider, 595, 174, 1, 16, 0.25, 2, reported (Setting::hardLevel));
    addSlider (softLevelSlider, 595, 226, 0.05, 0.5, 0.025, 3, reported (Setting::softLevel));
    addSlider (velocityMinSlider, 595, 278, 1, 16, 0.5, 1, reported (Setting::velocityMin));
    addSlider (stepNumberSlider, 595, 330, 0, 32, 1, 0, reported (Setting::stepNumber));
    addSlider (noteOnPositionSlider, 595, 382, 0, 100, 1, 0, reported (Setting::noteOnPosition));
    addSlider (noteOffPositionSlider, 595, 434, 0, 100, 1, 0, reported (Setting::noteOffPosition));

    addButton (saveButton, "Save", "keySetupSave", 30);
    addButton (factoryDefaultButton, "Default", "keySetupDefault", 173);
    addButton (cancelButton, "Cancel", "keySetupCancel", 315);

    infoText.setBounds (15, 300, 400, 125);
    infoText.setMultiLine (true, true);
    infoText.setReadOnly (true);
    infoText.setReturnKeyStartsNewLine (false);
    infoText.setLineSpacing (1.2f);
    infoText.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    infoText.setColour (juce::TextEditor::backgroundColourId, DarkScheme::background);
    infoText.setColour (juce::TextEditor::textColourId, DarkScheme::text);
    infoText.setText (infoTextContent, false);
    infoText.setLookAndFeel (&infoTextLookAndFeel);
    addAndMakeVisible (infoText);
}

KeyboardSetup::~KeyboardSetup()
{
    // The removal mirrors the addListener calls in addButton() and addSlider().
    for (auto* button : { &saveButton, &cancelButton, &factoryDefaultButton })
        button->removeListener (this);

    for (const auto& row : sliderRows())
        row.slider->removeListener (this);

    // The look-and-feel members are declared after the sliders, buttons and text editor, so they
    // are destroyed before them. Every child has to let go of its look-and-feel here, or it would
    // still refer to a destroyed one.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

// The one link between a slider and its parameter. The list is built anew on each call and holds
// pointers to members, so it is valid only as long as the dialog. A new slider has to be added
// here too: without a row it gets no mouse hits, its changes are ignored, and its listener is not
// removed.
std::vector<KeyboardSetup::SliderRow> KeyboardSetup::sliderRows()
{
    return { { &polyphonicMinSlider, KeyboardSetupSlider::polyphonicMin },
             { &polyphonicMaxSlider, KeyboardSetupSlider::polyphonicMax },
             { &channelPressureMinSlider, KeyboardSetupSlider::channelPressureMin },
             { &channelPressureMaxSlider, KeyboardSetupSlider::channelPressureMax },
             { &sensitivitySlider, KeyboardSetupSlider::sensitivity },
             { &sharpAdjustSlider, KeyboardSetupSlider::sharpAdjust },
             { &hardLevelSlider, KeyboardSetupSlider::hardLevel },
             { &softLevelSlider, KeyboardSetupSlider::softLevel },
             { &velocityMinSlider, KeyboardSetupSlider::velocityMin },
             { &stepNumberSlider, KeyboardSetupSlider::stepNumber },
             { &noteOnPositionSlider, KeyboardSetupSlider::noteOnPosition },
             { &noteOffPositionSlider, KeyboardSetupSlider::noteOffPosition } };
}

void KeyboardSetup::addSlider (juce::Slider& slider, int x, int y, double minimum, double maximum, double step,
                               int decimals, double initialValue)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 30);
    // The range comes before the value, since setValue() constrains to the range and snaps to the
    // step. With 0.05 to 0.5 in steps of 0.025, a value of 0.06 becomes 0.05.
    slider.setRange (minimum, maximum, step);
    slider.setNumDecimalPlacesToDisplay (decimals);
    // A drag gives one change on release instead of a stream of them, so the session is called
    // once per adjustment.
    slider.setChangeNotificationOnlyOnRelease (true);
    slider.setColour (juce::Slider::textBoxOutlineColourId, DarkScheme::frame);
    slider.setColour (juce::Slider::textBoxTextColourId, DarkScheme::text);
    slider.setLookAndFeel (&sliderLookAndFeel);
    slider.setBounds (x, y, 225, 42);
    // Set silently and before the listener is attached, so opening the dialog does not pass the
    // initial values back to the session.
    slider.setValue (initialValue, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void KeyboardSetup::addButton (juce::TextButton& button, const juce::String& text, const juce::String& name, int x)
{
    button.setButtonText (text);
    button.setName (name);
    button.setBounds (x, 440, 75, 35);
    button.setLookAndFeel (&buttonLookAndFeel);
    button.setClickingTogglesState (false);

    // findColour() falls back to the button's look-and-feel, so this has to follow
    // setLookAndFeel() to pick up the colour from buttonLookAndFeel.
    setDarkButtonColours (button, button.findColour (juce::TextButton::buttonColourId), DarkScheme::text,
                          DarkScheme::onText);
    button.addListener (this);
    addAndMakeVisible (button);
}

//==============================================================================
bool KeyboardSetup::hitTest (int x, int y)
{
    // Only points over a button or a slider count as hits. A press elsewhere passes through to the
    // window behind, which is what lets the user drag it by its background.
    if (isOverControl (x, y, { &saveButton, &cancelButton, &factoryDefaultButton }))
        return true;

    for (const auto& row : sliderRows())
        if (isOverControl (x, y, { row.slider }))
            return true;

    return false;
}

void KeyboardSetup::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
}

void KeyboardSetup::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& row : sliderRows())
    {
        // Rows are matched by address, not by name or position, and at most one can match.
        if (row.slider != slider)
            continue;

        // Moving the slider to the clamped value runs this once more.
        if (const auto clamped = session.changeKeyboardSetupValue (row.parameter, slider->getValue()))
            slider->setValue (*clamped, juce::sendNotificationAsync);

        return;
    }
}

// Buttons are told apart by the component name given in addButton(), not by their visible text, so
// a caption can change freely but a name must be changed in both places.
void KeyboardSetup::buttonClicked (juce::Button* button)
{
    // "keySetupSave" and "keySetupDefault" have no action yet.
    if (button->getName() == "keySetupCancel" && onClose != nullptr)
        onClose(); // deletes this
}

//==============================================================================
KeyboardSetupWindow::KeyboardSetupWindow (InstrumentSession& session, std::function<void()> closed)
    : juce::DocumentWindow ("Keyboard Setup Window", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true),
      onClosed (std::move (closed))
{
    // The window takes ownership in setContentOwned(), so the content is deleted with it and the
    // captured window pointer in onClose stays valid for as long as the content exists.
    auto* content = new KeyboardSetup (session);
    content->onClose = [this] { closeButtonPressed(); };
    setContentOwned (content, true);
    hideDialogTitleBar (*this);
    centreWithSize (830, 500);
}

// The window deletes itself, so it must have been created with new, and the caller must not touch
// it afterwards. The callback runs first because onClosed is a member and goes away with the
// window.
void KeyboardSetupWindow::closeButtonPressed()
{
    // Every way of closing enables the launcher again.
    if (onClosed != nullptr)
        onClosed();

    setVisible (false);
    delete this;
}

KeyboardSetup& KeyboardSetupWindow::getContent()
{
    // The cast holds because the constructor installs a KeyboardSetup as the content and nothing
    // here replaces it.
    return *static_cast<KeyboardSetup*> (getContentComponent());
}
