#include "app/JuceBox.h"
#include "app/X11Atoms.h"

#include <iostream>

static juce::JUCEApplicationBase* createJuceBox()
{
    return new JuceBox();
}

int main (int argc, char* argv[])
{
    if (! createWindowManagerAtoms())
    {
        std::cerr << "No display available: set DISPLAY to an X display (over SSH: ssh -X), "
                     "or run the tool on a virtual one: xvfb-run -a "
                  << argv[0] << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &createJuceBox;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
