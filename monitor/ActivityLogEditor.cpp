/*
 * Joins a text editor to log export: the editor's own menu items come first, export items follow,
 * and a chosen item is offered to the export before the editor.
 */
#include "monitor/ActivityLogEditor.h"

ActivityLogEditor::ActivityLogEditor (const juce::String& fileName)
    : LogFileExport (
          *this, [this] { return getText(); }, fileName)
{
}

void ActivityLogEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClick)
{
    juce::TextEditor::addPopupMenuItems (menu, mouseClick);
    addExportMenuItems (menu, isEmpty());
}

void ActivityLogEditor::performPopupMenuAction (int menuItemId)
{
    if (! performExportMenuAction (menuItemId))
        juce::TextEditor::performPopupMenuAction (menuItemId);
}
