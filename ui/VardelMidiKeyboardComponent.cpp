/*
 * Turns note changes in the shared keyboard state into key repaints at a steady tick, and computer
 * key presses into notes. A note change stores a strike level and clears a flag; the first change
 * after an idle spell posts a wake-up that starts the timer on the message thread. A tick that
 * finds changes repaints the keys that differ from what was last drawn; a tick without changes
 * stops the timer. Painting reads the live state, strike levels, split settings, calibration flags
 * and pressures. Computer keys take the same path, since they only change the state.
 */
#include "ui/VardelMidiKeyboardComponent.h"

#include <optional>

namespace
{
using KeyboardColours = juce::MidiKeyboardComponent;

// The zone colours are opaque here; the strike's opacity is put on them at drawing time. The bar
// colours are used as they stand, so a bar keeps its full colour on a softly struck key.
const juce::Colour lowerZoneColour { 0xff664736 };
const juce::Colour upperZoneColour { 0xff337f33 };
const juce::Colour betweenZonesColour { 0xffffffff };
const juce::Colour lowerBarColour { 0xffde6a40 };
const juce::Colour upperBarColour { 0xff006400 };

/** The instrument's keys: a split note below its lowest key means no split. */
constexpr int lowestKey = 28;
// Full scale for strike levels and pressures alike: 127 gives an opaque fill and the tallest bar.
constexpr int maxLevel = 127;

/** Margins of the pressure bar, as a share of the key's height. */
constexpr float whiteBarMargin = 0.001f;
constexpr float blackBarMargin = 0.01f;
} // namespace

VardelMidiKeyboardComponent::VardelMidiKeyboardComponent (juce::MidiKeyboardState& stateToUse)
    : KeyboardComponentBase (horizontalKeyboard), state (stateToUse)
{
    state.addListener (this);

    // The computer keys of one octave and a bit, from C of the mapping octave.
    const juce::String mappedKeys ("awsedftgyhujkolp;");

    // A key's place in the string is its semitone above C: 'a' is 0, 'w' is 1, ';' is 16. Both
    // arrays grow together, so one index serves for the key and its note.
    for (int offset = 0; offset < mappedKeys.length(); ++offset)
    {
        keyPresses.add (juce::KeyPress (mappedKeys[offset], 0, 0));
        keyPressNotes.add (offset);
    }

    // Sets the opaque flag for the initial colours; later it follows colour changes.
    colourChanged();
    setWantsKeyboardFocus (true);
    // The repaint timer starts with the first note change (see noteChanged).
}

VardelMidiKeyboardComponent::~VardelMidiKeyboardComponent()
{
    // The listener goes first, so that no note change from the state can ask for the timer again.
    state.removeListener (this);
    stopTimer();
}

int VardelMidiKeyboardComponent::getStrikeLevel (int note) const
{
    return juce::isPositiveAndBelow (note, 128) ? strikeLevels[note].load (std::memory_order_relaxed) : 0;
}

//==============================================================================
void VardelMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto note = getNoteAndVelocityAtPosition (e.position).note;

    // A negative note means there is no key at this position, so the hooks get only real note
    // numbers. They do nothing here and are there for subclasses to override.
    if (note >= 0)
        mouseDownOnKey (note, e);
}

void VardelMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto note = getNoteAndVelocityAtPosition (e.position).note;

    if (note >= 0)
        mouseDraggedToKey (note, e);
}

void VardelMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    const auto note = getNoteAndVelocityAtPosition (e.position).note;

    if (note >= 0)
        mouseUpOnKey (note, e);
}

//==============================================================================
bool VardelMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Claims the mapped keys so that they travel no further; their notes are started and stopped
    // in keyStateChanged.
    return keyPresses.contains (key);
}

// Compares each mapped key with its bit in keysPressed and acts only on a difference, so a held
// key that repeats starts no second note. The result is true only if a note was started or
// stopped.
bool VardelMidiKeyboardComponent::keyStateChanged (bool)
{
    bool keyPressUsed = false;

    for (int i = keyPresses.size(); --i >= 0;)
    {
        // With mapping octave 6, 'a' gives 12 * 6 + 0 = 72 and ';' gives 72 + 16 = 88.
        const auto note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);

        if (keyPresses.getReference (i).isCurrentlyDown())
        {
            if (! keysPressed[note])
            {
                keysPressed.setBit (note);
                state.noteOn (midiChannel, note, velocity);
                keyPressUsed = true;
            }
        }
        else if (keysPressed[note])
        {
            keysPressed.clearBit (note);
            state.noteOff (midiChannel, note, 0.0f);
            keyPressUsed = true;
        }
    }

    return keyPressUsed;
}

void VardelMidiKeyboardComponent::focusLost (FocusChangeType)
{
    // Without the focus the release of a held key may not be seen here, and its note would stay
    // on.
    resetAnyKeysInUse();
}

void VardelMidiKeyboardComponent::resetAnyKeysInUse()
{
    for (int note = 128; --note >= 0;)
        if (keysPressed[note])
            state.noteOff (midiChannel, note, 0.0f);

    // Cleared last, because the loop above finds the held notes by these bits.
    keysPressed.clear();
}

void VardelMidiKeyboardComponent::colourChanged()
{
    // An opaque component must cover its whole area. The background is filled with the white note
    // colour, so the promise holds only while that colour is opaque.
    setOpaque (findColour (KeyboardColours::whiteNoteColourId).isOpaque());
    repaint();
}

//==============================================================================
void VardelMidiKeyboardComponent::handleNoteOn (juce::MidiKeyboardState*, int, int note, float noteVelocity)
{
    // Maps velocity 0..1 to 10..127, so that even the softest strike leaves a visible tint: 0.5
    // gives 68.5, stored as 68.
    if (juce::isPositiveAndBelow (note, 128))
        strikeLevels[note].store ((int32_t) (noteVelocity * 117.0f + 10.0f), std::memory_order_relaxed);

    noteChanged();
}

void VardelMidiKeyboardComponent::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    if (juce::isPositiveAndBelow (note, 128))
        strikeLevels[note].store (0, std::memory_order_relaxed);

    noteChanged();
}

void VardelMidiKeyboardComponent::keyLookChanged (int note)
{
    if (juce::isPositiveAndBelow (note, 128))
    {
        // Marked before noteChanged, so the tick it brings about finds the bit.
        keysToRedraw.setBit (note);
        noteChanged();
    }
}

void VardelMidiKeyboardComponent::noteChanged()
{
    // Only the change that ends an idle spell wakes the timer: while the
    // timer runs, the flag is set again at every tick that finds work.
    if (noPendingUpdates.exchange (false))
        wakeUp.triggerAsyncUpdate();
}

void VardelMidiKeyboardComponent::RepaintWakeUp::handleAsyncUpdate()
{
    // Starting a running timer would restart its interval, and a steady stream of notes could then
    // keep putting the tick off.
    if (! keyboard.isTimerRunning())
        keyboard.startTimer (repaintIntervalMs);
}

void VardelMidiKeyboardComponent::timerCallback()
{
    // The flag is taken before the keys are read: a note change arriving during the scan clears it
    // again and is picked up at the next tick. One arriving just before stopTimer posts a wake-up,
    // which runs after this callback and starts the timer again.
    if (noPendingUpdates.exchange (true))
    {
        // A whole tick without a change: sleep until the next note.
        stopTimer();
        return;
    }

    for (auto note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto isOn = state.isNoteOnForChannels (midiInChannelMask, note);

        // A note that went down and up again between two ticks matches its drawn state and costs
        // no repaint, unless it was marked.
        if (keysCurrentlyDrawnDown[note] != isOn || keysToRedraw[note])
        {
            keysCurrentlyDrawnDown.setBit (note, isOn);
            repaintNote (note);
        }
    }

    // This also drops marks of notes outside the shown range, which the loop does not visit.
    keysToRedraw.clear();
}

void VardelMidiKeyboardComponent::repaintNote (int note)
{
    if (getRangeStart() <= note && note <= getRangeEnd())
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

//==============================================================================
bool VardelMidiKeyboardComponent::isCalibrationShown() const
{
    return calibrationFlags != nullptr && calibrationFlags->keyCalibrationActive.load (std::memory_order_relaxed) != 0;
}

// Reads calibrationFlags without a null check, so call it only once isCalibrationShown() has
// returned true, as both note drawing methods do.
std::optional<juce::Colour> VardelMidiKeyboardComponent::calibrationPhaseColour() const
{
    // The down phase wins when both phase flags are set.
    if (calibrationFlags->keyCalibrationNoteEcho.load (std::memory_order_relaxed) != 0)
        return juce::Colours::green.withAlpha (0.5f);

    if (calibrationFlags->keyCalibrationAux.load (std::memory_order_relaxed) != 0)
        return juce::Colours::purple.withAlpha (0.5f);

    return std::nullopt;
}

float VardelMidiKeyboardComponent::strikeOpacity (int note) const
{
    // A stored level of 68 gives 68 / 127, about 0.54.
    return (float) juce::jmin (getStrikeLevel (note), maxLevel) / (float) maxLevel;
}

// Without a table, or for a note outside 0..127, the pressure is 0 and the bar has no height.
int VardelMidiKeyboardComponent::pressureOf (int note) const
{
    if (notePressures == nullptr || ! juce::isPositiveAndBelow (note, 128))
        return 0;

    return juce::jmin ((int) notePressures->values[note].load (std::memory_order_relaxed), maxLevel);
}

namespace
{
// Sorts notes into zones. With split 60 and lowEnd 55, notes up to 55 are lower, 56 to 59 between
// and 60 upwards upper. If lowEnd reaches the split or beyond, nothing is between and the upper
// zone wins. Without a split, all notes are lower.
struct Zones
{
    int split;  // first note of the upper zone
    int lowEnd; // last note of the lower zone

    bool isSplit() const { return split >= lowestKey; }
    bool isUpper (int note) const { return isSplit() && note >= split; }
    bool isBetween (int note) const { return isSplit() && note < split && note > lowEnd; }
    bool isLower (int note) const { return ! isUpper (note) && ! isBetween (note); }

    juce::Colour colour (int note) const
    {
        if (isUpper (note))
            return upperZoneColour;

        return isBetween (note) ? betweenZonesColour : lowerZoneColour;
    }

    /** The bar's colour; none between the zones, where the fill stays. */
    std::optional<juce::Colour> barColour (int note) const
    {
        if (! isSplit())
            return lowerBarColour;
        if (note >= split)
            return upperBarColour;
        if (note <= lowEnd)
            return lowerBarColour;
        return std::nullopt;
    }
};

Zones zonesOf (const uint8_t* splitSettings)
{
    // 27 is below lowestKey, so isSplit() is false and the whole keyboard takes the lower zone's
    // colours.
    if (splitSettings == nullptr)
        return { lowestKey - 1, lowestKey - 1 };

    return { splitSettings[0], splitSettings[2] };
}
} // namespace

// Draws the bar from the bottom up. On a white key 100 high, pressure 64 gives 100 * 64 / 127,
// about 50.4; pressure 127 is cut to 99.8 to keep a margin of 0.1 at both ends.
void VardelMidiKeyboardComponent::drawPressureBar (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                   float marginProportion, int pressure)
{
    const auto h = area.getHeight();
    const auto margin = h * marginProportion;
    const auto barHeight = juce::jmax (0.0f, juce::jmin (h - 2.0f * margin, h * (float) pressure / (float) maxLevel));

    // Between the zones no colour is set and the bar takes the one already in the Graphics, so
    // callers must set the key's fill colour just before.
    if (auto colour = zonesOf (splitSettings).barColour (note))
        g.setColour (*colour);

    g.fillRect (area.getX(), area.getBottom() - margin - barHeight, area.getWidth(), barHeight);
}

//==============================================================================
void VardelMidiKeyboardComponent::drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.fillAll (findColour (KeyboardColours::whiteNoteColourId));

    // The shadow and the bottom line end at the last key's right edge, even where the component is
    // wider.
    const auto keyboardWidth = getRectangleForKey (getRangeEnd()).getRight();
    const auto shadowColour = findColour (KeyboardColours::shadowColourId);

    if (! shadowColour.isTransparent())
    {
        g.setGradientFill ({ shadowColour, {}, shadowColour.withAlpha (0.0f), { 0.0f, 5.0f }, false });
        g.fillRect (0.0f, 0.0f, keyboardWidth, 5.0f);
    }

    const auto lineColour = findColour (KeyboardColours::keySeparatorLineColourId);

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);
        g.fillRect (0.0f, area.getHeight() - 1.0f, keyboardWidth, 1.0f);
    }
}

bool VardelMidiKeyboardComponent::isOutsideClip (const juce::Graphics& g, juce::Rectangle<float> keyArea)
{
    // A key draws at most a pixel beyond its area (the last key's edge).
    return ! g.clipRegionIntersects (keyArea.expanded (1.0f).getSmallestIntegerContainer());
}

void VardelMidiKeyboardComponent::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    // A key repaint paints only its own part of the keyboard; the other 72
    // keys would be drawn, glyphs and all, only to be clipped away.
    if (isOutsideClip (g, area))
        return;

    // Uses the live state rather than keysCurrentlyDrawnDown, so a paint that has nothing to do
    // with the timer also shows the key as it is now.
    drawWhiteNote (note, g, area, state.isNoteOnForChannels (midiInChannelMask, note), false,
                   findColour (KeyboardColours::keySeparatorLineColourId),
                   findColour (KeyboardColours::textLabelColourId));
}

void VardelMidiKeyboardComponent::drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    if (isOutsideClip (g, area))
        return;

    drawBlackNote (note, g, area, state.isNoteOnForChannels (midiInChannelMask, note), false,
                   findColour (KeyboardColours::blackNoteColourId));
}

// The order matters: the fill and the bar come first, so that they do not cover the label and the
// separator. A released key gets no fill, and the background shows through.
void VardelMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                 bool, juce::Colour lineColour, juce::Colour textColour)
{
    if (isDown)
    {
        const auto zones = zonesOf (splitSettings);
        // Calibration takes precedence over the zones, and its colours ignore the strike. Between
        // the zones the white stays opaque; the other zones fade with the strike.
        juce::Colour fill;

        if (isCalibrationShown())
            fill = calibrationPhaseColour().value_or (juce::Colours::white);
        else if (zones.isBetween (note))
            fill = betweenZonesColour;
        else
            fill = zones.colour (note).withAlpha (strikeOpacity (note));

        g.setColour (fill);
        g.fillRect (area);
        drawPressureBar (note, g, area, whiteBarMargin, pressureOf (note));
    }

    const auto text = getWhiteNoteText (note);

    if (text.isNotEmpty())
    {
        g.setColour (textColour);
        // The label shrinks with narrow keys: a key 10 wide gets a font height of 9, and from
        // about 13.4 on it stays at 12.
        g.setFont (juce::Font (juce::jmin (12.0f, getKeyWidth() * 0.9f)).withHorizontalScale (0.8f));
        g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom,
                    false);
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);
        g.fillRect (area.withWidth (1.0f));

        // Each key draws only its left edge, so the last one adds a line just right of its area:
        // for a key from x 0 to 20 it covers 20 to 21.
        if (note == getRangeEnd())
            g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f));
    }
}

void VardelMidiKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                 bool, juce::Colour noteFillColour)
{
    if (isDown)
    {
        juce::Colour fill;

        if (isCalibrationShown())
        {
            // The phase colours are half transparent, and brighter() keeps their alpha, so the
            // key's own colour still shows through. Without a phase the key turns white.
            const auto phase = calibrationPhaseColour();
            fill = noteFillColour.overlaidWith (phase ? phase->brighter (2.0f) : juce::Colours::white);
        }
        else
        {
            // Only the lower zone's brown fades with the strike; the whole
            // key then takes the strike's opacity.
            const auto opacity = strikeOpacity (note);
            // An opaque zone colour hides the key colour completely. In the lower zone at opacity
            // 0.54, about half of the key colour stays in the mix before the whole is faded.
            const auto zones = zonesOf (splitSettings);
            const auto zone = zones.colour (note);
            fill = noteFillColour.overlaidWith (zones.isLower (note) ? zone.withAlpha (opacity) : zone)
                       .withAlpha (opacity);
        }

        // The fill can be translucent; the white beneath makes a soft strike look pale instead of
        // letting what was painted before show through.
        g.setColour (juce::Colours::white);
        g.fillRect (area);
        g.setColour (fill);
        g.fillRect (area);
        drawPressureBar (note, g, area, blackBarMargin, juce::jmax (0, pressureOf (note)));
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.fillRect (area);
    }

    g.setColour (noteFillColour);
    g.drawRect (area);
}

juce::String VardelMidiKeyboardComponent::getWhiteNoteText (int note)
{
    // Only the Cs are labelled, with octaves counted from the middle C setting: if note 60 is C3,
    // note 72 reads C4.
    if (note % 12 == 0)
        return juce::MidiMessage::getMidiNoteName (note, true, true, getOctaveForMiddleC());

    return {};
}
