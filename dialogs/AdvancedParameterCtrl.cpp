/*
 * Builds a dialog that edits either the velocity curve or the after-pressure settings, as fixed by
 * a mode at construction. User moves travel from a slider through the listener callback into the
 * session. In the other direction a timer copies the session model's values into the sliders
 * without notification, so the return path triggers no send. OK runs a callback from the owning
 * window, which deletes itself and the content with it.
 */
#include "dialogs/AdvancedParameterCtrl.h"

#include "dialogs/DialogWindowSupport.h"
#include "session/InstrumentSession.h"

AdvancedParameterCtrl::AdvancedParameterCtrl (InstrumentSession& s, int modeToShow) : mode (modeToShow), session (s)
{
    setVisible (true);
    // A first size that the window replaces: in after-pressure mode the buttons reach down to 280
    // + 35 = 315, past these 250 pixels.
    centreWithSize (400, 250);

    // Any mode other than afterPressureMode counts as the curve mode. The widgets of both modes
    // are created hidden, since their areas overlap, and one set is shown below.
    const bool curveMode = mode != afterPressureMode;

    addCaption (velocityCurveTitle, "Velocity Curve", { 125, 10, 200, 50 }, 22.0f);
    addSlider (velocityCurveSlider, { 20, 80, 350, 50 }, 0.0, 16.0);
    addCaption (afterPressureTitle, "After Pressure Parameters", { 75, 10, 250, 50 }, 22.0f);
    addCaption (resolutionLabel, "Resolution", { 20, 55, 250, 50 }, 18.0f);
    addSlider (resolutionSlider, { 20, 100, 350, 50 }, 2.0, 12.0);
    addCaption (blackKeyOffsetLabel, "Black Key Offset", { 20, 155, 250, 50 }, 18.0f);
    addSlider (blackKeyOffsetSlider, { 20, 200, 350, 50 }, -15.0, 15.0);

    for (juce::Component* widget :
         std::initializer_list<juce::Component*> { &velocityCurveTitle, &velocityCurveSlider })
        widget->setVisible (curveMode);

    for (juce::Component* widget : std::initializer_list<juce::Component*> {
             &afterPressureTitle, &resolutionLabel, &resolutionSlider, &blackKeyOffsetLabel, &blackKeyOffsetSlider })
        widget->setVisible (! curveMode);

    // Leaves 30 pixels under the lowest visible slider: 80 + 50 + 30 = 160, or 200 + 50 + 30 =
    // 280.
    const int buttonY = curveMode ? 160 : 280;
    // buttonClicked tells the buttons apart by these names, so both places must agree.
    okButton.setName ("okButton");
    okButton.setButtonText ("OK");
    okButton.setBounds (100, buttonY, 75, 35);
    defaultButton.setName ("defaultButton");
    defaultButton.setButtonText ("Default");
    defaultButton.setBounds (225, buttonY, 75, 35);

    for (auto* button : { &okButton, &defaultButton })
    {
        button->addListener (this);
        button->setLookAndFeel (&buttonLookAndFeel);
        addAndMakeVisible (button);
    }

    showReportedValues();
    startTimer (refreshIntervalMs);
}

AdvancedParameterCtrl::~AdvancedParameterCtrl()
{
    stopTimer();

    for (auto* button : { &okButton, &defaultButton })
        button->removeListener (this);

    for (auto* slider : { &velocityCurveSlider, &resolutionSlider, &blackKeyOffsetSlider })
        slider->removeListener (this);

    // The look-and-feel members are declared after the widgets and so are destroyed before them;
    // no child may still refer to one then.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void AdvancedParameterCtrl::addCaption (juce::Label& label, const juce::String& text, juce::Rectangle<int> bounds,
                                        float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight));
    label.setColour (juce::Label::textColourId, DarkScheme::text);
    label.setBounds (bounds);
    addChildComponent (label);
}

void AdvancedParameterCtrl::addSlider (juce::Slider& slider, juce::Rectangle<int> bounds, double minimum,
                                       double maximum)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Steps of 1 keep the values whole, so the int casts in sliderValueChanged drop nothing.
    slider.setRange (minimum, maximum, 1.0);
    slider.setBounds (bounds);
    slider.setLookAndFeel (&sliderLookAndFeel);
    slider.addListener (this);
    addChildComponent (slider);
}

void AdvancedParameterCtrl::showReportedValues()
{
    // What the instrument last reported: a value it has not reported back is
    // not shown as its own.
    const auto& model = session.model();
    // With a notification, each refresh would come back through sliderValueChanged as a change to
    // send. The fallback 0 is below this slider's range, so it then rests at 2.
    resolutionSlider.setValue (model.reportedOr (Setting::pressureResolution, 0), juce::dontSendNotification);
    velocityCurveSlider.setValue (model.reportedOr (Setting::velocityCurve, 0), juce::dontSendNotification);
    blackKeyOffsetSlider.setValue (model.reportedOr (Setting::blackKeyOffset, 0), juce::dontSendNotification);
}

//==============================================================================
bool AdvancedParameterCtrl::hitTest (int x, int y)
{
    // JUCE asks a parent's hitTest before it looks at the children, so a control missing from this
    // list would get no mouse clicks.
    return isOverControl (
        x, y, { &okButton, &defaultButton, &velocityCurveSlider, &resolutionSlider, &blackKeyOffsetSlider });
}

void AdvancedParameterCtrl::paint (juce::Graphics& g)
{
    paintDialogBackground (g, *this);
}

void AdvancedParameterCtrl::timerCallback()
{
    showReportedValues();
}

void AdvancedParameterCtrl::sliderValueChanged (juce::Slider* slider)
{
    const auto value = slider->getValue();

    if (slider == &velocityCurveSlider)
        session.changeSetting (Setting::velocityCurve, (int) value);
    else if (slider == &resolutionSlider)
        session.changeSetting (Setting::pressureResolution, (int) value);
    else if (slider == &blackKeyOffsetSlider)
        session.changeSetting (Setting::blackKeyOffset, (int) value);
}

void AdvancedParameterCtrl::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "okButton")
    {
        if (onClose != nullptr)
            onClose(); // deletes this
    }
    else if (name == "defaultButton")
    {
        // Sent even when a slider already shows the default.
        if (mode == afterPressureMode)
        {
            // Moved silently, so that the single restoreAdvancedDefaults call covers both
            // settings; the next timer tick shows the reported values again.
            resolutionSlider.setValue (defaultPressureResolution, juce::dontSendNotification);
            blackKeyOffsetSlider.setValue (defaultBlackKeyOffset, juce::dontSendNotification);
        }
        else
        {
            velocityCurveSlider.setValue (defaultVelocityCurve, juce::dontSendNotification);
        }

        session.restoreAdvancedDefaults (mode);
    }
}

//==============================================================================
AdvancedParameterCtrlWindow::AdvancedParameterCtrlWindow (InstrumentSession& session, int mode)
    : juce::DocumentWindow (mode == afterPressureMode ? "After Pressure Parameters" : "Velocity Curve",
                            juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true)
{
    auto* content = new AdvancedParameterCtrl (session, mode);
    content->onClose = [this] { closeButtonPressed(); };
    setContentOwned (content, true);
    hideDialogTitleBar (*this);

    // The final height leaves 25 pixels under the buttons: 315 + 25 = 340, or 195 + 25 = 220.
    if (mode == afterPressureMode)
        centreWithSize (400, 340);
    else
        centreWithSize (400, 220);
}

void AdvancedParameterCtrlWindow::closeButtonPressed()
{
    setVisible (false);
    // The window must therefore be created with new, and a pointer kept by the caller is dead
    // afterwards.
    delete this;
}

AdvancedParameterCtrl& AdvancedParameterCtrlWindow::getContent()
{
    // The cast holds because the constructor installs exactly this content type.
    return *static_cast<AdvancedParameterCtrl*> (getContentComponent());
}
