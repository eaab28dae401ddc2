#include "app/JuceBox.h"

START_JUCE_APPLICATION (JuceBox)
