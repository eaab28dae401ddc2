#include "app/JuceBox.h"
#include "app/X11Atoms.h"

static juce::JUCEApplicationBase* createJuceBox()
{
    return new JuceBox();
}

int main (int argc, char* argv[])
{
    createWindowManagerAtoms();
    juce::JUCEApplicationBase::createInstance = &createJuceBox;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
