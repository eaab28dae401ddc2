/*
 * Builds the MIDI monitor panel: filter toggles at the left, an IN log and an OUT log beside them,
 * and a button that empties both logs. A toggle is tied to its MonitorFilters flag by its
 * component name, which filterFlagFor turns into a member pointer; buttonClicked passes that
 * pointer and the toggle's state to the writer given at construction. The code here reports filter
 * changes and does not filter messages itself. paint and resized both take their column edges from
 * columnsFor, so the dividing lines and the logs move together when the width changes.
 */
#include "monitor/Monitor.h"

#include "ui/DarkButtonColours.h"
#include "ui/DarkScheme.h"

namespace
{
struct FilterToggleLayout
{
    const char* text;
    const char* name;
    int x, y;
    bool startsOn;
};

// Each name must match a string in filterFlagFor exactly, case included; a toggle with an unknown
// name would show up but write no flag. The text is only the label on the button.
const FilterToggleLayout filterToggleLayouts[] = {
    { "Note On", "NtOn", 55, 85, true },      { "Pressure", "P_on", 165, 85, true },
    { "Note Off", "Noff", 55, 125, true },    { "Sysex", "Sysx", 165, 125, false },
    { "Controllers", "Cont", 55, 165, true }, { "Time", "Time", 165, 165, false },
    { "Sustains", "Sust", 55, 205, false },   { "Replies", "Rply", 165, 205, false }
};

/** Width of the toggle column and left edge of the OUT log: b and a. */
struct Columns
{
    int b, a;
};

// At width 1000, b is 350 and a is 650: the IN log's column runs from a - b = 300 to 650, the OUT
// log's from 650 to the right edge, and the first 300 pixels are left for the toggles.
Columns columnsFor (int width)
{
    const int b = (int) (width * 0.35);
    return { b, width - b };
}
} // namespace

// Calls the writer before returning, so whatever the writer refers to must already be usable when
// a Monitor is created.
Monitor::Monitor (FilterWriter writer) : writeFilter (std::move (writer))
{
    setOpaque (true); // paint fills the whole window
    setVisible (true);
    centreWithSize (1000, 300);

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("Display Messages", juce::dontSendNotification);
    titleLabel.setBounds (52, 32, 200, 30);
    titleLabel.setFont (juce::Font (16.0f));
    titleLabel.setColour (juce::Label::textColourId, DarkScheme::text);

    for (const auto& layout : filterToggleLayouts)
    {
        auto* toggle = filterToggles.add (new juce::TextButton());
        addAndMakeVisible (toggle);
        toggle->addListener (this);
        toggle->setBounds (layout.x, layout.y, 85, 25);
        setDarkButtonColours (*toggle, findColour (juce::TextButton::buttonColourId), DarkScheme::text,
                              DarkScheme::accent);
        toggle->setButtonText (layout.text);
        // Set before the toggle state, because the notification sent below reaches buttonClicked,
        // which finds the flag by this name.
        toggle->setName (layout.name);
        toggle->setClickingTogglesState (true);
        toggle->setLookAndFeel (&buttonLookAndFeel);
        // A toggle that starts on writes its flag at once.
        toggle->setToggleState (layout.startsOn, juce::sendNotification);
    }

    for (auto [caption, text, x] : { std::tuple<juce::Label*, const char*, int> { &inCaption, "MIDI IN Activity", 40 },
                                     { &outCaption, "MIDI OUT Activity", 385 } })
    {
        caption->setText (text, juce::dontSendNotification);
        caption->setBounds (x, 300, 200, 30);
        caption->setFont (juce::Font (16.0f));
        caption->setColour (juce::Label::textColourId, DarkScheme::text);
    }

    // An attached label follows its log: it joins the log's parent when the log is added below
    // and, with false, sits above it. That is why the captions are not added by hand, and the
    // bounds set in the loop are replaced by the log's position.
    inCaption.attachToComponent (&inLog, false);
    outCaption.attachToComponent (&outLog, false);

    for (auto* log : std::initializer_list<juce::Component*> { &inLog, &outLog })
    {
        addAndMakeVisible (*log);
        log->setColour (juce::TextEditor::backgroundColourId, DarkScheme::frame);
        log->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x1c000000));
        log->setColour (juce::TextEditor::shadowColourId, juce::Colour (0x16000000));
        log->setLookAndFeel (&editorLookAndFeel);
    }

    inLog.setMultiLine (true, true);
    inLog.setReturnKeyStartsNewLine (true);
    inLog.setScrollbarsShown (true);
    inLog.setCaretVisible (false);
    inLog.setPopupMenuEnabled (true);
    inLog.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    inLog.setReadOnly (false);
    // Read-only, multi-line and word-wrapped by its nature.
    outLog.setColour (juce::TextEditor::textColourId, juce::Colour (0xff8b0000));

    addAndMakeVisible (clearButton);
    clearButton.addListener (this);
    clearButton.setColour (juce::TextButton::buttonColourId, DarkScheme::darkFrame);
    clearButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    clearButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff008000));
    clearButton.setButtonText ("Clear");
    clearButton.setName ("ClrMidiMonitor");
    clearButton.setLookAndFeel (&buttonLookAndFeel);

    // Every flag gets its toggle's start value, also where the toggle starts
    // off and so sent no notification. The session writes its own start
    // values again afterwards.
    for (const auto& layout : filterToggleLayouts)
        if (auto flag = filterFlagFor (layout.name))
            write (flag, layout.startsOn);

    resized();
}

Monitor::~Monitor()
{
    for (auto* toggle : filterToggles)
        toggle->removeListener (this);

    clearButton.removeListener (this);

    // Detaches the children from buttonLookAndFeel and editorLookAndFeel, as JUCE requires that no
    // component still uses a LookAndFeel when it is destroyed.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

// Searches by component name, not by the label shown. The result stays owned by the Monitor and is
// null when no button has that name.
juce::TextButton* Monitor::findButton (const juce::String& name)
{
    if (clearButton.getName() == name)
        return &clearButton;

    for (auto* toggle : filterToggles)
        if (toggle->getName() == name)
            return toggle;

    return nullptr;
}

//==============================================================================
bool Monitor::hitTest (int x, int y)
{
    // JUCE asks a parent's hitTest before it looks at the children, so a clickable child left out
    // here would get no mouse clicks. Points on the background, the title or the captions count as
    // outside the component.
    auto containsPoint = [x, y] (const juce::Component& child) { return child.getBounds().contains (x, y); };

    for (auto* toggle : filterToggles)
        if (containsPoint (*toggle))
            return true;

    return containsPoint (clearButton) || containsPoint (inLog) || containsPoint (outLog);
}

void Monitor::paint (juce::Graphics& g)
{
    const auto [b, a] = columnsFor (getWidth());
    const int height = getHeight();

    // Has to cover the full area, since the component is declared opaque and JUCE draws nothing
    // behind it.
    g.fillAll (DarkScheme::background);
    g.setColour (DarkScheme::frame);
    g.drawLine ((float) (a - b), 61.0f, (float) (a - b), (float) (height - 40), 2.0f);
    // Ends higher than the other line to leave room for the Clear button: at height 300 it stops
    // at 235 and the button starts at 245.
    g.drawLine ((float) a, 62.0f, (float) a, (float) (height - 65), 2.0f);
}

void Monitor::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const auto [b, a] = columnsFor (width);

    // At 1000 by 300 the IN log gets x 340 and the OUT log x 690, both 270 wide and 195 high,
    // which keeps 40 pixels free on either side of each log.
    inLog.setBounds (a - b + 40, 60, b - 80, (int) (height * 0.65));
    outLog.setBounds (a + 40, 60, width - a - 80, (int) (height * 0.65));
    clearButton.setBounds (a - 21, height - 55, 42, 20); // under the boundary of the two logs
}

//==============================================================================
uint8_t MonitorFilters::*Monitor::filterFlagFor (const juce::String& name)
{
    if (name == "NtOn")
        return &MonitorFilters::showNoteOn;
    if (name == "Noff")
        return &MonitorFilters::showNoteOff;
    if (name == "Rply")
        return &MonitorFilters::showReplies;
    if (name == "P_on")
        return &MonitorFilters::showPressure;
    if (name == "Sysx")
        return &MonitorFilters::showSysex;
    if (name == "Time")
        return &MonitorFilters::showTime;
    if (name == "Sust")
        return &MonitorFilters::showSustain;
    if (name == "Cont")
        return &MonitorFilters::showControllers;

    // buttonClicked relies on null for names that are not filters, which is how the Clear button
    // gets past its first test.
    return nullptr;
}

// Expects a flag that is not null, which both callers check first. Without a writer the change is
// dropped.
void Monitor::write (uint8_t MonitorFilters::*flag, bool on)
{
    if (writeFilter != nullptr)
        writeFilter (flag, on);
}

void Monitor::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (auto flag = filterFlagFor (name))
    {
        // A toggling button changes its state before it notifies listeners, so this is the new
        // state.
        write (flag, button->getToggleState());
    }
    else if (name == "ClrMidiMonitor")
    {
        inLog.clear();
        outLog.clear();
    }
}
