// The idle cost of an empty JUCE window, for comparison with the tool's:
// the framework runs a frame timer for every window on the desktop, which
// the tool cannot stop. Shows one empty DocumentWindow for a while and does
// nothing else; scripts/idle-cpu.sh measures it like the tool.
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

    juce::MessageManager::getInstance()->runDispatchLoopUntil (seconds * 1000);
    return 0;
}
