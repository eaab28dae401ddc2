#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark face the tool's alert windows share: a frame, the scheme's
    background, and two runs of centred text above the button row, the
    second in the accent colour. The framework's own message text is not
    shown; each face says what its two runs are. */
class AlertFace : public juce::LookAndFeel_V4
{
public:
    /** An alert window with this face: buttons with results 1, 2 and 3 and
        no shortcut keys; the associated component is not used. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The two runs drawn for this window. */
    virtual juce::AttributedString faceText (const juce::AlertWindow&) const = 0;

    /** Where the text goes in a window of this size: above the button row. */
    static juce::Rectangle<float> textArea (int width, int height);

    static constexpr juce::uint32 frameColour = 0xff555555;
    static constexpr juce::uint32 backgroundColour = 0xff2e3333;
    static constexpr juce::uint32 firstRunColour = 0xffd3d3d3;
    static constexpr juce::uint32 secondRunColour = 0xffde6a40;
    static constexpr float firstRunHeight = 24.0f;

protected:
    /** Both runs centred: first in the text colour at height 24, second in
        the accent colour at secondHeight. */
    static juce::AttributedString twoRuns (const juce::String& first, const juce::String& second, float secondHeight);
};
