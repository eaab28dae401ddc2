#include "app/CommandLine.h"
#include "app/JuceBox.h"
#include "app/X11Atoms.h"

#include <iostream>

static juce::JUCEApplicationBase* createJuceBox()
{
    return new JuceBox();
}

int main (int argc, char* argv[])
{
    // --help, --version and a bad command line are answered before anything
    // of the window system starts, so they work without a display.
    if (const auto exitCode = CommandLine::handleWithoutWindows (argc, argv, std::cout, std::cerr))
        return *exitCode;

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
