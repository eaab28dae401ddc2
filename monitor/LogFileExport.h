#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What both activity logs offer besides showing their text: "Save As..."
    (the whole log into a text file the user picks) and "Copy All". A log
    component inherits it and hands it itself and a way to read its text. */
class LogFileExport
{
public:
    LogFileExport (juce::Component& log, std::function<juce::String()> textOfLog, const juce::String& defaultFileName);
    virtual ~LogFileExport() = default;

    enum MenuItemIds
    {
        saveAsItemId = 0x4c01,
        copyAllItemId = 0x4c02
    };

    /** Adds "Save As..." and "Copy All" after a separator. */
    void addExportMenuItems (juce::PopupMenu& menu, bool logIsEmpty);

    /** Runs menuItemId if it is one of ours; returns whether it was. */
    bool performExportMenuAction (int menuItemId);

    /** Opens the save dialog; the chosen file gets the log's text. */
    void saveAs();

    /** Writes the log's text, exactly, into file, replacing it. A failure
        is shown in an alert window; returns whether the file was written. */
    bool saveTo (const juce::File& file);

    /** Puts the whole log on the clipboard. */
    void copyAll();

    /** The save dialog while it is open, else null. */
    juce::FileChooser* getOpenFileChooser() const { return fileChooser.get(); }

    /** The alert about a failed save while it is open, else null. */
    juce::AlertWindow* getOpenAlertWindow() const { return openAlert.getComponent(); }

    /** Off: JUCE's own file dialog even where a desktop one exists. */
    bool useNativeFileDialog = true;

private:
    juce::Component& log;
    std::function<juce::String()> textOfLog;
    juce::String defaultFileName;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Component::SafePointer<juce::AlertWindow> openAlert;

    void showSaveFailure (const juce::File& file, const juce::String& reason);

    JUCE_DECLARE_NON_COPYABLE (LogFileExport)
};
