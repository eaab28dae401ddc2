#pragma once

#include "app/JuceMidiBackend.h"
#include "app/LaunchOptions.h"
#include "app/MainContentComponent.h"
#include "session/MidiTrace.h"
#include "sim/ReplayMidiBackend.h"
#include "sim/VirtualMidiBackend.h"

#include "ProjectVersion.h"

/** The application: one main window whose content is the MainContentComponent. */
class JuceBox : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "VardelQuillonMidiCS_Projucer"; }
    const juce::String getApplicationVersion() override { return ProjectVersion::text; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    /** The ports of --replay FILE; null (and the tool told to quit with
        status 2) when the file cannot be read. Malformed lines are reported
        on standard error with their line numbers and skipped. */
    static std::unique_ptr<ReplayMidiBackend> openReplay (const juce::String& path);

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, MidiPortBackend* ports, MidiTrace* trace);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MidiTrace midiTrace;
    std::unique_ptr<juce::AudioDeviceManager> systemDevices;
    std::unique_ptr<JuceMidiBackend> systemPorts;
    std::unique_ptr<VirtualMidiBackend> virtualPorts;
    std::unique_ptr<ReplayMidiBackend> replayPorts;
    std::unique_ptr<juce::KeyListener> plugToggle;
    std::unique_ptr<MainWindow> mainWindow;
};
