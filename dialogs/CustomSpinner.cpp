#include "dialogs/CustomSpinner.h"

namespace
{
constexpr int spokeCount = 12;
constexpr int ticksPerSpoke = 5;
constexpr int ticksPerTurn = spokeCount * ticksPerSpoke;
const juce::Colour baseColour { 0xff808080 };
} // namespace

CustomSpinner::CustomSpinner()
{
    animateWhileShowing();
}

CustomSpinner::~CustomSpinner()
{
    stopTimer();
}

void CustomSpinner::animateWhileShowing()
{
    // Hidden, nothing is drawn: the animation only needs to run while the
    // spinner and all its parents are visible on a window.
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (tickIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void CustomSpinner::timerCallback()
{
    ++frameCounter;
    repaint();
}

void CustomSpinner::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto innerRadius = juce::jmin (w, h) * 0.25f;
    const auto outerRadius = innerRadius * 1.5f;
    const auto cx = w * 0.5f;
    const auto cy = h * 0.5f;

    for (int i = 0; i < spokeCount; ++i)
    {
        g.setColour (juce::Colour::fromHSV (baseColour.getHue(), baseColour.getSaturation(),
                                            1.0f - (float) i / (float) spokeCount, baseColour.getFloatAlpha()));

        // A fifth of a spoke spacing per tick. The picture repeats every full
        // turn, so the turn's phase alone keeps the angle precise however
        // long the spinner has run.
        const auto phase = (float) (frameCounter % ticksPerTurn) / (float) ticksPerSpoke;
        const auto angle = (phase + (float) i) * juce::MathConstants<float>::twoPi / (float) spokeCount;
        const auto c = std::cos (angle);
        const auto s = std::sin (angle);
        g.drawLine (cx + c * innerRadius, cy + s * innerRadius, cx + c * outerRadius, cy + s * outerRadius, 2.0f);
    }
}
