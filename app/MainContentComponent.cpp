#include "app/MainContentComponent.h"

#include "app/JuceMidiBackend.h"
#include "monitor/MonitorWindow.h"
#include "protocol/MessageCatalogue.h"
#include "protocol/MidiMessageFormatter.h"
#include "ui/DarkScheme.h"

MainContentComponent* mainContentInstance = nullptr;

namespace
{
enum MenuButton
{
    controlsMenu,
    setupMenu,
    monitorMenu,
    keyboardMenu
};

enum TimerId
{
    tickTimer = 1,
    finishInputTimer = 2,
    presenceTimer = 3,
    keyCalibrationEndTimer = 5
};

} // namespace

MainContentComponent::MainContentComponent (MidiPortBackend* externalPorts, MidiTrace* midiTrace)
    : ownPorts (externalPorts == nullptr ? std::make_unique<JuceMidiBackend> (deviceManager) : nullptr),
      ports (externalPorts != nullptr ? *externalPorts : *ownPorts), trace (midiTrace),
      router (*this, keyboardState, incomingQueue, monitorFilters, keyCalibrationSwitches, keyCalibration, polyPressure,
              startTime)
{
    selfHandle->owner = this;
    mainContentInstance = this;

    createMonitorWindow (false);
    setOpaque (true);

    struct MenuButtonLayout
    {
        const char* text;
        const char* name;
        int y;
        int radioGroup;
    };
    const MenuButtonLayout menus[] = { { "CONTROLS", "ControlsMenu", 45, 1 },
                                       { "SETUP", "SetupMenu", 90, 1 },
                                       { "MONITOR", "MonitorMenu", 185, 0 },
                                       { "KEYBOARD", "showKeyboard", 230, 0 } };

    for (int i = 0; i < 4; ++i)
    {
        auto& button = menuButtons[i];
        addAndMakeVisible (button);
        button.addListener (this);
        button.setButtonText (menus[i].text);
        button.setBounds (22, menus[i].y, 100, 30);
        button.setColour (juce::TextButton::buttonColourId, findColour (juce::TextButton::buttonColourId));
        button.setColour (juce::TextButton::buttonOnColourId, findColour (juce::TextButton::buttonColourId));
        button.setColour (juce::TextButton::textColourOffId, DarkScheme::text);
        button.setColour (juce::TextButton::textColourOnId, DarkScheme::accent);
        button.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
        button.setClickingTogglesState (true);

        if (menus[i].radioGroup != 0)
            button.setRadioGroupId (menus[i].radioGroup);

        // The keyboard starts shown: its button is on before it has an action.
        if (i == keyboardMenu)
            button.setToggleState (true, juce::dontSendNotification);

        button.setName (menus[i].name);
    }

    menuButtons[monitorMenu].onClick = [this] { toggleMonitorWindow(); };
    menuButtons[keyboardMenu].onClick = [this] { toggleKeyboard(); };

    addChildComponent (setup);
    addAndMakeVisible (controls);
    menuButtons[controlsMenu].setToggleState (true, juce::dontSendNotification);

    keyboardComponent.setAvailableRange (KeyCalibrationData::lowestNote, KeyCalibrationData::highestNote);
    keyboardComponent.setLowestVisibleKey (KeyCalibrationData::lowestNote);
    keyboardComponent.setSize (980, 300);
    keyboardComponent.setKeyWidth (22.8f);
    keyboardComponent.splitSettings = splitSettings;
    keyboardComponent.calibrationFlags = &keyCalibrationSwitches;
    keyboardComponent.notePressures = &polyPressure;
    addAndMakeVisible (keyboardComponent);
    keyboardState.addListener (this);

    // The start filters, written after the monitor's toggles wrote theirs:
    // sustain messages show until "Sustains" is switched on and off again.
    monitorFilters = MonitorFilters {};

    addAndMakeVisible (keySplitIndicator);
    keySplitIndicator.setRange (0.0, 10.0);
    keySplitIndicator.setValue (10.0, juce::sendNotificationAsync);
    keySplitIndicator.setSliderStyle (juce::Slider::LinearBar);
    keySplitIndicator.setTextBoxStyle (juce::Slider::NoTextBox, true, 10, 10);
    keySplitIndicator.setBounds (148, 255, 980, 10);
    keySplitIndicator.toFront (false);
    keySplitIndicator.setEnabled (false);

    for (auto [label, text, x, y] : { std::tuple<juce::Label*, const char*, int, int> { &viewLabel, "VIEW", 25, 7 },
                                      { &utilsLabel, "UTILS", 30, 146 } })
    {
        addAndMakeVisible (*label);
        label->setText (text, juce::dontSendNotification);
        label->setBounds (x, y, 40, 20);
        label->setOpaque (true);
        label->setColour (juce::Label::backgroundColourId, DarkScheme::background);
        label->setFont (juce::Font (14.0f));
        label->setColour (juce::Label::textColourId, DarkScheme::text.withAlpha ((juce::uint8) 0x80));
    }

    deviceNameMatches = { "Vardel", "Quillon" };

    refreshMidiPorts();

    setSize (1140, 800);
    startTimer (tickTimer, 1);
    startTimer (presenceTimer, 1000);
}

MainContentComponent::~MainContentComponent()
{
    ports.removeMidiInputDeviceCallback (lastInputIdentifier, this);

    for (auto& button : menuButtons)
        button.removeListener (this);

    for (auto id : { tickTimer, finishInputTimer, presenceTimer, keyCalibrationEndTimer })
        stopTimer (id);

    keyboardState.removeListener (this);
    selfHandle->owner = nullptr;
    monitorWindow.reset();

    if (mainContentInstance == this)
        mainContentInstance = nullptr;
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (DarkScheme::background);
    g.setColour (DarkScheme::text.withAlpha ((juce::uint8) 0x80));
    g.drawRect (juce::Rectangle<float> (12.0f, 15.0f, 118.0f, 114.0f), 2.0f);
    g.drawRect (juce::Rectangle<float> (12.0f, 155.0f, 118.0f, 114.0f), 2.0f);
}

void MainContentComponent::resized()
{
    setWindowTitle (0);
    controls.setBounds (136, 0, getWidth() - 136, getHeight());
    setup.setBounds (136, 0, getWidth() - 136, getHeight());

    if (monitorWindow != nullptr && monitorWindow->isVisible())
        placeMonitorWindow();

    keyboardComponent.setBounds (148, 265, 980, 99);
}

void MainContentComponent::setWindowTitle (int)
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        window->setName ("Quillon MIDI Control System");
        window->repaint();
    }
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "ControlsMenu")
    {
        setWindowTitle (0);
        controls.setVisible (true);
        setup.setVisible (false);
        repaint();
    }
    else if (name == "SetupMenu")
    {
        setWindowTitle (1);
        setup.setVisible (true);
        controls.setVisible (false);
        repaint();
    }
}

void MainContentComponent::createMonitorWindow (bool visible)
{
    monitorWindow = std::make_unique<MonitorWindow> (this);
    monitorWindow->centreWithSize (monitorWindow->getWidth(), monitorWindow->getHeight());
    monitorWindow->setVisible (visible);
    monitorWindow->addToDesktop();
}

void MainContentComponent::toggleMonitorWindow()
{
    if (monitorWindow != nullptr)
        monitorWindow->setVisible (! monitorWindow->isVisible());
    else
        createMonitorWindow (true);

    placeMonitorWindow();
}

void MainContentComponent::placeMonitorWindow()
{
    if (monitorWindow == nullptr || ! monitorWindow->isVisible())
        return;

    const auto* mainWindow = getTopLevelComponent();
    monitorWindow->setTopLeftPosition (mainWindow->getX() + 68, mainWindow->getBottom() + 25);
}

void MainContentComponent::toggleKeyboard()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    const bool show = keyboardVisible == 0;

    keyboardComponent.setVisible (show);
    keySplitIndicator.setVisible (show);
    keyboardVisible = show ? 1 : 0;

    if (window != nullptr)
        window->setSize (window->getWidth(), show ? 423 : 323);

    repaint();
}

//==============================================================================
void MainContentComponent::timerCallback (int timerID)
{
    switch (timerID)
    {
        case tickTimer:
            if (! bannerPosted)
            {
                bannerPosted = true;
                postInActivityLine (juce::String::formatted ("configurator build date: %d - %d - %4d", 4, 17, 2025));
                postInActivityLine (juce::String::formatted ("Version: %d.%d.%d-%d", 1, 3, 0, 14));
            }

            router.drainQueue();
            break;

        case finishInputTimer:
            finishMidiInput();
            break;

        case presenceTimer:
            pollInstrumentPresence();
            break;

        case keyCalibrationEndTimer:
            stopTimer (keyCalibrationEndTimer);
            monitorFilters.showNoteOn = 1;
            monitorFilters.showNoteOff = 1;
            keyCalibrationSwitches.keyCalibrationActive = 0;
            keyCalibrationSwitches.keyCalibrationAux = 0;
            keyCalibrationSwitches.keyCalibrationNoteEcho = 0;
            break;

        default:
            break;
    }
}

void MainContentComponent::pollInstrumentPresence()
{
    bool present = false;

    for (const auto& device : ports.getAvailableInputs())
        present = present || device.name.contains ("Vardel") || device.name.contains ("Quill");

    if (present && ! instrumentPresent)
    {
        instrumentPresent = true;
        refreshPending = true;
        refreshMidiPorts();
        controls.enableSettingControls();
        controls.queryParameters();
        repaint();
    }
    else if (present && refreshPending)
    {
        refreshPending = false;
        controls.queryParameters();
    }
    else if (! present && instrumentPresent)
    {
        instrumentPresent = false;
        controls.setVisible (true);
        menuButtons[controlsMenu].setToggleState (true, juce::sendNotification);
        menuButtons[setupMenu].setToggleState (false, juce::sendNotification);
        controls.disableSettingControls();
        refreshMidiPorts();
        finishMidiInput();
        repaint();
    }
}

//==============================================================================
void MainContentComponent::refreshMidiPorts()
{
    inputDevices = ports.getAvailableInputs();
    outputDevices = ports.getAvailableOutputs();
    controls.midiInputBox.clear (juce::dontSendNotification);
    controls.midiOutputBox.clear (juce::dontSendNotification);
    inputFound = 0;
    outputFound = 0;

    auto matchesInstrument = [this] (const juce::String& name)
    {
        for (const auto& text : deviceNameMatches)
            if (text.isEmpty() || name.contains (text))
                return true;

        return false;
    };

    // Lists every port and opens the first whose name is the instrument's.
    auto listAndOpen = [&] (const juce::Array<juce::MidiDeviceInfo>& devices, juce::ComboBox& box, uint8_t& found,
                            const std::function<void (int)>& open)
    {
        for (int i = 0; i < devices.size(); ++i)
        {
            const auto device = devices[i];

            if (device.name.isNotEmpty())
                box.addItem (device.name, i + 1);

            if (found == 0 && matchesInstrument (device.name))
            {
                found = 1;
                open (devices.indexOf (device));
            }
        }
    };

    listAndOpen (inputDevices, controls.midiInputBox, inputFound, [this] (int index) { openMidiInput (index); });
    listAndOpen (outputDevices, controls.midiOutputBox, outputFound, [this] (int index) { openMidiOutput (index); });

    if (inputFound == 1 && outputFound == 1)
    {
        controls.enableSettingControls();
        menuButtons[setupMenu].setEnabled (true);
    }
    else
    {
        controls.disableSettingControls();
        menuButtons[setupMenu].setEnabled (false);
        postOutActivityLine ("Attach valid USB MIDI Device.");
    }

    resized();
}

void MainContentComponent::openMidiInput (int index)
{
    const auto identifier =
        juce::isPositiveAndBelow (index, inputDevices.size()) ? inputDevices[index].identifier : juce::String();

    ports.removeMidiInputDeviceCallback (lastInputIdentifier, this);
    ports.setMidiInputDeviceEnabled (lastInputIdentifier, false);

    if (identifier.isEmpty())
        return;

    if (ports.isMidiInputDeviceEnabled (identifier))
        ports.setMidiInputDeviceEnabled (identifier, false);

    lastInputIdentifier = identifier;
    lastInputIndex = index;
    startTimer (finishInputTimer, 100);
}

void MainContentComponent::finishMidiInput()
{
    ports.setMidiInputDeviceEnabled (lastInputIdentifier, true);
    ports.addMidiInputDeviceCallback (lastInputIdentifier, this);

    controls.midiInputBox.setSelectedItemIndex (lastInputIndex, juce::dontSendNotification);
    selectedInputName = controls.midiInputBox.getText();

    if (! ports.isMidiInputDeviceEnabled (lastInputIdentifier))
    {
        postInActivityLine ("ERROR: SET MIDI INPUT FAILED");
    }
    else if (midiOutput != nullptr)
    {
        postOutActivityLine ("Get Board Size");
        const auto query = boardSizeQuery();
        sendRawMessage (query.data(), query.size);
    }

    stopTimer (finishInputTimer);
}

void MainContentComponent::openMidiOutput (int index)
{
    const auto identifier =
        juce::isPositiveAndBelow (index, outputDevices.size()) ? outputDevices[index].identifier : juce::String();
    midiOutput.reset();
    midiOutput = ports.openOutput (identifier);

    if (midiOutput == nullptr)
        postInActivityLine ("SET MIDI OUTPUT FAILED");

    controls.midiOutputBox.setSelectedItemIndex (index, juce::dontSendNotification);
}

void MainContentComponent::sendRawMessage (const uint8_t* bytes, size_t length)
{
    const auto count = (int) (uint16_t) length;

    if (midiOutput == nullptr || bytes == nullptr || count == 0)
        return;

    sendMessageNow (juce::MidiMessage (bytes, count, 0.0));
}

void MainContentComponent::sendMessageNow (const juce::MidiMessage& message)
{
    if (midiOutput == nullptr)
        return;

    if (trace != nullptr)
        trace->traceOut (message);

    midiOutput->sendMessageNow (message);
}

void MainContentComponent::sendUmpPacket (const UmpPacket& packet)
{
    uint8_t frame[maxUmpFrameSize];
    sendRawMessage (frame, packUmpFrameTyped (packet, frame));
}

void MainContentComponent::sendUmpPacketPlain (const UmpPacket& packet)
{
    uint8_t frame[maxUmpFrameSize];
    sendRawMessage (frame, packUmpFrame (packet, umpKindPlain, frame));
}

//==============================================================================
void MainContentComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (trace != nullptr)
        trace->traceIn (message);

    router.handleIncomingMidiMessage (message);
}

void MainContentComponent::handleMonitoredMessage (const juce::MidiMessage& message)
{
    router.handleMonitoredMessage (message);
}

juce::String MainContentComponent::describeMidiMessage (const juce::MidiMessage& message)
{
    return ::describeMidiMessage (message.getRawData(), message.getRawDataSize(), sustainValue);
}

void MainContentComponent::postToSelf (std::function<void (MainContentComponent&)> work)
{
    juce::MessageManager::callAsync (
        [target = selfHandle, work = std::move (work)]
        {
            if (auto* owner = target->owner)
                work (*owner);
        });
}

void MainContentComponent::repaintKeyLater (int note)
{
    postToSelf (
        [note] (MainContentComponent& owner)
        {
            auto& keyboard = owner.keyboardComponent;

            if (keyboard.isVisible() && note >= keyboard.getRangeStart() && note <= keyboard.getRangeEnd())
                keyboard.repaint (keyboard.getRectangleForKey (note).getSmallestIntegerContainer());
        });
}

void MainContentComponent::handleMidiCi (const uint8_t*, size_t)
{
    // MIDI-CI inquiries are answered by the responder, which is not part of
    // this build yet; they are never shown in the monitor.
}

void MainContentComponent::handleLegacyReply (const uint8_t* body, size_t length)
{
    parseLegacyReply (body, length, replyCache, *this, controls);
    resized();
}

void MainContentComponent::handleUmpFrame (const uint8_t* body, size_t length)
{
    decodeUmpFrame (body, length, *this);
}

void MainContentComponent::handleKeyReport (int note, uint32_t value)
{
    if (applyKeyReport (keyCalibration, note, value))
        router.handleIncomingMidiMessage (juce::MidiMessage::programChange (1, note & 0x7F));
}

void MainContentComponent::handleSx8Packet (const UmpPacket&)
{
    // Firmware stream replies: handled once the firmware stream is built.
}

void MainContentComponent::handleParameterReport (const UmpPacket& packet)
{
    ::handleParameterReport (packet, parameterReports, monitorFilters.showControllers != 0, *this, controls);
}

//==============================================================================
void MainContentComponent::handleNoteOn (juce::MidiKeyboardState*, int, int note, float)
{
    if (! controls.waitingForSplitKey.load())
        return;

    postToSelf ([note] (MainContentComponent& owner)
                { owner.controls.keySplitSlider.setValue (note, juce::sendNotification); });
}

//==============================================================================
void MainContentComponent::postInActivityLine (const juce::String& text)
{
    postToSelf ([text] (MainContentComponent& owner) { owner.appendInLine (text); });
}

void MainContentComponent::postOutActivityLine (const juce::String& text)
{
    postToSelf ([text] (MainContentComponent& owner) { owner.appendOutLine (text); });
}

void MainContentComponent::appendInLine (const juce::String& text)
{
    auto* monitor = monitorWindow != nullptr ? monitorWindow->getMonitor() : nullptr;

    if (monitor == nullptr)
        return;

    auto& log = monitor->inLog;

    if (log.getTotalNumChars() > 2000)
        log.clear();

    log.moveCaretToEnd();
    log.insertTextAtCaret (text.startsWith (".") ? text : text + "\r\n");
}

void MainContentComponent::appendOutLine (const juce::String& text)
{
    auto* monitor = monitorWindow != nullptr ? monitorWindow->getMonitor() : nullptr;

    if (monitor == nullptr)
        return;

    monitor->outLog.moveCaretToEnd();
    monitor->outLog.insertTextAtCaret (text + "\r\n");
}
