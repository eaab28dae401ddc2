#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A port chooser that also tells when the user picks the port that is
    already selected: the framework's combo box reports only changes, but
    picking the open port again is how the user reopens it. */
class PortSelector : public juce::ComboBox
{
public:
    /** Called, on the message thread, after the user picked the selected
        item again from the pop-up. */
    std::function<void()> onSelectedItemPickedAgain;

    void showPopup() override;
};
