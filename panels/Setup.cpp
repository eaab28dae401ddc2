/*
 * Builds a fixed grid of power buttons and captions and turns a click into a service action: a
 * dialog, an alert, a web page, a factory restore or a settings file transfer. buttonClicked picks
 * the action by the button's component name, and a closing dialog uses the same name to enable its
 * launcher again. Open windows are held in SafePointers, which turn null when the window is
 * deleted, so a non-null pointer blocks a second copy. Loading settings runs as a chain of
 * callbacks: choose a file, compare it with the session's model, ask, send, then poll on a timer
 * until the answers are in or the deadline passes.
 */
#include "panels/Setup.h"

#include "dialogs/BoardStatus.h"
#include "dialogs/KeyCalibration.h"
#include "dialogs/KeyboardSetup.h"
#include "dialogs/SustainCalibration.h"
#include "session/InstrumentSession.h"
#include "session/SettingsConfirmation.h"
#include "ui/AlertButtons.h"
#include "ui/AlertLookAndFeels.h"
#include "ui/DarkButtonColours.h"
#include "ui/DarkScheme.h"
#include "ui/PanelFrame.h"
#include "ui/PanelLabel.h"

#include <cmath>

namespace
{
// Modal results of the alert windows. "No" has to be 0, because that is also the result JUCE gives
// when a window is dismissed without a button.
enum ConfirmationResult
{
    answeredNo = 0,
    answeredYes = 1
};

// Window width of showMessage's alerts. It also sets the wrap width used to estimate the height,
// so both change together.
constexpr int messageWidth = 400;
constexpr int messageButtonWidth = 75;
constexpr int messageButtonHeight = 35;
/** How long the instrument may take to answer for loaded settings. */
constexpr double confirmationTimeoutMs = 3000.0;

/** A settings file's one-line error for a window: the file's name on a line
    of its own, the key and reason under it (the OUT log keeps the line). */
juce::String messageForFile (const juce::String& error, const juce::File& file)
{
    // The prefix must match exactly, including the colon and space. With the file /a/b/set.json,
    // "/a/b/set.json: gain: too high" becomes "set.json:" with "gain: too high" on the next line;
    // an error without the prefix is returned unchanged.
    const auto prefix = file.getFullPathName() + ": ";
    return error.startsWith (prefix) ? file.getFileName() + ":\n" + error.substring (prefix.length()) : error;
}
} // namespace

Setup::Setup (InstrumentSession& s) : session (s)
{
    setOpaque (true); // paint fills the whole panel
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
    // Has to follow the "Keyboard Setup" label directly: getLast would otherwise give another
    // row's caption, and that one would be hidden below.
    auto* keyboardSetupCaption = labels.getLast();
    addPanelLabel (*this, labels, "Factory Restore", 745, 160, 14.0f);
    addPanelLabel (*this, labels, "Save Settings...", 89, 120, 14.0f);
    addPanelLabel (*this, labels, "Load Settings...", 89, 160, 14.0f);

    // The names are keys, not texts: buttonClicked and findButton compare them exactly, so a
    // renamed button must be renamed there and in the open functions too. Each button sits 5
    // pixels below the y of its caption, for example 85 for a caption at 80.
    addPowerButton ("GetSWStat", 40, 85);
    addPowerButton ("GetBrdStat", 346, 85);
    addPowerButton ("midiFwUpdate", 346, 125);
    addPowerButton ("quillonFwUpdate", 346, 165);
    addPowerButton ("keyCalib", 695, 85);
    addPowerButton ("sustCalib", 695, 125);
    auto* keyboardSetupButton = addPowerButton ("keySetup", 695, 155);
    addPowerButton ("factoryReset", 695, 165);
    addPowerButton ("saveSettings", 40, 125);
    addPowerButton ("loadSettings", 40, 165);

    // The keyboard setup row sits under the factory restore row, out of use.
    keyboardSetupButton->setVisible (false);
    keyboardSetupCaption->setVisible (false);
}

// Runs while the members still exist, which the windows need: they were given the session,
// launcher callbacks or look-and-feels owned by this panel.
Setup::~Setup()
{
    // Stopped first so that no tick can reach checkConfirmation during teardown. Answers still
    // awaited are dropped without a report.
    confirmationWatch.stopTimer();
    settingsConfirmation = nullptr;

    // The alert draws with look-and-feel members of this panel, so it must go before they do. If
    // its modal callback arrives after the panel is gone, it finds a null SafePointer and does
    // nothing.
    if (auto* window = openAlert.getComponent())
        delete window;

    // Deleting a null pointer has no effect, so closed dialogs need no test. The buttons still
    // exist here, so a launcher callback made by a closing window still finds its button.
    for (auto* window :
         { keyboardSetupWindow.getComponent(), boardStatusWindow.getComponent(), firmwareUpdateWindow.getComponent() })
        delete window;

    if (auto* window = keyCalibrationWindow.getComponent())
        delete window;

    if (auto* window = sustainCalibrationWindow.getComponent())
        delete window;

    // The buttons themselves are deleted later, with the members, so they are first cut off from
    // this listener and from the shared look-and-feel.
    for (auto* button : buttons)
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void Setup::setKeyboardShown (bool shown)
{
    // Only paint reads this flag, hence the repaint: it changes where the frame and the column
    // lines end.
    keyboardShown = shown;
    repaint();
}

juce::TextButton* Setup::addPowerButton (const juce::String& name, int x, int y)
{
    // The array owns the button, so the returned pointer stays valid as long as the panel and must
    // not be deleted by the caller.
    auto* button = buttons.add (new juce::TextButton());
    button->setName (name);
    button->setBounds (x, y, 40, 20);
    addAndMakeVisible (button);
    button->addListener (this);

    setDarkButtonColours (*button, findColour (juce::TextButton::buttonColourId), DarkScheme::onText,
                          DarkScheme::onText);
    // A click does not latch: the button is a launcher and has no on state to keep.
    button->setClickingTogglesState (false);
    // Drawn with a power symbol instead of text.
    button->getProperties().set ("generic", true);
    button->setLookAndFeel (&buttonLookAndFeel);
    return button;
}

// Returns the first exact match, hidden buttons included, or null for an unknown name, so callers
// test the result.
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
    // The frame painter returns the y where the frame ends, and the column lines are drawn down to
    // it.
    const float bottom = paintPanelFrame (g, *this, keyboardShown);
    const float width = (float) getWidth();
    // The lines stand at a - b and a. For a width of 1000, b is 350 and a is 650, giving lines at
    // x = 300 and 650, just left of the captions at 346 and 695. The captions have fixed
    // positions, while the lines move with the width.
    const int b = (int) (0.35f * width);
    const int a = (int) (width - 0.35f * width);

    g.drawLine ((float) (a - b), 61.0f, (float) (a - b), bottom, 2.0f);
    g.drawLine ((float) a, 62.0f, (float) a, bottom, 2.0f);
}

//==============================================================================
void Setup::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    // For the posted calls below, which may run after the panel has been deleted.
    juce::Component::SafePointer<Setup> safeThis (this);

    if (name == "GetSWStat")
    {
        // Posted so that the window opens after the click has been handled. Two quick clicks can
        // therefore both be queued; showModal drops the second one.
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
    else if (name == "saveSettings")
    {
        saveSettings();
    }
    else if (name == "loadSettings")
    {
        loadSettings();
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

// The window must have its final size already, as the centring uses it. raiseBy moves it up from
// the centre in pixels: with 100, a window centred at y = 300 ends at y = 200.
void Setup::showModalDialog (juce::DocumentWindow& window, int raiseBy)
{
    window.centreAroundComponent (getParentComponent(), window.getWidth(), window.getHeight());
    window.setTopLeftPosition (window.getX(), window.getY() - raiseBy);
    window.setVisible (true);
    window.addToDesktop();
    // The last argument makes the modal manager delete the window once it is dismissed. That turns
    // the SafePointer in the open function null, so the dialog can be opened again.
    window.enterModalState (true, nullptr, true);
}

// Keeps the name rather than a button pointer and looks the button up when called, so a call after
// the panel is gone does nothing.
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
    // Creating the window begins a calibration with the session, so a second one must not be made
    // while the first exists.
    if (keyCalibrationWindow != nullptr)
        return;

    // The session prepares the calibration: the rest flags, the gain to
    // restore after it, and the monitor's notes, which are calibration
    // reports now (shown again after the dialog's close steps).
    auto* window = new KeyCalibrationWindow (session, launcherEnabler ("keyCalib"));
    keyCalibrationWindow = window;
    // Reads the panel's own callback only when the dialog reports a change, so the owner may set
    // or replace it after the dialog was opened.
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
    // Goes through the close button's path instead of deleting the window, because that path holds
    // the close steps. The destructor does not call this, so the owner must do it earlier. Without
    // an open calibration nothing happens.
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
    // The SafePointer stays set until the window is really deleted, so a dialog that is merely
    // hidden would still block a new one.
    if (boardStatusWindow != nullptr)
        return;

    // The dialog's update request goes through the same confirmation as the panel's own button, so
    // neither route starts an update unasked.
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

    // The launcher tied to this window is "midiFwUpdate" even when the request came from the board
    // status dialog, so that button is disabled and enabled again in both cases.
    firmwareUpdateWindow = BoardStatusWindow::createFirmwareUpdate (session, launcherEnabler ("midiFwUpdate"));
    showDialogWindow (firmwareUpdateWindow, "midiFwUpdate");
}

// Unlike showModalDialog this enters no modal state, so the panel stays usable and no modal
// manager deletes the window on closing. Disabling the launcher and the null test in the open
// functions together keep it to one window.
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
    // Capturing plain this is enough here, because showModal passes on the answer only while the
    // panel exists.
    showConfirmation ("MIDI Firmware Update", [this] { openMidiFirmwareUpdate(); });
}

void Setup::confirmQuillonFirmwareUpdate()
{
    // openWebPage is looked up when "Yes" is given, so a replacement set before then is the one
    // used.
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

    // Meant for showModal's default size of 350 by 180: the buttons cover x = 75 to 135 and 215 to
    // 275, leaving 75 pixels on both sides and 20 below. Change them along with those defaults.
    placeAlertButtons (*window, { { 75, 125, 60, 35 }, { 215, 125, 60, 35 } });

    showModal (window,
               [onYes = std::move (onYes)] (int result)
               {
                   // "No", Escape and closing the window all give answeredNo.
                   if (result == answeredYes)
                       onYes();
               });
}

// Takes ownership of the window in every case, so callers must not use it afterwards. The given
// size replaces the one the alert worked out for itself.
void Setup::showModal (juce::AlertWindow* window, std::function<void (int)> onResult, int width, int height)
{
    // One question at a time: a second click posted before the first window
    // came up must not stack another one on it.
    if (openAlert != nullptr)
    {
        // The refused window is deleted and its onResult never runs, so a caller cannot count on
        // getting an answer.
        delete window;
        return;
    }

    // The buttons get their own look-and-feel, separate from the one the caller set on the window,
    // so they have to be added before this call.
    setAlertButtonsLookAndFeel (*window, &buttonLookAndFeel);
    window->setSize (width, height);
    window->centreWithSize (width, height);
    openAlert = window;

    juce::Component::SafePointer<Setup> safeThis (this);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, onResult] (int result)
                                 {
                                     if (safeThis == nullptr)
                                         return;

                                     // The dismissed window still exists while this runs, so
                                     // openAlert is not yet null. An alert opened directly from
                                     // onResult would be dropped by the test above; post it
                                     // instead.
                                     onResult (result);

                                     // Tested again because onResult may have deleted the panel.
                                     // The look-and-feels are detached before the modal manager
                                     // deletes the window, right after this callback.
                                     if (safeThis != nullptr)
                                         if (auto* dismissed = safeThis->openAlert.getComponent())
                                             detachAlertLookAndFeels (*dismissed);
                                 }),
                             true);
}

//==============================================================================
void Setup::showMessage (const juce::String& title, const juce::String& message,
                         std::initializer_list<std::pair<juce::String, int>> choices,
                         std::function<void (int)> onResult)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    // Hands the text to the message look-and-feel as a property too, under the key that class
    // defines.
    window->getProperties().set (juce::VardelMessageAlertWindow::messageProperty, message);
    window->setLookAndFeel (&messageLookAndFeel);

    // A lone button answers to both Return and Escape and gives its own result either way. With
    // two choices, Return belongs to answeredYes and Escape to the other. The layout below has
    // places for one or two buttons.
    const bool single = choices.size() == 1;

    for (const auto& [text, result] : choices)
        window->addButton (text, result,
                           result == answeredYes ? juce::KeyPress (juce::KeyPress::returnKey)
                                                 : juce::KeyPress (juce::KeyPress::escapeKey),
                           single ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // Room for the title and every line of the message, wrapped to the width.
    const juce::Font messageFont (16.0f);
    int lines = 0;

    for (const auto& line : juce::StringArray::fromLines (message))
        lines += juce::jmax (1, (int) std::ceil (messageFont.getStringWidthFloat (line) / (messageWidth - 40)));

    // One line gives a height of 190 with the buttons at y = 135, three lines give 230 and 175.
    // The 35 pixel buttons thus always end 20 pixels above the bottom edge.
    const int height = 170 + 20 * lines;
    const int buttonY = height - 55;

    // One button is centred at x = (400 - 75) / 2 = 162. Two stand at 85 and 240, each 85 pixels
    // from its side of the window.
    if (single)
        placeAlertButtons (
            *window, { { (messageWidth - messageButtonWidth) / 2, buttonY, messageButtonWidth, messageButtonHeight } });
    else
        placeAlertButtons (
            *window, { { 85, buttonY, messageButtonWidth, messageButtonHeight },
                       { messageWidth - 85 - messageButtonWidth, buttonY, messageButtonWidth, messageButtonHeight } });

    showModal (window, std::move (onResult), messageWidth, height);
}

void Setup::openFileChooser (bool saving, std::function<void (const juce::File&)> onChosen)
{
    // Kept as a member because the chooser must stay alive until its asynchronous callback has
    // run. Opening another one replaces it.
    fileChooser = std::make_unique<juce::FileChooser> (saving ? "Save the instrument's settings as..."
                                                              : "Load the instrument's settings from...",
                                                       juce::File(), "*.json");
    const int chooserFlags = saving
                                 ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                       juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser->launchAsync (chooserFlags,
                              [safeThis = juce::Component::SafePointer<Setup> (this),
                               onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      onChosen (chooser.getResult());
                              });
}

void Setup::saveSettings()
{
    chooseSaveFile (
        [safeThis = juce::Component::SafePointer<Setup> (this)] (const juce::File& file)
        {
            // An empty File means the user cancelled. The panel is tested here too, since
            // chooseSaveFile can be replaced by a function that makes no such test.
            if (safeThis == nullptr || file == juce::File())
                return;

            auto& self = *safeThis;

            // An empty error text means success. The model is read now, not at the click, so
            // values that arrived while the chooser was open are saved too.
            if (const auto error = SettingsFile::write (file, self.session.model()); error.isNotEmpty())
            {
                self.session.reportSettingsFile (error);
                self.showMessage ("Settings Not Saved", messageForFile (error, file), { { "OK", answeredYes } },
                                  [] (int) {});
            }
            else
            {
                self.session.reportSettingsFile ("Settings saved to " + file.getFullPathName());
            }
        });
}

void Setup::loadSettings()
{
    // One load at a time: the last one's answers are still awaited.
    if (settingsConfirmation != nullptr)
        return;

    // Nothing is sent from this callback itself: it ends with an error, with nothing to change, or
    // with a question whose "Apply" leads to applySettings.
    chooseLoadFile (
        [safeThis = juce::Component::SafePointer<Setup> (this)] (const juce::File& file)
        {
            if (safeThis == nullptr || file == juce::File())
                return;

            auto& self = *safeThis;
            const auto read = SettingsFile::read (file);

            // Without contents the error says why. The log gets the full line, the window the
            // shortened one.
            if (! read.contents)
            {
                self.session.reportSettingsFile (read.error);
                self.showMessage ("Settings Not Loaded", messageForFile (read.error, file), { { "OK", answeredYes } },
                                  [] (int) {});
                return;
            }

            // Only settings whose value differs from the model are listed and later sent. The list
            // is fixed here and is not compared again when the user presses "Apply".
            const auto changes = SettingsFile::differences (self.session.model(), read.contents->settings);

            if (changes.empty())
            {
                self.showMessage ("Load Settings", "Nothing to change: the instrument holds\nevery value of this file.",
                                  { { "OK", answeredYes } }, [] (int) {});
                return;
            }

            juce::StringArray lines;

            // Adds one line per change: name, present value, arrow, new value. The window grows
            // with the list, so five short changes make it 170 + 5 * 20 = 270 pixels high. The
            // arrow needs CharPointer_UTF8 because it is not ASCII.
            for (const auto& change : changes)
                lines.add (juce::String (settingInfo (change.setting).name) + ": " +
                           SettingsFile::valueText (self.session.model(), change.setting) +
                           juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) +
                           settingInfo (change.setting).textOf (change.value));

            // The file and the changes are copied into the callback, since this function has
            // returned long before the user answers.
            self.showMessage ("Load Settings", lines.joinIntoString ("\n"),
                              { { "Apply", answeredYes }, { "Cancel", answeredNo } },
                              [safeThis, file, changes] (int result)
                              {
                                  if (safeThis != nullptr && result == answeredYes)
                                      safeThis->applySettings (file, changes);
                              });
        });
}

void Setup::applySettings (const juce::File& file, const std::vector<SettingValue>& changes)
{
    session.reportSettingsFile ("Loading settings from " + file.getFullPathName());
    // Sends the changes and returns those the session refused. They must be left out below, or the
    // confirmation would wait for answers to values that were never sent.
    const auto refused = session.applySettings (changes);
    std::vector<SettingValue> sent;

    for (const auto& change : changes)
    {
        // Compares whole SettingValue objects. With three changes and one refused, two go into
        // sent and one "not sent" line is logged.
        if (std::find (refused.begin(), refused.end(), change) == refused.end())
            sent.push_back (change);
        else
            session.reportSettingsFile (juce::String (settingInfo (change.setting).name) + " " +
                                        settingInfo (change.setting).textOf (change.value) +
                                        ": not sent: the other half of the middle-C reference is out of range");
    }

    // From here on loadSettings refuses to start another load, until checkConfirmation clears this
    // pointer.
    settingsConfirmation = std::make_unique<SettingsConfirmation> (session, sent);
    confirmationDeadline = juce::Time::getMillisecondCounterHiRes() + confirmationTimeoutMs;
    confirmationWatch.onTick = [this] { checkConfirmation(); };
    confirmationWatch.startTimer (50);
    // Checked at once, so a confirmation that is already done need not wait for the first tick.
    // This call may clear settingsConfirmation, so nothing after it may use the object.
    checkConfirmation();
}

// Runs on each tick and once directly from applySettings. It returns early while answers are
// missing and time is left; otherwise it reports and ends the wait.
void Setup::checkConfirmation()
{
    if (settingsConfirmation == nullptr)
        return;

    if (! settingsConfirmation->isDone())
    {
        // With a start at 10000 ms the deadline is 13000: a tick at 12990 returns here, the next
        // one at about 13040 goes on. The timeout is thus noticed up to about one tick late.
        if (juce::Time::getMillisecondCounterHiRes() < confirmationDeadline)
            return;

        // Closes the wait with some answers still missing, so that the outcomes can be reported
        // below.
        settingsConfirmation->finish();
    }

    confirmationWatch.stopTimer();

    for (const auto& outcome : settingsConfirmation->outcomes())
        session.reportSettingsFile (SettingsConfirmation::describe (outcome));

    // Cleared last, because the outcomes are read from this object. A new load is possible from
    // now on.
    settingsConfirmation = nullptr;
}
