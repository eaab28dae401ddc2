#include "panels/Controls.h"

#include "app/MainContentComponent.h"
#include "protocol/MessageCatalogue.h"

namespace
{
juce::NotificationType toNotification (Notify notify)
{
    switch (notify)
    {
        case Notify::sync:
            return juce::sendNotification;
        case Notify::async:
            return juce::sendNotificationAsync;
        case Notify::none:
        default:
            return juce::dontSendNotification;
    }
}
} // namespace

Controls::Controls (MainContentComponent& o) : owner (o)
{
    auto setUpBox = [this] (juce::ComboBox& box, int x, int y, int width, const juce::String& noChoices)
    {
        addAndMakeVisible (box);
        box.addListener (this);
        box.setBounds (x, y, width, 25);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff555555));
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd3d3d3));
        box.setTextWhenNoChoicesAvailable (noChoices);
    };

    setUpBox (midiInputBox, 140, 68, 185, "No MIDI Inputs Enabled");
    setUpBox (midiOutputBox, 140, 107, 185, "No MIDI Outputs Enabled");
    setUpBox (midiChannelBox, 140, 148, 75, "n/a");

    for (int channel = 1; channel <= 16; ++channel)
        midiChannelBox.addItem (juce::String (channel), channel);

    midiChannelBox.setSelectedId (1, juce::sendNotification);

    refreshPortsButton.setButtonText ("Refresh Ports");
    refreshPortsButton.setBounds (228, 150, 95, 22);
    refreshPortsButton.addListener (this);
    addAndMakeVisible (refreshPortsButton);

    midiChannelBox.setSelectedId (1, juce::sendNotification);
}

Controls::~Controls()
{
    for (auto* box : { &midiInputBox, &midiOutputBox, &midiChannelBox })
        box->removeListener (this);

    refreshPortsButton.removeListener (this);
}

void Controls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2e3333));
}

void Controls::resized() {}

void Controls::buttonClicked (juce::Button* button)
{
    if (button == &refreshPortsButton)
    {
        owner.refreshMidiPorts();

        if (owner.outputFound == 0)
            owner.replyCache.boardVariant = 0;

        owner.finishMidiInput();
        queryParameters();
        owner.postOutActivityLine ("Refresh MIDI Ports");
    }
}

void Controls::sliderValueChanged (juce::Slider*) {}

void Controls::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &midiChannelBox)
    {
        if (firstChannelNotification)
        {
            owner.openMidiInput (midiInputBox.getSelectedItemIndex());
            firstChannelNotification = false;
            return;
        }

        const auto message = legacySet (LEG_MIDI_CHANNEL, (uint8_t) (midiChannelBox.getSelectedId() - 1));
        owner.sendRawMessage (message.data(), message.size);
    }
    else if (box == &midiInputBox)
    {
        owner.openMidiInput (midiInputBox.getSelectedItemIndex());
    }
    else if (box == &midiOutputBox)
    {
        owner.openMidiOutput (midiOutputBox.getSelectedItemIndex());
    }
}

void Controls::enableSettingControls()
{
    for (auto* c : std::initializer_list<juce::Component*> { &midiChannelBox, &midiResolutionBox, &ccTransmitBox,
                                                            &transposeBox, &octaveBox, &sustainModeBox,
                                                            &pressureModeBox, &velocitySensitivitySlider,
                                                            &pressureGainSlider, &keySplitSlider })
        c->setEnabled (true);
}

void Controls::disableSettingControls()
{
    for (auto* c : std::initializer_list<juce::Component*> { &midiChannelBox, &midiResolutionBox, &ccTransmitBox,
                                                            &transposeBox, &octaveBox, &sustainModeBox,
                                                            &pressureModeBox, &velocitySensitivitySlider,
                                                            &pressureGainSlider, &keySplitSlider })
        c->setEnabled (false);
}

void Controls::queryParameters()
{
    owner.postOutActivityLine ("Querying Parameters...");

    if (owner.inputFound != 1 || owner.outputFound != 1)
        return;

    for (auto code : { LEG_VELOCITY, LEG_AFTERTOUCH_GAIN, LEG_KEY_SPLIT, LEG_TRANSPOSE, LEG_MIDI_CHANNEL,
                       LEG_AFTER_PRESSURE_RESOLUTION })
    {
        const auto query = legacyQuery (code);
        owner.sendRawMessage (query.data(), query.size);
    }

    owner.sendUmpPacket (parameterQueryPacket (PARAM_PRESSURE_SHARP_OFFSET));
    owner.sendUmpPacket (parameterQueryPacket (PARAM_PRESSURE_RESOLUTION));

    const auto shapeQuery = legacyQuery (LEG_EXPO_VEL_SHAPE);
    owner.sendRawMessage (shapeQuery.data(), shapeQuery.size);

    owner.sendUmpPacket (parameterQueryPacket (PARAM_SUSTAIN_PEDAL_MODE));
}

void Controls::showKeySplitPicker() {}

void Controls::setVelocitySensitivity (int value, Notify n) { velocitySensitivitySlider.setValue (value, toNotification (n)); }
void Controls::setPressureGain (int value, Notify n) { pressureGainSlider.setValue (value, toNotification (n)); }
void Controls::setKeySplit (int note, Notify n) { keySplitSlider.setValue (note, toNotification (n)); }
void Controls::setSavedPressureGain (int value) { savedPressureGain = value; }
void Controls::selectPressureMode (int id, Notify n) { pressureModeBox.setSelectedId (id, toNotification (n)); }
void Controls::selectTranspose (int id, Notify n) { transposeBox.setSelectedId (id, toNotification (n)); }
void Controls::selectOctave (int id, Notify n) { octaveBox.setSelectedId (id, toNotification (n)); }
void Controls::selectMidiChannel (int id, Notify n) { midiChannelBox.setSelectedId (id, toNotification (n)); }
void Controls::selectSustainMode (int id, Notify n) { sustainModeBox.setSelectedId (id, toNotification (n)); }

double Controls::CustomKeySplitSlider::getValueFromText (const juce::String&) { return 0.0; }
juce::String Controls::CustomKeySplitSlider::getTextFromValue (double) { return "none"; }
