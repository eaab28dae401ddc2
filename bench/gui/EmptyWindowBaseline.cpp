// The idle cost of an empty JUCE window, for comparison with the tool's: what
// the framework itself costs while nothing happens. Shows one empty
// DocumentWindow for a while and does nothing else; scripts/idle-cpu.sh
// measures it like the tool.
#include "app/X11Atoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (! createWindowManagerAtoms())
    {
        std::cerr << "No display available" << std::endl;
        return 1;
    }

    const int seconds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3600;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::DocumentWindow window ("Empty", juce::Colours::darkgrey, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (false);
    window.centreWithSize (1140, 423);
    window.setVisible (true);

    // The blocking dispatch loop, as the tool runs it: runDispatchLoopUntil
    // polls every millisecond and would measure itself.
    juce::Timer::callAfterDelay (seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
