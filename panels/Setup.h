#pragma once

#include "session/SettingsFile.h"
#include "ui/VardelAlertWindows.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class InstrumentSession;
class SettingsConfirmation;

/** The SETUP panel: a launcher for the service functions, in three columns
    ("Software Status", "Firmware and Status", "Calibration"), each row a
    power button and its caption. */
class Setup : public juce::Component, public juce::Button::Listener
{
public:
    explicit Setup (InstrumentSession& session);
    ~Setup() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;

    /** Asks before a MIDI firmware update; the board status dialog's update
        button asks through here too. */
    void confirmMidiFirmwareUpdate();
    void confirmQuillonFirmwareUpdate();
    void confirmFactoryRestore();
    void showSoftwareVersion();

    /** Opens the keyboard setup dialog (not modal) and disables the
        "keySetup" launcher until it closes. */
    void openKeyboardSetup();

    /** Opens the key calibration dialog (modal), which begins the
        calibration with the session. "keyCalib" is disabled until it
        closes. */
    void openKeyCalibration();

    /** Ends an open key calibration through its close steps, so the
        instrument is back in its normal mode: the owner calls this when the
        tool closes, while everything the steps use still exists. */
    void endKeyCalibration();

    /** Opens the sustain pedal calibration dialog (modal); "sustCalib" is
        disabled until it closes. */
    void openSustainCalibration();

    juce::DocumentWindow* getKeyCalibrationWindow() const { return keyCalibrationWindow.getComponent(); }
    juce::DocumentWindow* getSustainCalibrationWindow() const { return sustainCalibrationWindow.getComponent(); }

    /** Set by the owner: the on-screen keyboard draws its keys again (the
        key calibration changed how they look). */
    std::function<void()> onKeyboardDisplayChanged;
    /** Opens the board status dialog and disables "GetBrdStat" until it
        closes. */
    void openBoardStatus();

    /** Opens the MIDI firmware update dialog (the "Yes" of its
        confirmation) and disables "midiFwUpdate" until it ends. */
    void openMidiFirmwareUpdate();

    /** The board status and firmware update dialogs while open, else null. */
    juce::DocumentWindow* getBoardStatusWindow() const { return boardStatusWindow.getComponent(); }
    juce::DocumentWindow* getFirmwareUpdateWindow() const { return firmwareUpdateWindow.getComponent(); }

    /** The keyboard setup dialog while it is open, else null. */
    juce::DocumentWindow* getKeyboardSetupWindow() const { return keyboardSetupWindow.getComponent(); }

    /** The confirmation or version window while one is open, else null. */
    juce::AlertWindow* getOpenAlertWindow() const { return openAlert.getComponent(); }

    juce::Button* findButton (const juce::String& name) const;

    /** The frame ends higher while the on-screen keyboard is shown. */
    void setKeyboardShown (bool shown);

    /** "Save Settings...": writes what the instrument reported to a file
        the user picks. */
    void saveSettings();
    /** "Load Settings...": checks a file the user picks and shows what
        would change (old -> new); "Apply" sends the changes and has the
        instrument confirm them, "Cancel" sends nothing. */
    void loadSettings();

    /** Pick the settings file to save to / to load, and hand it over (an
        empty File when the user picked none). Native choosers unless
        replaced (tests replace them). */
    std::function<void (std::function<void (const juce::File&)>)> chooseSaveFile = [this] (auto onChosen)
    { openFileChooser (true, std::move (onChosen)); };
    std::function<void (std::function<void (const juce::File&)>)> chooseLoadFile = [this] (auto onChosen)
    { openFileChooser (false, std::move (onChosen)); };

    /** Whether the instrument's answers to loaded settings are still awaited. */
    bool isConfirmingSettings() const { return settingsConfirmation != nullptr; }

    /** Opens the firmware updater web page; the default browser unless
        replaced (tests replace it). */
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    /** The firmware updater web page, fixed when the tool is built. */
    static juce::URL firmwareUpdaterPage();

private:
    InstrumentSession& session;
    bool keyboardShown = true;
    juce::VardelCustomButtons buttonLookAndFeel;
    juce::VardelCustomAlertWindow confirmationLookAndFeel;
    juce::VardelVersionAlertWindow versionLookAndFeel;
    juce::VardelMessageAlertWindow messageLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<SettingsConfirmation> settingsConfirmation;
    /** Waits for the instrument's answers after loaded settings were sent. */
    struct ConfirmationWatch : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } confirmationWatch;
    double confirmationDeadline = 0.0;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Component::SafePointer<juce::AlertWindow> openAlert;
    juce::Component::SafePointer<juce::DocumentWindow> keyboardSetupWindow;
    juce::Component::SafePointer<juce::DocumentWindow> keyCalibrationWindow;
    juce::Component::SafePointer<juce::DocumentWindow> sustainCalibrationWindow;

    /** Centres a dialog on the main window and shows it modal. */
    void showModalDialog (juce::DocumentWindow& window, int raiseBy);

    juce::Component::SafePointer<juce::DocumentWindow> boardStatusWindow;
    juce::Component::SafePointer<juce::DocumentWindow> firmwareUpdateWindow;

    /** Shows a dialog window centred on the panel's parent and disables its
        launcher, which the window enables again when it closes. */
    void showDialogWindow (juce::DocumentWindow* window, const juce::String& launcherName);

    /** What a dialog calls as it closes: the launcher that opened it is
        enabled again (while the panel exists). */
    std::function<void()> launcherEnabler (const juce::String& launcherName);

    juce::TextButton* addPowerButton (const juce::String& name, int x, int y);

    /** "Are You Absolutely Sure?" with "Yes" (Return) and "No" (Escape);
        onYes runs only on "Yes". */
    void showConfirmation (const juce::String& title, std::function<void()> onYes);
    void showModal (juce::AlertWindow* window, std::function<void (int)> onResult, int width = 350, int height = 180);
    /** A message in the tool's alert face: the title, then the message;
        buttons (text, result) with Return for result 1 and Escape for 0. */
    void showMessage (const juce::String& title, const juce::String& message,
                      std::initializer_list<std::pair<juce::String, int>> choices, std::function<void (int)> onResult);

    void openFileChooser (bool saving, std::function<void (const juce::File&)> onChosen);
    void applySettings (const juce::File& file, const std::vector<SettingValue>& changes);
    void checkConfirmation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Setup)
};
