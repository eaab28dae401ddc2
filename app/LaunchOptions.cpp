/*
 * Reads the start options from the command line and gives the simulated instrument its firmware
 * fault; a name that faultNamed() does not know leaves the instrument as it is.
 */
#include "app/LaunchOptions.h"

#include "sim/VirtualMidiBackend.h"

#include "app/CommandLine.h"

LaunchOptions LaunchOptions::parse (const juce::StringArray& arguments)
{
    return CommandLine::parse (arguments).options;
}

void LaunchOptions::applyVirtualFault (VirtualMidiBackend& ports) const
{
    if (const auto fault = VirtualFirmwareTarget::faultNamed (virtualFault.toStdString()))
        ports.changeInstrument ([plan = *fault] (VirtualInstrument& instrument)
                                { instrument.getFirmwareTarget().setFault (plan); });
}
