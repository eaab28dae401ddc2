#include "monitor/ActivityLogEditor.h"

ActivityLogEditor::ActivityLogEditor (const juce::String& fileName) : defaultFileName (fileName)
{
}

void ActivityLogEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClick)
{
    juce::TextEditor::addPopupMenuItems (menu, mouseClick);
    menu.addSeparator();
    menu.addItem (saveAsItemId, "Save As...");
    menu.addItem (copyAllItemId, "Copy All", ! isEmpty());
}

void ActivityLogEditor::performPopupMenuAction (int menuItemId)
{
    if (menuItemId == saveAsItemId)
        saveAs();
    else if (menuItemId == copyAllItemId)
        copyAll();
    else
        juce::TextEditor::performPopupMenuAction (menuItemId);
}

void ActivityLogEditor::saveAs()
{
    if (fileChooser != nullptr)
        return;

    const auto proposed =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (defaultFileName);
    fileChooser =
        std::make_unique<juce::FileChooser> ("Save the log as a text file", proposed, "*.txt", useNativeFileDialog);

    juce::Component::SafePointer<ActivityLogEditor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis == nullptr)
                                      return;

                                  const auto file = chooser.getResult();
                                  // The chooser may not be deleted from inside its own callback.
                                  juce::MessageManager::callAsync (
                                      [safeThis]
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->fileChooser = nullptr;
                                      });

                                  if (file != juce::File())
                                      safeThis->saveTo (file);
                              });
}

bool ActivityLogEditor::saveTo (const juce::File& file)
{
    // Written beside the target and moved over it at the end, so a failed
    // save leaves an earlier file whole.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
        {
            showSaveFailure (file, stream.getStatus().getErrorMessage());
            return false;
        }

        const auto text = getText().toUTF8();
        stream.write (text.getAddress(), text.sizeInBytes() - 1);
        stream.flush();

        if (stream.getStatus().failed())
        {
            showSaveFailure (file, stream.getStatus().getErrorMessage());
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        showSaveFailure (file, "it could not be replaced");
        return false;
    }

    return true;
}

void ActivityLogEditor::copyAll()
{
    juce::SystemClipboard::copyTextToClipboard (getText());
}

void ActivityLogEditor::showSaveFailure (const juce::File& file, const juce::String& reason)
{
    if (openAlert != nullptr)
        delete openAlert.getComponent();

    auto message = "The log could not be written to\n" + file.getFullPathName();

    if (reason.isNotEmpty())
        message << "\n(" << reason << ")";

    auto* alert = new juce::AlertWindow ("Save Failed", message, juce::MessageBoxIconType::WarningIcon, this);
    // Also what assistive technology reads out for the window.
    alert->setDescription (message);
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openAlert = alert;
    alert->enterModalState (true, nullptr, true);
}
