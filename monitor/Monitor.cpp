#include "monitor/Monitor.h"

#include "app/MainContentComponent.h"

Monitor::Monitor (MainContentComponent* o) : owner (o)
{
    setVisible (true);
    centreWithSize (1000, 300);

    titleLabel.setText ("Display Messages", juce::dontSendNotification);
    titleLabel.setBounds (52, 32, 200, 30);
    titleLabel.setFont (juce::Font (16.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    addAndMakeVisible (titleLabel);

    for (auto [caption, text, x] : { std::tuple<juce::Label*, const char*, int> { &inCaption, "MIDI IN Activity", 40 },
                                     { &outCaption, "MIDI OUT Activity", 385 } })
    {
        caption->setText (text, juce::dontSendNotification);
        caption->setBounds (x, 300, 200, 30);
        caption->setFont (juce::Font (16.0f));
        caption->setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
    }

    inCaption.attachToComponent (&inLog, false);
    outCaption.attachToComponent (&outLog, false);

    for (auto* log : { &inLog, &outLog })
    {
        addAndMakeVisible (*log);
        log->setMultiLine (true, true);
        log->setReturnKeyStartsNewLine (true);
        log->setScrollbarsShown (true);
        log->setCaretVisible (false);
        log->setPopupMenuEnabled (true);
        log->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff808080));
        log->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x1c000000));
        log->setColour (juce::TextEditor::shadowColourId, juce::Colour (0x16000000));
    }

    inLog.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    inLog.setReadOnly (false);
    outLog.setColour (juce::TextEditor::textColourId, juce::Colour (0xff8b0000));
    outLog.setReadOnly (true);

    resized();
}

Monitor::~Monitor() = default;

bool Monitor::hitTest (int x, int y)
{
    for (auto* child : { static_cast<juce::Component*> (&inLog), static_cast<juce::Component*> (&outLog) })
        if (child->getBounds().contains (x, y))
            return true;

    return false;
}

void Monitor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2e3333));
}

void Monitor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int b = (int) (w * 0.35);
    const int a = w - b;
    inLog.setBounds (a - b + 40, 60, b - 80, (int) (h * 0.65));
    outLog.setBounds (a + 40, 60, w - a - 80, (int) (h * 0.65));
}

void Monitor::buttonClicked (juce::Button*) {}
