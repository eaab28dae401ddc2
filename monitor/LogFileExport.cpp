/*
 * Lets a log component save its text to a file or copy it to the clipboard, reading the text
 * through a callback at the moment it is needed. A menu choice goes through
 * performExportMenuAction to saveAs, whose dialog runs asynchronously; its callback hands the
 * chosen file to saveTo, and a failure there ends in showSaveFailure. fileChooser and openAlert
 * keep this to one dialog and one alert at a time.
 */
#include "monitor/LogFileExport.h"

LogFileExport::LogFileExport (juce::Component& logComponent, std::function<juce::String()> text,
                              const juce::String& fileName)
    : log (logComponent), textOfLog (std::move (text)), defaultFileName (fileName)
{
}

void LogFileExport::addExportMenuItems (juce::PopupMenu& menu, bool logIsEmpty)
{
    menu.addSeparator();
    menu.addItem (saveAsItemId, "Save As...");
    // An empty log disables this item alone; "Save As..." stays enabled and then writes an empty
    // file.
    menu.addItem (copyAllItemId, "Copy All", ! logIsEmpty);
}

bool LogFileExport::performExportMenuAction (int menuItemId)
{
    if (menuItemId == saveAsItemId)
        saveAs();
    else if (menuItemId == copyAllItemId)
        copyAll();
    else
        return false;

    return true;
}

void LogFileExport::saveAs()
{
    // While a dialog is open, a second request does nothing; assigning a new chooser below would
    // delete the one in use.
    if (fileChooser != nullptr)
        return;

    const auto proposed =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (defaultFileName);
    fileChooser =
        std::make_unique<juce::FileChooser> ("Save the log as a text file", proposed, "*.txt", useNativeFileDialog);

    // This object is part of the log component, so it lives as long as that.
    juce::Component::SafePointer<juce::Component> safeLog (&log);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::warnAboutOverwriting,
                              [this, safeLog] (const juce::FileChooser& chooser)
                              {
                                  if (safeLog == nullptr)
                                      return;

                                  // Taken while the chooser still exists. A cancelled dialog gives
                                  // an empty File, which the test below turns into no save.
                                  const auto file = chooser.getResult();
                                  // The chooser may not be deleted from inside its own callback.
                                  juce::MessageManager::callAsync (
                                      [this, safeLog]
                                      {
                                          if (safeLog != nullptr)
                                              fileChooser = nullptr;
                                      });

                                  if (file != juce::File())
                                      saveTo (file);
                              });
}

bool LogFileExport::saveTo (const juce::File& file)
{
    // Written beside the target and moved over it at the end, so a failed
    // save leaves an earlier file whole.
    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the temporary file is moved over the target,
        // since Windows can refuse to move an open file.
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
        {
            showSaveFailure (file, stream.getStatus().getErrorMessage());
            return false;
        }

        const auto text = textOfLog().toUTF8();
        // sizeInBytes counts the terminating null, so "abc" reports 4 bytes and 3 are written.
        stream.write (text.getAddress(), text.sizeInBytes() - 1);
        // Pushes buffered bytes out now, so that a late error such as a full disk shows in the
        // status checked next.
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

void LogFileExport::copyAll()
{
    juce::SystemClipboard::copyTextToClipboard (textOfLog());
}

void LogFileExport::showSaveFailure (const juce::File& file, const juce::String& reason)
{
    // Deleting the old alert also nulls the SafePointer, so repeated failures replace the alert
    // instead of stacking.
    if (openAlert != nullptr)
        delete openAlert.getComponent();

    auto message = "The log could not be written to\n" + file.getFullPathName();

    if (reason.isNotEmpty())
        message << "\n(" << reason << ")";

    auto* alert = new juce::AlertWindow ("Save Failed", message, juce::MessageBoxIconType::WarningIcon, &log);
    // Also what assistive technology reads out for the window.
    alert->setDescription (message);
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openAlert = alert;
    // The last argument makes the window delete itself when dismissed, after which openAlert reads
    // null.
    alert->enterModalState (true, nullptr, true);
}
