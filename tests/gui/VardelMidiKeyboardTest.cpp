#include "ui/VardelMidiKeyboardComponent.h"

#include "PixelProbe.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const juce::Colour brown { 0xff664736 };
const juce::Colour green { 0xff337f33 };
const juce::Colour white { 0xffffffff };
const juce::Colour black { 0xff000000 };
const juce::Colour lowerBar { 0xffde6a40 };
const juce::Colour upperBar { 0xff006400 };

/** fg with the given alpha byte painted over an opaque bg. */
juce::Colour over (juce::Colour bg, juce::Colour fg, int alpha)
{
    const auto a = (float) alpha / 255.0f;
    const auto mix = [a] (int b, int f)
    { return (juce::uint8) juce::roundToInt ((float) b + ((float) f - (float) b) * a); };
    return juce::Colour (mix (bg.getRed(), fg.getRed()), mix (bg.getGreen(), fg.getGreen()),
                         mix (bg.getBlue(), fg.getBlue()));
}

::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** The keyboard as the main window holds it, with its owner's data. */
struct KeyboardUnderTest
{
    juce::MidiKeyboardState state;
    uint8_t splitSettings[3] { 101, 0, 100 };
    KeyCalibrationSwitches switches;
    PolyPressureTable pressures;
    VardelMidiKeyboardComponent keyboard { state };

    KeyboardUnderTest()
    {
        keyboard.setAvailableRange (28, 100);
        keyboard.setLowestVisibleKey (28);
        keyboard.setKeyWidth (22.8f);
        keyboard.setSize (980, 99);
        keyboard.splitSettings = splitSettings;
        keyboard.calibrationFlags = &switches;
        keyboard.notePressures = &pressures;
    }

    void split (int upper, int lowEnd)
    {
        splitSettings[0] = (uint8_t) upper;
        splitSettings[2] = (uint8_t) lowEnd;
    }

    void calibration (bool active, bool aux, bool echo)
    {
        switches.keyCalibrationActive = active ? 1 : 0;
        switches.keyCalibrationAux = aux ? 1 : 0;
        switches.keyCalibrationNoteEcho = echo ? 1 : 0;
    }

    /** A note-on as the routing feeds it: velocity byte on channel 1. */
    void strike (int note, int velocity)
    {
        state.processNextMidiEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
    }

    juce::Image snapshot() { return keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f); }

    /** A point of the key's own colour: clear of the black keys, the shadow,
        the separators, the note names and the pressure bar's margins. */
    juce::Point<int> samplePoint (int note, float heightProportion) const
    {
        const auto key = keyboard.getRectangleForKey (note);
        return { juce::roundToInt (key.getCentreX()),
                 juce::roundToInt (key.getY() + key.getHeight() * heightProportion) };
    }

    juce::Colour pixel (const juce::Image& image, int note, float heightProportion) const
    {
        const auto p = samplePoint (note, heightProportion);
        return image.getPixelAt (p.x, p.y);
    }

    static bool isBlack (int note) { return juce::MidiMessage::isMidiNoteBlack (note); }

    /** Where a key shows its fill: low on a white key (below the black
        keys), in the middle of a black key. */
    juce::Colour fillOf (const juce::Image& image, int note) const
    {
        return pixel (image, note, isBlack (note) ? 0.4f : 0.8f);
    }
};

void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (PixelProbe::saveScreenshot (image, name)) << name;
}
} // namespace

TEST (VardelMidiKeyboard, StrikeLevelFollowsVelocityAndReleaseClearsIt)
{
    KeyboardUnderTest k;

    const std::pair<int, int> velocityAndLevel[] = { { 127, 127 }, { 1, 10 }, { 64, 68 }, { 100, 102 } };

    for (auto [velocity, level] : velocityAndLevel)
    {
        k.strike (60, velocity);
        EXPECT_EQ (k.keyboard.getStrikeLevel (60), level) << "velocity " << velocity;
    }

    k.state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (k.keyboard.getStrikeLevel (60), 0);
}

// A pressed key's colour by split zone and strike level, on white and black
// keys; the key background is white, so a faded colour shows over white.
TEST (VardelMidiKeyboard, PressedKeyColourByZoneAndStrikeLevel)
{
    struct Case
    {
        const char* what;
        int split, lowEnd, note, velocity;
        juce::Colour expected;
    };

    // Strike level s = trunc(v/127 * 117 + 10); alpha byte = round(255 s/127):
    // velocity 127 -> 255, 64 -> s 68 -> 137, 1 -> s 10 -> 20.
    const Case cases[] = {
        { "initial split 101: lower zone", 101, 100, 62, 127, brown },
        { "split below the keys: no split", 20, 20, 62, 127, brown },
        { "split below the keys, top key", 20, 20, 100, 127, brown },
        { "upper zone", 60, 50, 64, 127, green },
        { "split note itself is upper", 60, 50, 60, 127, green },
        { "lower zone", 60, 50, 47, 127, brown },
        { "last note of the lower zone", 60, 50, 50, 127, brown },
        { "between the zones: opaque white", 60, 50, 55, 1, white },
        { "faded by velocity 64", 101, 100, 62, 64, over (white, brown, 137) },
        { "faded by velocity 1", 101, 100, 62, 1, over (white, brown, 20) },
        { "upper zone faded", 60, 50, 64, 64, over (white, green, 137) },
        // Black keys: lower zone brown fades twice (over black, then the key's
        // opacity over white); the upper zone's green only once.
        { "black key, no split", 20, 20, 61, 127, brown },
        { "black key, upper zone", 60, 50, 61, 127, green },
        { "black key, lower zone", 60, 50, 46, 127, brown },
        { "black key, upper zone faded", 60, 50, 61, 64, over (white, green, 137) },
        { "black key, lower zone faded", 101, 100, 61, 64, over (white, over (black, brown, 137), 137) },
        { "black key between the zones", 60, 50, 54, 64, white },
    };

    for (const auto& c : cases)
    {
        KeyboardUnderTest k;
        k.split (c.split, c.lowEnd);
        const auto before = k.fillOf (k.snapshot(), c.note);
        k.strike (c.note, c.velocity);
        EXPECT_TRUE (closeTo (k.fillOf (k.snapshot(), c.note), c.expected)) << c.what;
        EXPECT_TRUE (closeTo (before, KeyboardUnderTest::isBlack (c.note) ? black : white)) << c.what << ", released";
    }
}

TEST (VardelMidiKeyboard, PressureBarHeightAndColour)
{
    struct Case
    {
        const char* what;
        int split, lowEnd, note, pressure;
        juce::Colour bar;
        float margin; // share of the key's height left free at the bottom
    };

    const Case cases[] = {
        { "white key, lower zone", 101, 100, 62, 127, lowerBar, 0.001f },
        { "white key, upper zone", 60, 50, 62, 127, upperBar, 0.001f },
        { "white key, no split", 10, 10, 64, 127, lowerBar, 0.001f },
        { "black key, lower zone", 101, 100, 61, 127, lowerBar, 0.01f },
        { "black key, upper zone", 60, 50, 61, 127, upperBar, 0.01f },
        { "pressure above 127 is held at 127", 101, 100, 62, 500, lowerBar, 0.001f },
    };

    for (const auto& c : cases)
    {
        KeyboardUnderTest k;
        k.split (c.split, c.lowEnd);
        k.strike (c.note, 127);
        k.pressures.values[c.note] = c.pressure;

        const auto image = k.snapshot();
        const auto key = k.keyboard.getRectangleForKey (c.note);
        const auto x = juce::roundToInt (key.getCentreX());
        int barRows = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            if (closeTo (image.getPixelAt (x, y), c.bar, 8))
                ++barRows;

        // Full pressure fills the key but for the margin at the bottom and
        // twice that at the top (partly covered edge rows may miss).
        const auto expectedRows = key.getHeight() * (1.0f - 2.0f * c.margin);
        EXPECT_LE (barRows, juce::roundToInt (expectedRows) + 1) << c.what;
        EXPECT_GE (barRows, juce::roundToInt (expectedRows) - 2) << c.what;
        EXPECT_TRUE (closeTo (k.pixel (image, c.note, 0.5f), c.bar)) << c.what;
    }

    // Half pressure: a bar over the lower half only; none at pressure 0.
    for (int note : { 62, 61 })
    {
        KeyboardUnderTest k;
        k.strike (note, 127);
        k.pressures.values[note] = 64;
        auto image = k.snapshot();
        EXPECT_TRUE (closeTo (k.pixel (image, note, 0.75f), lowerBar)) << note;
        EXPECT_TRUE (closeTo (k.pixel (image, note, 0.3f), brown)) << note;

        k.pressures.values[note] = 0;
        image = k.snapshot();
        EXPECT_TRUE (closeTo (k.pixel (image, note, KeyboardUnderTest::isBlack (note) ? 0.95f : 0.97f), brown))
            << note << ": no bar at pressure 0";
    }

    // Between the zones there is no bar colour: the bar stays in the fill.
    KeyboardUnderTest k;
    k.split (60, 50);
    k.strike (55, 127);
    k.pressures.values[55] = 127;
    EXPECT_TRUE (closeTo (k.pixel (k.snapshot(), 55, 0.8f), white));
}

TEST (VardelMidiKeyboard, CalibrationColoursForEachFlagCombination)
{
    // Black keys: the phase colours at opacity 0.5, brightened by 2.0
    // (255 - (255 - c) / 3 per channel), over the black key.
    const juce::Colour brightPurple { 0xd4, 0xaa, 0xd4 };
    const juce::Colour brightGreen { 0xaa, 0xd4, 0xaa };
    const juce::Colour purple { 0x80, 0x00, 0x80 };
    const juce::Colour darkGreen { 0x00, 0x80, 0x00 };

    struct Case
    {
        bool active, aux, echo;
        juce::Colour whiteKey, blackKey;
    };

    const Case cases[] = {
        { true, false, false, white, white },
        { true, true, false, over (white, purple, 0x80), over (black, brightPurple, 0x80) },
        { true, false, true, over (white, darkGreen, 0x80), over (black, brightGreen, 0x80) },
        { true, true, true, over (white, darkGreen, 0x80), over (black, brightGreen, 0x80) },
        // Display off: the zone colours (62 upper, 46 lower), whatever the
        // phase flags say.
        { false, true, false, green, brown },
        { false, false, true, green, brown },
    };

    for (const auto& c : cases)
    {
        KeyboardUnderTest k;
        k.split (60, 50); // zones must not matter while calibration shows
        k.calibration (c.active, c.aux, c.echo);
        k.strike (62, 0x7F);
        k.strike (46, 0x7F);
        k.strike (74, 0x7F);
        const auto image = k.snapshot();
        const auto flags = juce::String (c.active ? "active " : "") + (c.aux ? "aux " : "") + (c.echo ? "echo" : "");

        if (c.active)
            EXPECT_TRUE (closeTo (k.fillOf (image, 74), c.whiteKey)) << flags << ", upper zone key";

        EXPECT_TRUE (closeTo (k.fillOf (image, 62), c.whiteKey)) << flags;
        EXPECT_TRUE (closeTo (k.fillOf (image, 46), c.blackKey)) << flags;
        EXPECT_TRUE (closeTo (k.fillOf (image, 64), white)) << flags << ", a released key stays plain";
    }
}

TEST (VardelMidiKeyboard, ClicksAndDragsPlayNothingAndHighlightNothing)
{
    KeyboardUnderTest k;
    juce::Component window;
    window.setSize (980, 99);
    window.addAndMakeVisible (k.keyboard);
    window.addToDesktop (0);
    window.setVisible (true);
    pumpMessages (50);

    const auto before = k.snapshot();
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    const auto event = [&] (int note, bool dragged)
    {
        const auto p = k.samplePoint (note, 0.8f).toFloat();
        return juce::MouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &k.keyboard, &k.keyboard, juce::Time::getCurrentTime(), p,
                                 juce::Time::getCurrentTime(), 1, dragged);
    };

    k.keyboard.mouseEnter (event (62, false));
    k.keyboard.mouseMove (event (62, false));
    k.keyboard.mouseDown (event (62, false));
    k.keyboard.mouseDrag (event (64, true));
    k.keyboard.mouseDrag (event (61, true));
    k.keyboard.mouseUp (event (61, true));
    k.keyboard.mouseExit (event (61, false));
    pumpMessages (120);

    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (k.state.isNoteOnForChannels (0xffff, note)) << note;

    const auto after = k.snapshot();

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            ASSERT_EQ (before.getPixelAt (x, y), after.getPixelAt (x, y)) << x << ", " << y;

    window.removeFromDesktop();
}

TEST (VardelMidiKeyboard, ComputerKeysPlayFromTheMappingOctave)
{
    KeyboardUnderTest k;

    // "a" is C of octave 6 (note 72), ";" sixteen semitones up (note 88).
    EXPECT_TRUE (k.keyboard.keyPressed (juce::KeyPress ('a', 0, 0)));
    EXPECT_TRUE (k.keyboard.keyPressed (juce::KeyPress (';', 0, 0)));
    EXPECT_FALSE (k.keyboard.keyPressed (juce::KeyPress ('z', 0, 0)));
    EXPECT_FALSE (k.keyboard.keyPressed (juce::KeyPress (0, 0, 0)));
}

// The repaint timer sleeps while nothing changes and wakes when a note
// arrives, also from another thread, as from the MIDI input.
TEST (VardelMidiKeyboard, RepaintTimerRunsOnlyWhileNotesChange)
{
    KeyboardUnderTest k;
    pumpMessages (120);
    EXPECT_FALSE (k.keyboard.isRepaintTimerRunning());

    std::thread midiThread ([&]
                            { k.state.processNextMidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); });
    midiThread.join();

    ASSERT_TRUE (pumpUntil ([&] { return k.keyboard.isRepaintTimerRunning(); }, 1000));
    EXPECT_EQ (k.keyboard.getStrikeLevel (60), 102);

    // One tick draws the change, the next finds nothing and stops.
    ASSERT_TRUE (pumpUntil ([&] { return ! k.keyboard.isRepaintTimerRunning(); }, 1000));

    // A stream of notes keeps it running; silence stops it again.
    for (int i = 0; i < 6; ++i)
    {
        k.strike (40 + i, 90);
        pumpMessages (30);
        EXPECT_TRUE (k.keyboard.isRepaintTimerRunning()) << i;
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! k.keyboard.isRepaintTimerRunning(); }, 1000));
}

TEST (VardelMidiKeyboard, ScreenshotsOfZonesAndCalibration)
{
    KeyboardUnderTest k;

    // Split at C4 (72), lower zone up to G3 (67): keys in all three zones,
    // struck softly to hard, some with pressure.
    k.split (72, 67);
    int velocity = 20;

    for (int note : { 31, 36, 42, 47, 52, 58, 63, 66, 68, 70, 71, 72, 75, 80, 85, 90, 94, 99 })
    {
        k.strike (note, velocity);
        velocity = 20 + (velocity + 17) % 108;
    }

    k.pressures.values[36] = 100;
    k.pressures.values[42] = 60;
    k.pressures.values[75] = 127;
    k.pressures.values[80] = 40;
    k.pressures.values[99] = 90;
    saveScreenshot (k.snapshot(), "keyboard-zones");

    const std::tuple<const char*, bool, bool> phases[] = { { "keyboard-calibration-start", false, false },
                                                           { "keyboard-calibration-rests", true, false },
                                                           { "keyboard-calibration-down", true, true } };

    for (auto [name, aux, echo] : phases)
    {
        KeyboardUnderTest c;
        c.calibration (true, aux, echo);

        for (int note = 28; note <= 100; note += (note % 3 == 0 ? 1 : 2))
            c.strike (note, 0x7F);

        saveScreenshot (c.snapshot(), name);
    }
}

// End to end: keys the instrument plays light up on the main window's
// keyboard, by way of the MIDI input thread, the keyboard state and the
// repaint timer; pressure draws its bar.
TEST (VardelMidiKeyboard, InstrumentKeysShowInTheMainWindow)
{
    VirtualMidiBackend instrument;
    RunningTool tool (instrument);
    auto& content = tool.content();
    ASSERT_TRUE (pumpUntil (
        [&] { return content.getSession().isInstrumentPresent() && ! content.getSession().isRefreshPending(); }, 4000));
    pumpMessages (300);

    auto& keyboard = content.keyboardComponent;
    const auto pixelOf = [&] (int note, float heightProportion)
    {
        const auto key = keyboard.getRectangleForKey (note);
        const auto image = content.createComponentSnapshot (content.getLocalBounds());
        return image.getPixelAt (keyboard.getX() + juce::roundToInt (key.getCentreX()),
                                 keyboard.getY() + juce::roundToInt (key.getY() + key.getHeight() * heightProportion));
    };

    EXPECT_TRUE (closeTo (pixelOf (62, 0.8f), white));

    ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127)));
    ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage::aftertouchChange (1, 62, 64)));
    ASSERT_TRUE (pumpUntil ([&] { return keyboard.getStrikeLevel (62) == 127; }, 2000));
    pumpMessages (150);

    EXPECT_TRUE (closeTo (pixelOf (62, 0.3f), brown));
    EXPECT_TRUE (closeTo (pixelOf (62, 0.8f), lowerBar)) << "pressure 64 fills the lower half";
    EXPECT_EQ (content.getSession().getPolyPressure().values[62].load(), 64);

    saveScreenshot (content.createComponentSnapshot (content.getLocalBounds()), "main-window-keyboard");

    ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage::noteOff (1, 62)));
    ASSERT_TRUE (pumpUntil ([&] { return keyboard.getStrikeLevel (62) == 0; }, 2000));
    pumpMessages (150);
    EXPECT_TRUE (closeTo (pixelOf (62, 0.8f), white));
}

// A dense pressure burst arrives while the message thread is busy: the ring
// overwrites the note-off that came just before it, and the monitor says so,
// but the key comes up all the same.
TEST (VardelMidiKeyboard, ANoteOffLostInAFloodStillReleasesTheKey)
{
    VirtualMidiBackend instrument;
    RunningTool tool (instrument);
    auto& content = tool.content();
    auto& session = content.getSession();
    ASSERT_TRUE (pumpUntil ([&] { return session.isInstrumentPresent() && ! session.isRefreshPending(); }, 4000));
    ASSERT_TRUE (waitUntilQuiet (instrument, session));

    auto& keyboard = content.keyboardComponent;
    const auto pixelOf = [&] (int note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        const auto image = content.createComponentSnapshot (content.getLocalBounds());
        return image.getPixelAt (keyboard.getX() + juce::roundToInt (key.getCentreX()),
                                 keyboard.getY() + juce::roundToInt (key.getY() + key.getHeight() * 0.3f));
    };

    ASSERT_TRUE (instrument.instrumentPlays (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 127)));
    ASSERT_TRUE (pumpUntil ([&] { return keyboard.getStrikeLevel (62) == 127; }, 2000));
    pumpMessages (150);
    ASSERT_TRUE (closeTo (pixelOf (62), brown));

    // The instrument plays on its own thread while this one, the message
    // thread, takes nothing from the ring.
    const auto lostBefore = session.incomingCounts().notShown;
    auto played = std::make_shared<std::atomic<bool>> (false);
    ASSERT_TRUE (instrument.changeInstrument (
        [played] (VirtualInstrument& quillon)
        {
            quillon.releaseKey (62);

            for (int i = 0; i < 2 * IncomingQueue::defaultCapacity; ++i)
                quillon.applyPressure (70, i % 128);

            played->store (true);
        }));

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 4000.0;
    while (! played->load() && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ASSERT_TRUE (played->load());
    ASSERT_TRUE (pumpUntil ([&] { return ! session.hasTickWork(); }, 4000));
    pumpMessages (150);

    EXPECT_GT (session.incomingCounts().notShown, lostBefore + IncomingQueue::defaultCapacity / 2);
    EXPECT_FALSE (session.getKeyboardState().isNoteOnForChannels (0xFFFF, 62));
    EXPECT_EQ (keyboard.getStrikeLevel (62), 0);
    EXPECT_TRUE (closeTo (pixelOf (62), white)) << "the key is drawn up";
    saveScreenshot (content.createComponentSnapshot (content.getLocalBounds()), "main-window-key-up-after-flood");
}
