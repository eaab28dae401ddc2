#pragma once

#include "session/InstrumentSession.h"

/** What a test must reach inside the session for: the incoming ring (to
    watch it fill from a driver thread), and state a test puts in place
    directly instead of through a long conversation. */
class InstrumentSessionTestPeer
{
public:
    static IncomingQueue& incomingQueue (InstrumentSession& s) { return s.incomingQueue; }
    static KeyCalibrationData& keyCalibration (InstrumentSession& s) { return s.keyCalibration; }
    static juce::MidiKeyboardState& keyboardState (InstrumentSession& s) { return s.keyboardState; }
    static bool hasSystemExclusiveWaiting (const InstrumentSession& s) { return s.router.hasSystemExclusiveWaiting(); }
    static void forgetBoardVariant (InstrumentSession& s) { s.instrumentModel.forgetBoardVariant(); }
    /** As if the last port refresh had (not) found the instrument's port. */
    static void setInputFound (InstrumentSession& s, int found) { s.inputFound = (uint8_t) found; }
    static void setOutputFound (InstrumentSession& s, int found) { s.outputFound = (uint8_t) found; }
    static void sendUmpPacket (InstrumentSession& s, const UmpPacket& packet) { s.sendUmpPacket (packet); }
    static void returnToNormalPlay (InstrumentSession& s, uint8_t gain, std::optional<int> split)
    {
        s.returnToNormalPlay (gain, split);
    }
    static void sendRawMessage (InstrumentSession& s, const std::vector<uint8_t>& bytes)
    {
        s.sendRawMessage (bytes.data(), bytes.size());
    }
};
