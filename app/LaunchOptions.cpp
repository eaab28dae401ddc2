#include "app/LaunchOptions.h"

LaunchOptions LaunchOptions::parse (const juce::StringArray& arguments)
{
    LaunchOptions options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--virtual-instrument")
            options.virtualInstrument = true;
        else if (arguments[i] == "--midi-trace" && i + 1 < arguments.size())
            options.midiTracePath = arguments[++i];
    }

    return options;
}
