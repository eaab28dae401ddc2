#include "app/X11Atoms.h"
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Every window test needs the message manager and a display; the test
// command runs this binary under Xvfb.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
