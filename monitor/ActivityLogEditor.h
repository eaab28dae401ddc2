#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the monitor's activity logs. Its right-click menu keeps the
    editor's own items and adds "Save As..." (the whole log into a text file
    the user picks) and "Copy All".

    Undo: a read-only TextEditor records no undo actions (it hands a null
    UndoManager to its inserts), so the never-cleared OUT log keeps only its
    text. An editable log records each inserted line until it is cleared. */
class ActivityLogEditor : public juce::TextEditor
{
public:
    /** defaultFileName: what the save dialog proposes, e.g.
        "midi-out-activity.txt". */
    explicit ActivityLogEditor (const juce::String& defaultFileName);

    enum MenuItemIds
    {
        saveAsItemId = 0x4c01,
        copyAllItemId = 0x4c02
    };

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClick) override;
    void performPopupMenuAction (int menuItemId) override;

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
    juce::String defaultFileName;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Component::SafePointer<juce::AlertWindow> openAlert;

    void showSaveFailure (const juce::File& file, const juce::String& reason);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLogEditor)
};
