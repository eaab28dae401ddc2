#pragma once

#include <juce_core/juce_core.h>

class VirtualMidiBackend;

/** What the tool was started with. Without options it behaves as shipped:
    JUCE's MIDI devices, no trace. */
struct LaunchOptions
{
    /** --virtual-instrument: a simulated instrument on ports of its own,
        listed before the system's. */
    bool virtualInstrument = false;
    /** --midi-trace FILE: one line per MIDI message sent or received. */
    juce::String midiTracePath;
    /** --replay FILE: ports that play back the IN lines of a MIDI trace. */
    juce::String replayPath;
    /** --virtual-fault NAME: the firmware fault the simulated instrument
        shows in the next update (a name VirtualFirmwareTarget::faultNamed
        knows). */
    juce::String virtualFault;

    static LaunchOptions parse (const juce::StringArray& arguments);

    /** Gives the simulated instrument the fault of --virtual-fault, if any
        (the command line checked the name). */
    void applyVirtualFault (VirtualMidiBackend& ports) const;
};
