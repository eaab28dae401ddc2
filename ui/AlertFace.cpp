/*
 * Builds alert windows that use the creating face as their look-and-feel, and paints them. The
 * window keeps only a pointer to the face, so the face must outlive the window or be detached from
 * it first. At each repaint drawAlertBox asks the subclass's faceText for its two runs and lays
 * them out afresh.
 */
#include "ui/AlertFace.h"

juce::AlertWindow* AlertFace::createAlertWindow (const juce::String& title, const juce::String& message,
                                                 const juce::String& button1, const juce::String& button2,
                                                 const juce::String& button3, juce::MessageBoxIconType iconType,
                                                 int numButtons, juce::Component*)
{
    auto* window = new juce::AlertWindow (title, message, iconType, nullptr);

    // The tests are cumulative: numButtons 2 adds button1 and button2 with results 1 and 2, and
    // button3 is ignored.
    if (numButtons > 0)
        window->addButton (button1, 1);
    if (numButtons > 1)
        window->addButton (button2, 2);
    if (numButtons > 2)
        window->addButton (button3, 3);

    window->setLookAndFeel (this);
    return window;
}

juce::Rectangle<float> AlertFace::textArea (int width, int height)
{
    // A 400 x 200 window gets a text area 398 wide and 118 high, from y 10 to y 128.
    constexpr int buttonHeight = 40; // the framework's alert button height
    return { 1.0f, 10.0f, (float) (width - 2), (float) (height - 2 - buttonHeight - buttonHeight) };
}

void AlertFace::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                              juce::TextLayout& textLayout)
{
    const int width = alert.getWidth();
    const int height = alert.getHeight();

    g.setColour (juce::Colour (frameColour));
    g.drawRect (0, 0, width, height, 4);

    // The fill starts one pixel in, so it covers the inner part of the frame just drawn and leaves
    // a one-pixel line; the clip keeps the text off that line.
    const juce::Rectangle<int> inside (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    g.reduceClipRegion (inside);
    g.setColour (juce::Colour (backgroundColour));
    g.fillRect (inside);

    // Overwrites the layout passed in; the wrapping width matches textArea's width.
    textLayout.createLayout (faceText (alert), (float) (width - 2));
    textLayout.draw (g, textArea (width, height));
}

juce::AttributedString AlertFace::twoRuns (const juce::String& first, const juce::String& second, float secondHeight)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (first, juce::Font (firstRunHeight), juce::Colour (firstRunColour));
    text.append (second, juce::Font (secondHeight), juce::Colour (secondRunColour));
    return text;
}
