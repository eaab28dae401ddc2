#pragma once

#include "session/routing/SharedMidiState.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <optional>

/** The on-screen keyboard: shows, key by key, what the instrument reports.
    It never plays: the mouse is ignored; only the computer-key mapping starts
    notes, as the framework's keyboard does.

    A pressed key is coloured by its keyboard split zone with an opacity set
    by how hard it was struck, carries a bar for its last polyphonic
    pressure, and is drawn in the calibration colours while key calibration
    shows on the keyboard. The session's split settings, calibration
    switches and pressure table are read, never written; the owner sets the
    three pointers before the keyboard is shown.

    Threads: everything runs on the message thread, where the session feeds
    the keyboard state. The strike levels and the no-pending-updates flag
    are atomics all the same, so handleNoteOn and handleNoteOff stay safe
    from any thread. */
class VardelMidiKeyboardComponent : public juce::KeyboardComponentBase,
                                    public juce::MidiKeyboardState::Listener,
                                    private juce::Timer
{
public:
    explicit VardelMidiKeyboardComponent (juce::MidiKeyboardState& state);
    ~VardelMidiKeyboardComponent() override;

    /** Three bytes: splitNoteUpper, (unused), splitNoteLower. */
    const uint8_t* splitSettings = nullptr;
    const KeyCalibrationSwitches* calibrationFlags = nullptr;
    const PolyPressureTable* notePressures = nullptr;

    /** How hard the note was last struck, 0 when released. */
    int getStrikeLevel (int note) const;

    // The mouse plays nothing and highlights nothing.
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void colourChanged() override;

    void drawKeyboardBackground (juce::Graphics&, juce::Rectangle<float> area) override;
    void drawWhiteKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawBlackKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
    static bool isOutsideClip (const juce::Graphics&, juce::Rectangle<float> keyArea);

    virtual void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour noteFillColour);

    virtual bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&) { return true; }
    virtual bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) { return true; }
    virtual void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent&) {}
    virtual juce::String getWhiteNoteText (int midiNoteNumber);

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    /** Message thread: the key's look changed in a way the keyboard state
        does not show (its pressure); it is drawn again at the next repaint
        tick, with the keys that went down or up. */
    void keyLookChanged (int midiNoteNumber);

    /** The timer runs only while it has key changes to pick up. */
    bool isRepaintTimerRunning() const { return isTimerRunning(); }

    static constexpr int repaintIntervalMs = 50;

private:
    /** Starts the repaint timer on the message thread when a note changes
        on any thread; posts at most once per change after an idle tick. */
    struct RepaintWakeUp : juce::AsyncUpdater
    {
        explicit RepaintWakeUp (VardelMidiKeyboardComponent& k) : keyboard (k) {}
        void handleAsyncUpdate() override;
        VardelMidiKeyboardComponent& keyboard;
    };

    void timerCallback() override;
    void noteChanged();
    void repaintNote (int note);
    void resetAnyKeysInUse();
    bool isCalibrationShown() const;
    /** Purple in the rest phase, green in the down phase; none before. */
    std::optional<juce::Colour> calibrationPhaseColour() const;
    float strikeOpacity (int note) const;
    int pressureOf (int note) const;
    void drawPressureBar (int note, juce::Graphics&, juce::Rectangle<float> area, float marginProportion, int pressure);

    juce::MidiKeyboardState& state;
    int midiChannel = 1, midiInChannelMask = 0xffff;
    int keyMappingOctave = 6;
    float velocity = 1.0f;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    juce::BigInteger keysPressed, keysCurrentlyDrawnDown, keysToRedraw;
    std::atomic<int32_t> strikeLevels[128] {};
    std::atomic<bool> noPendingUpdates { true };
    RepaintWakeUp wakeUp { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelMidiKeyboardComponent)
};
