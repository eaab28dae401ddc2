#include "ToolFixture.h"

#include <gtest/gtest.h>

namespace
{
struct CountingComponent : juce::Component
{
    int paints = 0;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }
};
} // namespace

// The window's frame timer sleeps while a window has nothing to paint (the
// tool idles without waking); a repaint or a vblank listener after such a
// spell must wake it and be served.
TEST (IdleWindow, ARepaintOrAVBlankListenerAfterAnIdleSpellIsServed)
{
    CountingComponent component;
    component.setSize (200, 100);
    component.addToDesktop (0);
    component.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return component.paints > 0; }));

    // With nothing to paint, the frame timer sleeps until the kept image is
    // due for release (three seconds after the last paint), then for good:
    // a repaint in either sleep is painted at once.
    for (const int idleMs : { 500, 3600 })
    {
        pumpMessages (idleMs);
        const int paintsBefore = component.paints;
        component.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return component.paints > paintsBefore; }, 1000))
            << "the repaint after " << idleMs << " ms idle was never painted";
    }

    pumpMessages (3600);
    int frames = 0;
    juce::VBlankAttachment attachment (&component, [&] { ++frames; });
    EXPECT_TRUE (pumpUntil ([&] { return frames >= 3; }, 1000)) << "frames seen: " << frames;

    component.removeFromDesktop();
}
