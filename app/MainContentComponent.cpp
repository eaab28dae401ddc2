/*
 * Puts an instrument session behind a window: the session calls back for timers, log lines and
 * changes of state, and the component answers by repainting, laying out or writing to the monitor.
 * The constructor registers with the session first, builds the panels and the keyboard around it,
 * and starts it last. Incoming lines gather in pendingInLines and reach the log in batches at a
 * limited rate, by way of requestInLogFlush(), flushPendingInLines() and appendInLines(); outgoing
 * text is posted and appended piece by piece. Work from other threads passes through postToSelf(),
 * which drops it once the component is gone.
 */
#include "app/MainContentComponent.h"

#include "app/JuceMidiBackend.h"
#include "app/QueuedWindowEvents.h"
#include "monitor/InLogInsertion.h"
#include "monitor/MonitorWindow.h"
#include "panels/KeySplitPositions.h"
#include "ui/DarkButtonColours.h"
#include "ui/DarkScheme.h"

namespace
{
// The values index menuButtons and also the rows of the constructor's menu table, so all three
// must keep the same order.
enum MenuButton
{
    controlsMenu,
    setupMenu,
    monitorMenu,
    keyboardMenu
};

} // namespace

// The session is built on either the caller's backend or ownPorts, so deviceManager, ownPorts and
// session must stay declared in that order. It receives references to this object before the
// panels exist.
MainContentComponent::MainContentComponent (MidiPortBackend* externalPorts, MidiTrace* midiTrace)
    : ownPorts (externalPorts == nullptr ? std::make_unique<JuceMidiBackend> (deviceManager) : nullptr),
      session (externalPorts != nullptr ? *externalPorts : *ownPorts, *this, *this, midiTrace)
{
    selfHandle->owner = this;
    session.addListener (this);

    createMonitorWindow (false);
    setOpaque (true);
    customLookAndFeel.makeDefault();

    struct MenuButtonLayout
    {
        const char* text;
        const char* name;
        int y;
        int radioGroup;
    };
    // A radioGroup of 0 leaves a button to toggle by itself. CONTROLS and SETUP share group 1, so
    // switching one on switches the other off.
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
        setDarkButtonColours (button, findColour (juce::TextButton::buttonColourId), DarkScheme::text,
                              DarkScheme::accent);
        button.setClickingTogglesState (true);
        button.setLookAndFeel (&buttonLookAndFeel);

        if (menus[i].radioGroup != 0)
            button.setRadioGroupId (menus[i].radioGroup);

        // The keyboard starts shown: its button is on before it has an action.
        if (i == keyboardMenu)
            button.setToggleState (true, juce::dontSendNotification);

        // buttonClicked() picks the panel by these names, so a renamed menu button must be renamed
        // there too.
        button.setName (menus[i].name);
    }

    menuButtons[monitorMenu].onClick = [this] { toggleMonitorWindow(); };
    menuButtons[keyboardMenu].onClick = [this] { toggleKeyboard(); };

    // Each reply repaints the whole window (see setWindowTitle): the panels
    // and the keyboard keep their picture and draw again only where a
    // control or a key changed.
    setup.setBufferedToImage (true);
    controls.setBufferedToImage (true);
    keyboardComponent.setBufferedToImage (true);
    // Added without being made visible: setup and controls fill the same area, and the tool starts
    // on the controls.
    addChildComponent (setup);
    setup.onKeyboardDisplayChanged = [this] { keyboardComponent.repaint(); };
    addAndMakeVisible (controls);
    menuButtons[controlsMenu].setToggleState (true, juce::dontSendNotification);

    keyboardComponent.setAvailableRange (KeyCalibrationData::lowestNote, KeyCalibrationData::highestNote);
    keyboardComponent.setLowestVisibleKey (KeyCalibrationData::lowestNote);
    keyboardComponent.setSize (980, 300);
    keyboardComponent.setKeyWidth (22.8f);
    keyboardComponent.splitSettings = session.getSplitSettings();
    // The keyboard reads the switches and pressures through pointers into the session. The session
    // is declared before the keyboard and therefore destroyed after it.
    keyboardComponent.calibrationFlags = &session.getKeyCalibrationSwitches();
    keyboardComponent.notePressures = &session.getPolyPressure();
    addAndMakeVisible (keyboardComponent);

    // The start filters, written after the monitor's toggles wrote theirs:
    // sustain messages show until "Sustains" is switched on and off again.
    session.setMonitorFilters (MonitorFilters {});

    addAndMakeVisible (keySplitIndicator);
    keySplitIndicator.setRange (0.0, 10.0);
    keySplitIndicator.setValue (10.0, juce::sendNotificationAsync);
    keySplitIndicator.setSliderStyle (juce::Slider::LinearBar);
    keySplitIndicator.setTextBoxStyle (juce::Slider::NoTextBox, true, 10, 10);
    keySplitIndicator.setBounds (148, 255, 980, 10);
    keySplitIndicator.toFront (false);
    keySplitIndicator.setLookAndFeel (&splitBarLookAndFeel);
    keySplitIndicator.setEnabled (false);

    for (auto [label, text, x, y] : { std::tuple<juce::Label*, const char*, int, int> { &viewLabel, "VIEW", 25, 7 },
                                      { &utilsLabel, "UTILS", 30, 146 } })
    {
        addAndMakeVisible (*label);
        label->setText (text, juce::dontSendNotification);
        label->setBounds (x, y, 40, 20);
        // An opaque label interrupts the frame that paint() draws behind it: VIEW covers y 7 to 27
        // over a top edge at 15, and UTILS covers 146 to 166 over one at 155.
        label->setOpaque (true);
        label->setColour (juce::Label::backgroundColourId, DarkScheme::background);
        label->setFont (juce::Font (14.0f));
        label->setColour (juce::Label::textColourId, DarkScheme::text.withAlpha ((juce::uint8) 0x80));
    }

    // The tick's lines go in at its end rather than in a message of their
    // own: under a flood, every extra message lets the next tick in before
    // the window's events get their turn. For the same reason the tick
    // hands the framework the window events its painting left waiting.
    session.setTickEndCallback (
        [this]
        {
            requestInLogFlush();
            dispatchQueuedWindowEvents();
        });

    session.refreshMidiPorts();

    setSize (1140, 800);
    session.start();
}

MainContentComponent::~MainContentComponent()
{
    // The instrument goes back to its normal mode even when the tool closes
    // in the middle of a key calibration.
    setup.endKeyCalibration();
    // The callback repaints the keyboard, which is declared after setup and so is destroyed before
    // it.
    setup.onKeyboardDisplayChanged = nullptr;

    for (auto& button : menuButtons)
        button.removeListener (this);

    // The default is reset only while it is still this component's own, so that one set by
    // somebody else since then stays in force.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &customLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    for (auto& button : menuButtons)
        button.setLookAndFeel (nullptr);

    keySplitIndicator.setLookAndFeel (nullptr);

    for (auto id : { InstrumentSession::tickTimer, InstrumentSession::finishInputTimer,
                     InstrumentSession::presenceTimer, InstrumentSession::keyCalibrationEndTimer })
        stopTimer (id);

    stopTimer (inLogFlushTimer);

    session.removeListener (this);
    session.setTickEndCallback (nullptr);
    // Work already posted keeps the handle alive, finds no owner in it from here on and does
    // nothing.
    selfHandle->owner = nullptr;
    monitorWindow.reset();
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
    // The left 136 pixels belong to the menu. At the constructor's width of 1140, each panel is
    // 1004 wide; only one of the two is meant to show at a time.
    controls.setBounds (136, 0, getWidth() - 136, getHeight());
    setup.setBounds (136, 0, getWidth() - 136, getHeight());
    // The monitor window is placed when it is shown and when the keyboard
    // changes the main window's height, not here: every legacy reply lays
    // this component out again, and a monitor the user moved stays put.
    keyboardComponent.setBounds (148, 265, 980, 99);
}

void MainContentComponent::setWindowTitle (int)
{
    // While the component is not yet inside a DocumentWindow, as during construction, there is no
    // window to name and the call has no effect.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
    {
        window->setName ("Quillon MIDI Control System");
        window->repaint();
    }
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    // All four menu buttons report here, but the names of MONITOR and KEYBOARD match neither
    // branch: their work is done by their onClick functions.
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
    // One callback serves all the monitor's filter toggles: the member pointer says which flag of
    // MonitorFilters to write. It uses the session, so the window must not outlive this component.
    monitorWindow = std::make_unique<MonitorWindow> ([this] (uint8_t MonitorFilters::*flag, bool on)
                                                     { session.setMonitorFilter (flag, on); });
    monitorWindow->centreWithSize (monitorWindow->getWidth(), monitorWindow->getHeight());
    showMonitorWindow (visible);
}

void MainContentComponent::showMonitorWindow (bool visible)
{
    // A window on the desktop keeps a frame timer of the framework's running
    // even while hidden, so the hidden monitor leaves the desktop.
    if (visible)
    {
        monitorWindow->addToDesktop();
        monitorWindow->setVisible (true);
    }
    else
    {
        monitorWindow->setVisible (false);
        monitorWindow->removeFromDesktop();
    }
}

void MainContentComponent::toggleMonitorWindow()
{
    if (monitorWindow != nullptr)
        showMonitorWindow (! monitorWindow->isVisible());
    else
        createMonitorWindow (true);

    placeMonitorWindow();
}

void MainContentComponent::placeMonitorWindow()
{
    if (monitorWindow == nullptr || ! monitorWindow->isVisible())
        return;

    // With the main window at (100, 50) and 423 high, its bottom is at 473 and the monitor goes to
    // (168, 498).
    const auto* mainWindow = getTopLevelComponent();
    monitorWindow->setTopLeftPosition (mainWindow->getX() + 68, mainWindow->getBottom() + 25);
}

void MainContentComponent::toggleKeyboard()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    // Read before anything changes, so that the keyboard, the split bar, both panels and the
    // window height all follow the same decision.
    const bool show = keyboardVisible == 0;

    keyboardComponent.setVisible (show);
    keySplitIndicator.setVisible (show);
    keyboardVisible = show ? 1 : 0;
    controls.setKeyboardShown (show);
    setup.setKeyboardShown (show);

    if (window != nullptr)
        window->setSize (window->getWidth(), show ? 423 : 323);

    placeMonitorWindow(); // under the main window's new bottom
    repaint();
}

//==============================================================================
void MainContentComponent::timerCallback (int timerID)
{
    if (timerID == inLogFlushTimer)
    {
        // A MultiTimer timer repeats until it is stopped; stopping it first makes the flush happen
        // once per request.
        stopTimer (inLogFlushTimer);
        flushPendingInLines();
        return;
    }

    session.timerFired (timerID);
}

void MainContentComponent::startSessionTimer (int timerId, int milliseconds)
{
    startTimer (timerId, milliseconds);
}

void MainContentComponent::stopSessionTimer (int timerId)
{
    stopTimer (timerId);
}

bool MainContentComponent::isSessionTimerRunning (int timerId) const
{
    return isTimerRunning (timerId);
}

//==============================================================================
void MainContentComponent::midiPortsRefreshed()
{
    // SETUP can be chosen only while both an input and an output are found.
    menuButtons[setupMenu].setEnabled (session.isInputFound() && session.isOutputFound());
    resized();
}

void MainContentComponent::instrumentPresenceChanged (bool present)
{
    if (! present)
    {
        controls.setVisible (true);
        // Switching the button on with a notification runs buttonClicked(), which hides the setup
        // panel. If CONTROLS is already on, nothing is sent.
        menuButtons[controlsMenu].setToggleState (true, juce::sendNotification);
        menuButtons[setupMenu].setToggleState (false, juce::sendNotification);
    }

    repaint();
}

void MainContentComponent::legacyReplyHandled()
{
    resized();
}

void MainContentComponent::keySplitChanged()
{
    keySplitIndicator.setValue (keySplitIndicatorPosition (session.getSplitNote()), juce::dontSendNotification);
}

void MainContentComponent::keyChanged (int note)
{
    // With the keys going down and up, at the keyboard's own pace: a stream
    // of pressure would otherwise have it drawn at every frame.
    if (keyboardComponent.isVisible())
        keyboardComponent.keyLookChanged (note);
}

// The lambda holds a share of the handle rather than a pointer to the component. Owner is checked
// on the message thread, where components are also destroyed, so it cannot disappear between the
// check and the call.
void MainContentComponent::postToSelf (std::function<void (MainContentComponent&)> work)
{
    juce::MessageManager::callAsync (
        [target = selfHandle, work = std::move (work)]
        {
            if (auto* owner = target->owner)
                work (*owner);
        });
}

//==============================================================================
void MainContentComponent::postInActivityLine (const juce::String& text)
{
    // pendingInLines belongs to the message thread, so a line from another thread does not touch
    // it: it is posted and inserted by itself, without waiting for a frame.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postToSelf ([text] (MainContentComponent& owner) { owner.appendInLines ({ text }); });
        return;
    }

    pendingInLines.add (text);

    // Outside a tick, the first line waiting posts the flush; a tick takes
    // its lines in at its end.
    if (pendingInLines.size() == 1 && ! session.isTicking())
        postToSelf ([] (MainContentComponent& owner) { owner.requestInLogFlush(); });
}

void MainContentComponent::requestInLogFlush()
{
    // A running flush timer will take every line that is waiting by then, so a second request has
    // nothing to add.
    if (pendingInLines.isEmpty() || isTimerRunning (inLogFlushTimer))
        return;

    const auto framesToWait = inLogEmptiedAtLastInsertion ? framesAfterEmptying : 1.0;
    // If the last flush was at 1000 ms and it is now 1010.5, one frame of 16.67 ms leaves 6.17 ms,
    // rounded up to a 7 ms timer. After an insertion that emptied the log, three frames leave 39.5
    // ms, so 40.
    const auto waitMs = lastInLogFlushMs + framesToWait * inLogFrameMs - juce::Time::getMillisecondCounterHiRes();

    if (waitMs <= 0.0)
        flushPendingInLines();
    else
        startTimer (inLogFlushTimer, juce::jmax (1, juce::roundToInt (std::ceil (waitMs))));
}

void MainContentComponent::flushPendingInLines()
{
    if (pendingInLines.isEmpty())
        return;

    // Taken before the insertion, so the time the editor needs counts towards the wait: after an
    // insertion of 20 ms, a one-frame wait is already over.
    lastInLogFlushMs = juce::Time::getMillisecondCounterHiRes();

    const auto lines = std::move (pendingInLines);
    // A moved-from array has no promised content, so it is replaced by an empty one; lines that
    // arrive from now on form the next batch.
    pendingInLines = juce::StringArray();
    appendInLines (lines);
}

void MainContentComponent::postOutActivityLine (const juce::String& text)
{
    // Posted even from the message thread, as is the text of appendOutActivityText(), so lines and
    // text fragments from one thread reach the log in the order they were sent.
    postToSelf ([text] (MainContentComponent& owner) { owner.appendOutLine (text); });
}

void MainContentComponent::appendOutActivityText (const juce::String& text)
{
    postToSelf (
        [text] (MainContentComponent& owner)
        {
            if (auto* monitor = owner.monitorWindow != nullptr ? owner.monitorWindow->getMonitor() : nullptr)
                monitor->outLog.appendText (text);
        });
}

void MainContentComponent::appendInLines (const juce::StringArray& lines)
{
    // A hidden monitor window still exists and keeps taking lines. Without a monitor the lines are
    // dropped, not kept for later.
    auto* monitor = monitorWindow != nullptr ? monitorWindow->getMonitor() : nullptr;

    if (monitor == nullptr || lines.isEmpty())
        return;

    auto& log = monitor->inLog;
    const auto insertion = InLogInsertion::plan (log.getTotalNumChars(), lines);

    // requestInLogFlush() reads this to choose between a wait of one frame and a wait of three.
    inLogEmptiedAtLastInsertion = insertion.clearFirst;

    if (insertion.clearFirst)
        log.clear();

    // The text goes in at the caret, which a click in the log may have moved, so the caret returns
    // to the end first.
    log.moveCaretToEnd();
    log.insertTextAtCaret (insertion.text);
}

void MainContentComponent::appendOutLine (const juce::String& text)
{
    auto* monitor = monitorWindow != nullptr ? monitorWindow->getMonitor() : nullptr;

    if (monitor == nullptr)
        return;

    monitor->outLog.appendLine (text);
}
