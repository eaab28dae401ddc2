/*
 * Builds a fixed-layout settings panel and translates between what its controls hold (item ids,
 * slider positions) and the values the session stores. The constructor places the controls and
 * registers this object as their listener; comboBoxChanged and sliderValueChanged turn ids and
 * positions into session values, and showSetting does the reverse. The two directions must stay
 * exact inverses, so an id offset changed in one has to change in the other. Port boxes are
 * refilled and selected by session callbacks. The key split can also come from played notes, which
 * handleNoteOn passes to the message thread while the picker is waiting.
 */
#include "panels/Controls.h"

#include "dialogs/AdvancedParameterCtrl.h"
#include "panels/KeySplitPositions.h"
#include "session/KeyCalibrationData.h"
#include "session/SettingInfo.h"
#include "ui/AlertButtons.h"
#include "ui/AlertLookAndFeels.h"
#include "ui/DarkScheme.h"
#include "ui/PanelFrame.h"
#include "ui/PanelLabel.h"

namespace
{
/** Split slider range: its two ends mean "no split". */
constexpr double splitSliderMinimum = 27.0;
constexpr double splitSliderMaximum = 101.0;
constexpr int middleC = 60;

/** Item ids of the boxes whose first item is "Current". */
constexpr int currentItem = 1;

// Gives positive numbers a plus sign and leaves zero and negatives as they are: 2 becomes "+2", 0
// stays "0", -2 stays "-2".
juce::String signedText (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}
} // namespace

Controls::Controls (InstrumentSession& s) : session (s)
{
    setOpaque (true); // paint fills the whole panel
    session.addListener (this);
    session.getKeyboardState().addListener (this);

    // Labels
    struct LabelLayout
    {
        const char* text;
        int x, y;
        float fontHeight;
    };
    // Font height 16 marks the three section headings, 14 the captions. Two-line captions such as
    // "Velocity" and "Sensitivity" are two separate labels, 15 pixels apart.
    const LabelLayout labelLayouts[] = { { "MIDI Device", 20, 32, 16.0f },
                                         { "MIDI Input Port", 20, 67, 14.0f },
                                         { "MIDI Output Port", 20, 107, 14.0f },
                                         { "MIDI Channel", 20, 146, 14.0f },
                                         { "MIDI Resolution", 20, 180, 14.0f },
                                         { "CC Transmit", 20, 216, 14.0f },
                                         { "Curves", 368, 32, 16.0f },
                                         { "Velocity", 368, 70, 14.0f },
                                         { "Sensitivity", 368, 85, 14.0f },
                                         { "Pressure", 368, 130, 14.0f },
                                         { "Gain", 368, 145, 14.0f },
                                         { "Keyboard", 368, 190, 14.0f },
                                         { "Split", 368, 205, 14.0f },
                                         { "Controls", 725, 32, 16.0f },
                                         { "Transpose", 725, 72, 14.0f },
                                         { "Octave", 725, 119, 14.0f },
                                         { "Sustain Mode", 725, 162, 14.0f },
                                         { "Pressure Mode", 725, 202, 14.0f } };

    for (const auto& layout : labelLayouts)
        addPanelLabel (*this, labels, layout.text, layout.x, layout.y, layout.fontHeight);

    // Combo boxes
    addSettingBox (midiInputBox, 140, 68, 185, "No MIDI Inputs Enabled");
    addSettingBox (midiOutputBox, 140, 107, 185, "No MIDI Outputs Enabled");
    // Picking the open input again reopens it, and the instrument is asked
    // for its board size again.
    midiInputBox.onSelectedItemPickedAgain = [this] { session.openMidiInput (selectedPortIndex (midiInputBox)); };

    addSettingBox (midiChannelBox, 140, 148, 75, "n/a");
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelBox.addItem (juce::String (channel), channel);
    // A combo box delivers sendNotification asynchronously, so comboBoxChanged runs after the
    // constructor has returned. That call meets firstChannelNotification still true, which is why
    // the default channel 1 is shown but not sent.
    midiChannelBox.setSelectedId (1, juce::sendNotification);

    addSettingBox (midiResolutionBox, 140, 183, 95, "n/a");
    midiResolutionBox.addItemList ({ "Current", "7-bit", "14-bit" }, 1);
    // This notification does reach comboBoxChanged, but id 1 is "Current", which matches neither
    // resolution there, so nothing is sent. The CC box below relies on the same rule.
    midiResolutionBox.setSelectedId (1, juce::sendNotificationAsync);

    addSettingBox (ccTransmitBox, 140, 217, 95, "n/a");
    ccTransmitBox.addItemList ({ "Current", "On", "Off" }, 1);
    ccTransmitBox.setSelectedId (1, juce::sendNotificationAsync);

    addSettingBox (transposeBox, 835, 75, 70, "n/a");
    // JUCE reserves item id 0 for "nothing selected", so ids are the semitones plus 1: 0 has id 1
    // and "+7" has id 8. comboBoxChanged subtracts the 1 again and showSetting adds it.
    for (int semitones = 0; semitones <= 11; ++semitones)
        transposeBox.addItem (signedText (semitones), semitones + 1);
    transposeBox.setSelectedId (1, juce::dontSendNotification);

    addSettingBox (octaveBox, 835, 122, 70, "n/a");
    // Ids are the octave plus 3, which keeps them above 0: -2 has id 1, 0 has id 3 and "+2" has id
    // 5. Widening the range downwards would need a larger offset here, in comboBoxChanged and in
    // showSetting.
    for (int octaves = -2; octaves <= 2; ++octaves)
        octaveBox.addItem (signedText (octaves), octaves + 3);
    octaveBox.setSelectedId (3, juce::dontSendNotification);

    addSettingBox (sustainModeBox, 835, 165, 140, "n/a");
    // The item ids here are the setting's values themselves, 1 and 2, so they pass through without
    // conversion.
    sustainModeBox.addItemList ({ "Sustain On/Off", "Sustain Smooth" }, 1);
    sustainModeBox.setSelectedId (2, juce::dontSendNotification);

    addSettingBox (pressureModeBox, 835, 205, 140, "n/a");
    pressureModeBox.addItemList ({ "Pressure ON", "Pressure OFF" }, 1);
    pressureModeBox.setSelectedId (1, juce::dontSendNotification);

    // Sliders: setting the value after the range reports no change, the
    // range has already clamped it.
    addSlider (velocitySensitivitySlider, 70, 245, -16.0, 16.0);
    addSlider (pressureGainSlider, 128, 245, 0.0, 100.0);
    addSlider (keySplitSlider, 188, 210, splitSliderMinimum, splitSliderMaximum);

    // The cast gives the list a single element type; the key split slider has its own class, and
    // the braces could not be deduced from two different pointer types.
    for (auto* slider :
         { &velocitySensitivitySlider, &pressureGainSlider, static_cast<juce::Slider*> (&keySplitSlider) })
        slider->setEnabled (true);

    keySplitSlider.toFront (true);

    // Buttons
    addButton (refreshPortsButton, "Refresh Ports", { 228, 150, 95, 22 });
    addButton (velocityCurveButton, "+", { 665, 77, 25, 25 });
    addButton (pressureParametersButton, "+", { 665, 135, 25, 25 });
    addButton (keySplitPickButton, "+", { 665, 196, 25, 25 });

    for (auto* plus : { &velocityCurveButton, &pressureParametersButton, &keySplitPickButton })
        plus->setColour (juce::TextButton::textColourOffId, DarkScheme::accent);

    // Coalesces with the first one into a single notification after
    // construction: it opens the input the port refresh selected.
    midiChannelBox.setSelectedId (1, juce::sendNotification);
}

// Tears down in dependency order: callbacks from outside stop first, then the open dialogs go,
// then the controls let go of this object and its look-and-feels.
Controls::~Controls()
{
    session.getKeyboardState().removeListener (this);
    session.removeListener (this);

    // The safe pointer is null once the picker has closed, so nothing is deleted twice. An open
    // picker draws with look-and-feels that are members of this panel and must go while they still
    // exist. Its modal callback then finds no panel and does nothing.
    if (auto* picker = keySplitPicker.getComponent())
        delete picker;

    if (auto* window = advancedParameterWindow.getComponent())
        delete window;

    for (auto* box :
         { static_cast<juce::ComboBox*> (&midiInputBox), &midiOutputBox, &midiChannelBox, &midiResolutionBox,
           &ccTransmitBox, &transposeBox, &octaveBox, &sustainModeBox, &pressureModeBox })
        box->removeListener (this);

    for (auto* slider :
         { &velocitySensitivitySlider, &pressureGainSlider, static_cast<juce::Slider*> (&keySplitSlider) })
        slider->removeListener (this);

    for (auto* button : { &refreshPortsButton, &velocityCurveButton, &pressureParametersButton, &keySplitPickButton })
        button->removeListener (this);

    // The look-and-feel members are declared after the sliders and buttons, so they are destroyed
    // before them. Without this reset those controls would still point at destroyed objects.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

// Shared setup for the combo boxes; the caller adds the items. The listener is attached before the
// caller selects an item, so the notification type passed to setSelectedId decides whether that
// selection reaches comboBoxChanged.
void Controls::addSettingBox (juce::ComboBox& box, int x, int y, int width, const juce::String& textWhenNoChoices)
{
    addAndMakeVisible (box);
    box.addListener (this);
    box.setBounds (x, y, width, 25);
    box.setColour (juce::ComboBox::outlineColourId, DarkScheme::darkFrame);
    box.setColour (juce::ComboBox::textColourId, DarkScheme::text);
    box.setEnabled (true);
    box.setTextWhenNoChoicesAvailable (textWhenNoChoices);
}

// Shared setup for the three sliders, which have the same left edge and height.
void Controls::addSlider (juce::Slider& slider, int y, int width, double minimum, double maximum)
{
    addAndMakeVisible (slider);
    slider.addListener (this);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A drag reports one value when the mouse is released, so the session gets one change and not
    // one for every step passed.
    slider.setChangeNotificationOnlyOnRelease (true);
    // An interval of 1 keeps values whole, so the int cast in sliderValueChanged loses nothing. A
    // fresh slider stands at 0; the key split range starts at 27, so this call moves that slider
    // to 27, an end that means "no split".
    slider.setRange (minimum, maximum, 1.0);
    slider.setBounds (438, y, width, 42);
    slider.setColour (juce::Slider::textBoxOutlineColourId, DarkScheme::frame);
    slider.setColour (juce::Slider::textBoxTextColourId, DarkScheme::text);
    slider.setLookAndFeel (&sliderLookAndFeel);
    slider.setValue (0.0, juce::sendNotification);
}

void Controls::addButton (juce::TextButton& button, const juce::String& text, juce::Rectangle<int> bounds)
{
    addAndMakeVisible (button);
    button.addListener (this);
    button.setButtonText (text);
    button.setBounds (bounds);
    button.setEnabled (true);
    button.setLookAndFeel (&buttonLookAndFeel);
    // Plain text buttons, not the power-symbol buttons of the SETUP panel.
    button.getProperties().set ("generic", false);
}

//==============================================================================
void Controls::paint (juce::Graphics& g)
{
    // The frame helper returns the y where the frame ends. Both divider lines use it as their
    // lower end, so they get shorter or longer with the frame when the keyboard is shown or
    // hidden.
    const float bottom = paintPanelFrame (g, *this, keyboardShown);
    g.drawLine (351.0f, 61.0f, 351.0f, bottom, 2.0f);
    g.drawLine (710.0f, 62.0f, 710.0f, bottom, 2.0f);
}

// Nothing to do: the constructor gives the children fixed bounds that do not depend on the panel's
// size.
void Controls::resized()
{
}

//==============================================================================
void Controls::buttonClicked (juce::Button* button)
{
    if (button == &refreshPortsButton)
    {
        session.refreshPortsAndQuery();
    }
    else if (button == &velocityCurveButton)
    {
        openAdvancedParameters (velocityCurveMode);
    }
    else if (button == &pressureParametersButton)
    {
        openAdvancedParameters (afterPressureMode);
    }
    else if (button == &keySplitPickButton)
    {
        showKeySplitPicker();
        // Opening the picker does not block, so this runs while the window is on screen. From here
        // on handleNoteOn accepts keys, until the picker's modal callback sets the flag back to
        // false.
        waitingForSplitKey = true;
    }
}

void Controls::openAdvancedParameters (int mode)
{
    // One dialog at a time, whichever mode it was opened in. The safe pointer becomes null when
    // the window is deleted, which allows the next one.
    if (advancedParameterWindow != nullptr)
        return;

    auto* window = new AdvancedParameterCtrlWindow (session, mode);
    window->centreAroundComponent (getParentComponent(), window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->addToDesktop();
    advancedParameterWindow = window;
    // The last argument makes JUCE delete the window when it is dismissed. The panel keeps just
    // the safe pointer and must not delete a closed dialog itself.
    window->enterModalState (true, nullptr, true);
}

void Controls::comboBoxChanged (juce::ComboBox* box)
{
    // 0 when nothing is selected. The branches below either filter it out or, for the port boxes,
    // turn it into port index -1.
    const int id = box->getSelectedId();

    if (box == &midiChannelBox)
    {
        // The first notification stems from the constructor and not from a user's choice. It opens
        // the selected input and returns early, so the box's default channel does not overwrite
        // the instrument's own.
        if (firstChannelNotification)
        {
            session.openMidiInput (selectedPortIndex (midiInputBox));
            firstChannelNotification = false;
            return;
        }

        // A value the box cannot show leaves it without a selection: that
        // is no channel to set.
        if (id != 0)
            session.changeSetting (Setting::midiChannel, id);
    }
    else if (box == &midiInputBox)
    {
        session.openMidiInput (selectedPortIndex (midiInputBox));
    }
    else if (box == &midiOutputBox)
    {
        session.openMidiOutput (selectedPortIndex (midiOutputBox));
    }
    else if (box == &midiResolutionBox)
    {
        // Id 3 sends 14 and id 2 sends 7, the number of bits and not the item id.
        if (id == 2 || id == 3) // "Current" sends nothing
            session.changeSetting (Setting::midiResolution, id == 3 ? 14 : 7);
    }
    else if (box == &ccTransmitBox)
    {
        // "On" is id 2 and sends 1, "Off" is id 3 and sends 0; "Current" falls through and sends
        // nothing.
        if (id == 2 || id == 3)
            session.changeSetting (Setting::ccTransmit, id == 2 ? 1 : 0);
    }
    else if (box == &transposeBox || box == &octaveBox)
    {
        // Both make one middle-C note; a box without a selection gives none.
        if (transposeBox.getSelectedId() == 0 || octaveBox.getSelectedId() == 0)
            return;

        // Undoes the id offsets from the constructor: transpose id 8 sends 7, octave id 1 sends
        // -2.
        if (box == &transposeBox)
            session.changeSetting (Setting::transpose, id - 1);
        else
            session.changeSetting (Setting::octave, id - 3);
    }
    else if (box == &sustainModeBox)
    {
        if (id == 1 || id == 2) // 1 on/off, 2 smooth
            session.changeSetting (Setting::sustainMode, id);
    }
    else if (box == &pressureModeBox)
    {
        // "Pressure ON" is id 1 and sends 1, "Pressure OFF" is id 2 and sends 0.
        if (id == 1 || id == 2)
            session.changeSetting (Setting::pressureMode, id == 1 ? 1 : 0);
    }
}

// Works from the item id and not the position in the box. With three ports of which the second has
// no name, the third is the box's second item but has id 3, giving index 2. No selection is id 0,
// giving -1.
int Controls::selectedPortIndex (const juce::ComboBox& box)
{
    return box.getSelectedId() - 1;
}

//==============================================================================
void Controls::sliderValueChanged (juce::Slider* slider)
{
    const int value = (int) slider->getValue();

    // A split value that coversNote rejects is sent as 0, the session's value for "no split"; any
    // other is sent as the note number. The other two sliders send their position unchanged.
    if (slider == &velocitySensitivitySlider)
        session.changeSetting (Setting::velocitySensitivity, value);
    else if (slider == &pressureGainSlider)
        session.changeSetting (Setting::pressureGain, value);
    else if (slider == &keySplitSlider) // its ends mean no split
        session.changeSetting (Setting::keySplit, KeyCalibrationData::coversNote (value) ? value : 0);
}

// Converts a stored value back to an item id or slider position. dontSendNotification is essential
// throughout: with a notification, a value received from the instrument would run through the
// change handlers and be sent out again.
void Controls::showSetting (Setting setting)
{
    const auto& entry = session.model().entry (setting);
    const bool known = entry.state == InstrumentModel::State::known;
    const bool outOfRange = entry.state == InstrumentModel::State::outOfRange;
    const int value = (int) entry.value;

    // A box shows nothing for a value it has no item for; a slider stops at
    // the end of its range. Nothing moves for a setting not known yet, but
    // for the two switches that the instrument does not report back.
    auto showInBox = [&] (juce::ComboBox& box, int knownId)
    {
        // A known value selects its item; an out-of-range one selects id 0, which blanks the box.
        // In any other state the box keeps what it shows.
        if (known || outOfRange)
            box.setSelectedId (known ? knownId : 0, juce::dontSendNotification);
    };

    switch (setting)
    {
        case Setting::midiChannel:
            showInBox (midiChannelBox, value);
            break;
        case Setting::midiResolution:
            // Unlike the boxes that use showInBox, this one and the CC box go back to "Current"
            // whenever the value is not known, out of range included. A known value other than 14
            // shows as 7-bit.
            midiResolutionBox.setSelectedId (known ? (value == 14 ? 3 : 2) : currentItem, juce::dontSendNotification);
            break;
        case Setting::ccTransmit:
            ccTransmitBox.setSelectedId (known ? (value == 1 ? 2 : 3) : currentItem, juce::dontSendNotification);
            break;
        case Setting::transpose:
            // Stored 7 selects id 8, the item "+7".
            showInBox (transposeBox, value + 1);
            break;
        case Setting::octave:
            // Stored -2 selects id 1, stored 0 selects id 3.
            showInBox (octaveBox, value + 3);
            break;
        case Setting::sustainMode:
            showInBox (sustainModeBox, value);
            break;
        case Setting::pressureMode:
            showInBox (pressureModeBox, value == 1 ? 1 : 2);
            break;
        case Setting::velocitySensitivity:
            // An out-of-range value is passed on too and the slider limits it: a gain of 120 would
            // show as 100, while the model keeps its own value.
            if (known || outOfRange)
                velocitySensitivitySlider.setValue (entry.value, juce::dontSendNotification);
            break;
        case Setting::pressureGain:
            if (known || outOfRange)
                pressureGainSlider.setValue (entry.value, juce::dontSendNotification);
            break;
        case Setting::keySplit:
            // 0 is "no split", which the slider's range shows as "none"; a
            // split past the range leaves the slider, and the zones, as they are.
            if (known)
                keySplitSlider.setValue (value, juce::dontSendNotification);
            break;
        default:
            break; // the dialogs' settings
    }
}

//==============================================================================
juce::Array<juce::Component*> Controls::settingControls()
{
    // Port boxes and buttons are left out on purpose of the enable and disable calls: they stay
    // usable while the settings are disabled, so another port can still be chosen. A new setting
    // control has to be added here to follow the enabled state.
    return { &midiChannelBox,     &midiResolutionBox, &ccTransmitBox,   &transposeBox,
             &octaveBox,          &sustainModeBox,    &pressureModeBox, &velocitySensitivitySlider,
             &pressureGainSlider, &keySplitSlider };
}

void Controls::enableSettingControls()
{
    for (auto* control : settingControls())
        control->setEnabled (true);
}

void Controls::disableSettingControls()
{
    for (auto* control : settingControls())
        control->setEnabled (false);
}

void Controls::queryParameters()
{
    session.queryParameters();
}

void Controls::setKeyboardShown (bool shown)
{
    keyboardShown = shown;
    // paint reads the flag, so the frame and dividers move only once the panel is redrawn.
    repaint();
}

//==============================================================================
void Controls::midiPortsListed()
{
    // Item ids are the port's place in the session's list + 1.
    auto fill = [] (juce::ComboBox& box, const juce::Array<MidiPortInfo>& devices)
    {
        // Clearing drops the selection as well. Doing so without notification keeps a refill from
        // reaching comboBoxChanged, which would ask the session to open port -1.
        box.clear (juce::dontSendNotification);

        // Unnamed ports are skipped but still counted, so the ids of the ports after them keep
        // matching the session's list.
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].name.isNotEmpty())
                box.addItem (devices[i].name, i + 1);
    };

    fill (midiInputBox, session.getInputDevices());
    fill (midiOutputBox, session.getOutputDevices());
}

void Controls::midiInputChosen (int index)
{
    // The session reports this choice, so notifying would ask it to open the same port again. An
    // index of -1 becomes id 0 and clears the selection.
    midiInputBox.setSelectedId (index + 1, juce::dontSendNotification);
}

void Controls::midiOutputChosen (int index)
{
    midiOutputBox.setSelectedId (index + 1, juce::dontSendNotification);
}

void Controls::settingsEnabledChanged (bool enabled)
{
    if (enabled)
        enableSettingControls();
    else
        disableSettingControls();
}

// Keyboard state listeners can be called on the MIDI thread, where components must not be touched.
// This method therefore reads just the atomic flag and leaves moving the slider to the message
// thread.
void Controls::handleNoteOn (juce::MidiKeyboardState*, int, int note, float)
{
    if (! waitingForSplitKey.load())
        return;

    // The panel may be deleted before the queued call runs; the safe pointer is null by then and
    // the note is dropped.
    juce::Component::SafePointer<Controls> safeThis (this);
    juce::MessageManager::callAsync (
        [safeThis, note]
        {
            // The notification leads to sliderValueChanged, which sends the new split. Key 60 sets
            // the split to 60; a key below the range, such as 20, is limited to 27 and so means
            // "no split". The picker stays open, so a further key replaces the choice.
            if (auto* controls = safeThis.getComponent())
                controls->keySplitSlider.setValue (note, juce::sendNotification);
        });
}

//==============================================================================
void Controls::showKeySplitPicker()
{
    if (keySplitPicker != nullptr)
        return; // one picker at a time

    // 0 is also what a modal window returns when it is closed without a button, so that case acts
    // like "OK": the split stays where the last key put it.
    enum PickerResult
    {
        keepSplit = 0,
        disableSplit = 1,
        splitAtMiddleC = 2
    };

    auto* picker = new juce::AlertWindow ("Set Keyboard Split Note", "Waiting for key press...",
                                          juce::MessageBoxIconType::NoIcon, nullptr);
    picker->setLookAndFeel (&pickerLookAndFeel);
    picker->addButton ("OK", keepSplit, juce::KeyPress (juce::KeyPress::returnKey));
    picker->addButton ("Disable", disableSplit, juce::KeyPress (juce::KeyPress::escapeKey));
    // Escape belongs to "Disable" alone: the buttons' own shortcut listeners
    // are consulted last-added first, so a second Escape here would win.
    picker->addButton ("Middle C", splitAtMiddleC);

    // AlertWindow recalculates its layout with every addButton, so custom button positions have to
    // be set after the last one.
    placeAlertButtons (*picker, { { 25, 125, 75, 35 }, { 138, 125, 75, 35 }, { 248, 125, 75, 35 } });
    setAlertButtonsLookAndFeel (*picker, &buttonLookAndFeel);

    // The new picker is a top-level window and may itself be the active one. It cannot be centred
    // on itself, so null is passed and JUCE picks the place.
    auto* activeWindow = juce::TopLevelWindow::getActiveTopLevelWindow();
    picker->centreAroundComponent (activeWindow != picker ? activeWindow : nullptr, 350, 180);
    // centreAroundComponent has also set the size to 350 by 180; this moves the window 275 pixels
    // to the left of the centred position.
    picker->setTopLeftPosition (picker->getX() - 275, picker->getY());

    keySplitPicker = picker;

    juce::Component::SafePointer<Controls> safeThis (this);
    // Returns at once; the callback runs when the window is dismissed, and JUCE deletes the window
    // after it.
    picker->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis] (int result)
                                 {
                                     if (auto* controls = safeThis.getComponent())
                                     {
                                         // 0.0 lies below the slider's range and is limited to 27,
                                         // which sliderValueChanged reports as "no split". "OK"
                                         // matches neither branch and leaves the slider alone.
                                         if (result == disableSplit)
                                             controls->keySplitSlider.setValue (0.0, juce::sendNotification);
                                         else if (result == splitAtMiddleC)
                                             controls->keySplitSlider.setValue (middleC, juce::sendNotification);

                                         // Cleared for every result, so keys played after the
                                         // picker has closed no longer move the split.
                                         controls->waitingForSplitKey = false;

                                         // The picker still exists here, as it is deleted after
                                         // the callback. It gives up the panel's look-and-feels
                                         // first and no longer depends on the panel's lifetime.
                                         if (auto* window = controls->keySplitPicker.getComponent())
                                             detachAlertLookAndFeels (*window);
                                     }
                                 }),
                             true);
}

//==============================================================================
juce::String Controls::CustomKeySplitSlider::getTextFromValue (double value)
{
    // Uses the same coversNote test as sliderValueChanged, so the text reads "none" exactly when 0
    // would be sent.
    const int note = (int) value;
    return KeyCalibrationData::coversNote (note) ? noteName (note) : juce::String ("none");
}

double Controls::CustomKeySplitSlider::getValueFromText (const juce::String& text)
{
    // The 0 for unreadable text is below the range, so the slider goes to 27. Typing "none"
    // therefore ends up showing "none" again.
    return noteNumber (text).value_or (0);
}
