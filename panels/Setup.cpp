#include "panels/Setup.h"

#include "dialogs/BoardStatus.h"
#include "dialogs/KeyCalibration.h"
#include "dialogs/KeyboardSetup.h"
#include "dialogs/SustainCalibration.h"
#include "session/InstrumentSession.h"
#include "ui/AlertButtons.h"
#include "ui/AlertLookAndFeels.h"
#include "ui/DarkButtonColours.h"
#include "ui/DarkScheme.h"
#include "ui/PanelFrame.h"
#include "ui/PanelLabel.h"

namespace
{
enum ConfirmationResult
{
    answeredNo = 0,
    answeredYes = 1
};
} // namespace

Setup::Setup (InstrumentSession& s) : session (s)
{
    addPanelLabel (*this, labels, "Software Status", 40, 32, 16.0f);
    addPanelLabel (*this, labels, "Firmware and Status", 346, 32, 16.0f);
    addPanelLabel (*this, labels, "Calibration", 695, 32, 16.0f);
    addPanelLabel (*this, labels, "Check Software Version", 89, 80, 14.0f);
    addPanelLabel (*this, labels, "Get Board Status", 395, 80, 14.0f);
    addPanelLabel (*this, labels, "MIDI Firmware Update", 395, 120, 14.0f);
    addPanelLabel (*this, labels, "Quillon Firmware Update", 395, 160, 14.0f);
    addPanelLabel (*this, labels, "Start Key Calibration", 745, 80, 14.0f);
    addPanelLabel (*this, labels, "Start Sustain Calibration", 745, 120, 14.0f);
    addPanelLabel (*this, labels, "Keyboard Setup", 745, 150, 14.0f);
    auto* keyboardSetupCaption = labels.getLast();
    addPanelLabel (*this, labels, "Factory Restore", 745, 160, 14.0f);

    addPowerButton ("GetSWStat", 40, 85);
    addPowerButton ("GetBrdStat", 346, 85);
    addPowerButton ("midiFwUpdate", 346, 125);
    addPowerButton ("quillonFwUpdate", 346, 165);
    addPowerButton ("keyCalib", 695, 85);
    addPowerButton ("sustCalib", 695, 125);
    auto* keyboardSetupButton = addPowerButton ("keySetup", 695, 155);
    addPowerButton ("factoryReset", 695, 165);

    // The keyboard setup row sits under the factory restore row, out of use.
    keyboardSetupButton->setVisible (false);
    keyboardSetupCaption->setVisible (false);
}

Setup::~Setup()
{
    if (auto* window = openAlert.getComponent())
        delete window;

    for (auto* window :
         { keyboardSetupWindow.getComponent(), boardStatusWindow.getComponent(), firmwareUpdateWindow.getComponent() })
        delete window;

    if (auto* window = keyCalibrationWindow.getComponent())
        delete window;

    if (auto* window = sustainCalibrationWindow.getComponent())
        delete window;

    for (auto* button : buttons)
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void Setup::setKeyboardShown (bool shown)
{
    keyboardShown = shown;
    repaint();
}

juce::TextButton* Setup::addPowerButton (const juce::String& name, int x, int y)
{
    auto* button = buttons.add (new juce::TextButton());
    button->setName (name);
    button->setBounds (x, y, 40, 20);
    addAndMakeVisible (button);
    button->addListener (this);

    setDarkButtonColours (*button, findColour (juce::TextButton::buttonColourId), DarkScheme::onText,
                          DarkScheme::onText);
    button->setClickingTogglesState (false);
    // Drawn with a power symbol instead of text.
    button->getProperties().set ("generic", true);
    button->setLookAndFeel (&buttonLookAndFeel);
    return button;
}

juce::Button* Setup::findButton (const juce::String& name) const
{
    for (auto* button : buttons)
        if (button->getName() == name)
            return button;

    return nullptr;
}

juce::URL Setup::firmwareUpdaterPage()
{
    return juce::URL (QUILLON_FIRMWARE_UPDATER_URL);
}

//==============================================================================
void Setup::paint (juce::Graphics& g)
{
    const float bottom = paintPanelFrame (g, *this, keyboardShown);
    const float width = (float) getWidth();
    const int b = (int) (0.35f * width);
    const int a = (int) (width - 0.35f * width);

    g.drawLine ((float) (a - b), 61.0f, (float) (a - b), bottom, 2.0f);
    g.drawLine ((float) a, 62.0f, (float) a, bottom, 2.0f);
}

//==============================================================================
void Setup::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    juce::Component::SafePointer<Setup> safeThis (this);

    if (name == "GetSWStat")
    {
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->showSoftwareVersion();
            });
    }
    else if (name == "GetBrdStat")
    {
        openBoardStatus();
    }
    else if (name == "midiFwUpdate")
    {
        confirmMidiFirmwareUpdate();
    }
    else if (name == "quillonFwUpdate")
    {
        confirmQuillonFirmwareUpdate();
    }
    else if (name == "keyCalib")
    {
        openKeyCalibration();
    }
    else if (name == "sustCalib")
    {
        openSustainCalibration();
    }
    else if (name == "keySetup")
    {
        openKeyboardSetup();
    }
    else if (name == "factoryReset")
    {
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->confirmFactoryRestore();
            });
    }
}

void Setup::showModalDialog (juce::DocumentWindow& window, int raiseBy)
{
    window.centreAroundComponent (getParentComponent(), window.getWidth(), window.getHeight());
    window.setTopLeftPosition (window.getX(), window.getY() - raiseBy);
    window.setVisible (true);
    window.addToDesktop();
    window.enterModalState (true, nullptr, true);
}

std::function<void()> Setup::launcherEnabler (const juce::String& launcherName)
{
    return [safeThis = juce::Component::SafePointer<Setup> (this), launcherName]
    {
        if (safeThis != nullptr)
            if (auto* launcher = safeThis->findButton (launcherName))
                launcher->setEnabled (true);
    };
}

void Setup::openKeyCalibration()
{
    if (keyCalibrationWindow != nullptr)
        return;

    // The session prepares the calibration: the rest flags, the gain to
    // restore after it, and the monitor's notes, which are calibration
    // reports now (shown again after the dialog's close steps).
    auto* window = new KeyCalibrationWindow (session, launcherEnabler ("keyCalib"));
    keyCalibrationWindow = window;
    window->getContent().onKeyboardDisplayChanged = [safeThis = juce::Component::SafePointer<Setup> (this)]
    {
        if (safeThis != nullptr && safeThis->onKeyboardDisplayChanged != nullptr)
            safeThis->onKeyboardDisplayChanged();
    };

    if (auto* launcher = findButton ("keyCalib"))
        launcher->setEnabled (false);

    showModalDialog (*window, 100);
}

void Setup::endKeyCalibration()
{
    if (auto* window = keyCalibrationWindow.getComponent())
        window->closeButtonPressed();
}

void Setup::openSustainCalibration()
{
    if (sustainCalibrationWindow != nullptr)
        return;

    auto* window = new SustainCalibrationWindow (session, launcherEnabler ("sustCalib"));
    sustainCalibrationWindow = window;

    if (auto* launcher = findButton ("sustCalib"))
        launcher->setEnabled (false);

    showModalDialog (*window, 0);
}

void Setup::openKeyboardSetup()
{
    if (keyboardSetupWindow != nullptr)
        return;

    keyboardSetupWindow = new KeyboardSetupWindow (session, launcherEnabler ("keySetup"));
    showDialogWindow (keyboardSetupWindow, "keySetup");
}

void Setup::openBoardStatus()
{
    if (boardStatusWindow != nullptr)
        return;

    boardStatusWindow = new BoardStatusWindow (
        session,
        [safeThis = juce::Component::SafePointer<Setup> (this)]
        {
            if (safeThis != nullptr)
                safeThis->confirmMidiFirmwareUpdate();
        },
        launcherEnabler ("GetBrdStat"));
    showDialogWindow (boardStatusWindow, "GetBrdStat");
}

void Setup::openMidiFirmwareUpdate()
{
    // At most one: the board status dialog can ask for it too.
    if (firmwareUpdateWindow != nullptr)
        return;

    firmwareUpdateWindow = BoardStatusWindow::createFirmwareUpdate (session, launcherEnabler ("midiFwUpdate"));
    showDialogWindow (firmwareUpdateWindow, "midiFwUpdate");
}

void Setup::showDialogWindow (juce::DocumentWindow* window, const juce::String& launcherName)
{
    window->centreAroundComponent (getParentComponent(), window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->addToDesktop();

    // The window enables it again when it closes.
    if (auto* launcher = findButton (launcherName))
        launcher->setEnabled (false);
}

//==============================================================================
void Setup::confirmMidiFirmwareUpdate()
{
    showConfirmation ("MIDI Firmware Update", [this] { openMidiFirmwareUpdate(); });
}

void Setup::confirmQuillonFirmwareUpdate()
{
    showConfirmation ("Quillon Firmware Update", [this] { openWebPage (firmwareUpdaterPage()); });
}

void Setup::confirmFactoryRestore()
{
    showConfirmation ("Factory Restore", [this] { session.restoreFactorySettings(); });
}

void Setup::showSoftwareVersion()
{
    auto* window = new juce::AlertWindow ("Current Version", "--", juce::MessageBoxIconType::NoIcon, nullptr);
    window->setLookAndFeel (&versionLookAndFeel);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    placeAlertButtons (*window, { { 150, 125, 60, 35 } });

    showModal (window, [] (int) {});
}

void Setup::showConfirmation (const juce::String& title, std::function<void()> onYes)
{
    auto* window = new juce::AlertWindow (title, "Are You Absolutely Sure?", juce::MessageBoxIconType::NoIcon, nullptr);
    window->setLookAndFeel (&confirmationLookAndFeel);
    window->addButton ("Yes", answeredYes, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("No", answeredNo, juce::KeyPress (juce::KeyPress::escapeKey));

    placeAlertButtons (*window, { { 75, 125, 60, 35 }, { 215, 125, 60, 35 } });

    showModal (window,
               [onYes = std::move (onYes)] (int result)
               {
                   // "No", Escape and closing the window all give answeredNo.
                   if (result == answeredYes)
                       onYes();
               });
}

void Setup::showModal (juce::AlertWindow* window, std::function<void (int)> onResult)
{
    // One question at a time: a second click posted before the first window
    // came up must not stack another one on it.
    if (openAlert != nullptr)
    {
        delete window;
        return;
    }

    setAlertButtonsLookAndFeel (*window, &buttonLookAndFeel);
    window->setSize (350, 180);
    window->centreWithSize (350, 180);
    openAlert = window;

    juce::Component::SafePointer<Setup> safeThis (this);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, onResult] (int result)
                                 {
                                     if (safeThis == nullptr)
                                         return;

                                     onResult (result);

                                     if (safeThis != nullptr)
                                         if (auto* dismissed = safeThis->openAlert.getComponent())
                                             detachAlertLookAndFeels (*dismissed);
                                 }),
                             true);
}
