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

// The window's frame timer sleeps once a window has been idle for a while
// (the tool idles without waking); a repaint or a vblank listener after such
// a spell must wake it and be served.
TEST (IdleWindow, ARepaintOrAVBlankListenerAfterAnIdleSpellIsServed)
{
    CountingComponent component;
    component.setSize (200, 100);
    component.addToDesktop (0);
    component.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return component.paints > 0; }));

    // The window keeps its image for three seconds after the last paint and
    // only then goes idle.
    pumpMessages (3600);
    const int paintsBefore = component.paints;
    component.repaint();
    EXPECT_TRUE (pumpUntil ([&] { return component.paints > paintsBefore; }, 1000)) << "the repaint was never painted";

    pumpMessages (3600);
    int frames = 0;
    juce::VBlankAttachment attachment (&component, [&] { ++frames; });
    EXPECT_TRUE (pumpUntil ([&] { return frames >= 3; }, 1000)) << "frames seen: " << frames;

    component.removeFromDesktop();
}
