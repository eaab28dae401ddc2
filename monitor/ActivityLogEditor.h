#pragma once

#include "monitor/LogFileExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The monitor's editable IN log. Its right-click menu keeps the editor's
    own items and adds "Save As..." and "Copy All". It records an undo
    action for each inserted line until it is cleared (it clears itself
    when it grows long). */
class ActivityLogEditor : public juce::TextEditor, public LogFileExport
{
public:
    /** defaultFileName: what the save dialog proposes, e.g.
        "midi-in-activity.txt". */
    explicit ActivityLogEditor (const juce::String& defaultFileName);

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClick) override;
    void performPopupMenuAction (int menuItemId) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLogEditor)
};
