/*
 * Starts the windowed application on the MIDI ports its launch options select: a simulated
 * instrument layered over the system ports, a replayed trace, or a null pointer when neither is
 * asked for. The application object owns the backends and the trace, and the window receives plain
 * pointers to them. They must therefore exist before the window and outlive it, which fixes the
 * order in both initialise and shutdown.
 */
#include "app/JuceBox.h"
#include "app/PlugToggleKey.h"

#include <iostream>

JuceBox::MainWindow::MainWindow (const juce::String& name, MidiPortBackend* ports, MidiTrace* trace)
    : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (45);
    // The window takes ownership of the content and, because of the true, sizes itself to fit it;
    // the getWidth and getHeight calls below depend on that.
    setContentOwned (new MainContentComponent (ports, trace), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight() / 2);

    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* display = displays.getPrimaryDisplay())
        setBounds ((display->totalArea.getWidth() - getWidth()) / 2, display->totalArea.getY() + 100, getWidth(),
                   getHeight());

    setVisible (true);
}

// Quitting leads to shutdown, which destroys the window, so it must not delete itself here.
void JuceBox::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void JuceBox::initialise (const juce::String&)
{
    const auto options = LaunchOptions::parse (getCommandLineParameterArray());

    // A trace that cannot be opened does not stop the start: the window is then given a null
    // trace.
    if (options.midiTracePath.isNotEmpty() &&
        ! midiTrace.open (juce::File::getCurrentWorkingDirectory().getChildFile (options.midiTracePath)))
        std::cerr << "Cannot write the MIDI trace to " << options.midiTracePath << "; running without a trace."
                  << std::endl;

    MidiPortBackend* ports = nullptr;

    // The simulated instrument wins when both options are given; the replay path is then ignored.
    if (options.virtualInstrument)
    {
        systemDevices = std::make_unique<juce::AudioDeviceManager>();
        systemPorts = std::make_unique<JuceMidiBackend> (*systemDevices);
        virtualPorts = std::make_unique<VirtualMidiBackend> (systemPorts.get());
        ports = virtualPorts.get();

        options.applyVirtualFault (*virtualPorts);
    }
    else if (options.replayPath.isNotEmpty())
    {
        replayPorts = openReplay (options.replayPath);

        if (replayPorts == nullptr)
        {
            setApplicationReturnValue (2);
            quit();
            // quit only asks the message loop to end, so without this return a window would still
            // be created.
            return;
        }

        ports = replayPorts.get();
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName(), ports, midiTrace.isOpen() ? &midiTrace : nullptr);

    if (virtualPorts != nullptr)
    {
        plugToggle = std::make_unique<PlugToggleKey> (*virtualPorts);
        mainWindow->addKeyListener (plugToggle.get());
    }
}

std::unique_ptr<ReplayMidiBackend> JuceBox::openReplay (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    auto trace = ReplayTrace::load (file);

    if (! trace.has_value())
    {
        std::cerr << "Cannot read the MIDI trace to replay: " << path << std::endl;
        return nullptr;
    }

    for (const auto& problem : trace->problems)
        std::cerr << path << ":" << problem.lineNumber << ": malformed line skipped: " << problem.reason << std::endl;

    return std::make_unique<ReplayMidiBackend> (std::move (trace->events));
}

void JuceBox::shutdown()
{
    // A start that ended early has no window, and only the simulated instrument has a key
    // listener. The window does not own the listener, so it is removed while both exist.
    if (mainWindow != nullptr && plugToggle != nullptr)
        mainWindow->removeKeyListener (plugToggle.get());

    // Users go before what they use: the window first, then the key listener that refers to
    // virtualPorts, then virtualPorts before the systemPorts beneath it. The destructor of
    // systemPorts still calls the device manager, so systemDevices goes last.
    mainWindow = nullptr;
    plugToggle = nullptr;
    virtualPorts = nullptr;
    replayPorts = nullptr;
    systemPorts = nullptr;
    systemDevices = nullptr;
}
