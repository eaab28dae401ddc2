#include "app/LaunchOptions.h"

#include "app/CommandLine.h"

LaunchOptions LaunchOptions::parse (const juce::StringArray& arguments)
{
    return CommandLine::parse (arguments).options;
}
