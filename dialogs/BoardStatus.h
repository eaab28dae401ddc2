#pragma once

#include "session/InstrumentSession.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The board status dialog's content: for each of the instrument's up to
    four key boards its key count and firmware version line, as the
    instrument last reported them, and the way into the MIDI firmware
    update. */
class BoardStatus : public juce::Component,
                    public juce::Button::Listener,
                    private juce::Timer,
                    private InstrumentSession::Listener
{
public:
    /** onUpdateAsked: the "Update FW" button, which asks before the MIDI
        firmware update. */
    BoardStatus (InstrumentSession& session, std::function<void()> onUpdateAsked);
    ~BoardStatus() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void buttonClicked (juce::Button*) override;

    /** Clears what the instrument reported about its boards and asks for it
        again: board sizes and firmware versions. */
    void getStatus();

    static constexpr int refreshIntervalMs = 250;

    juce::TextButton closeButton, updateButton, getButton;
    juce::OwnedArray<juce::Label> captions;
    juce::OwnedArray<juce::TextEditor> countFields, versionFields;

    /** Set by the window: closes it (and deletes this content). */
    std::function<void()> closeCallback;

private:
    InstrumentSession& session;
    std::function<void()> onUpdateAsked;
    juce::VardelCustomButtons buttonLookAndFeel;

    /** The fields show what the session's model holds now. */
    void refresh();
    void timerCallback() override;
    /** The instrument reported about its boards. */
    void instrumentInfoChanged() override;

    void addButton (juce::TextButton& button, const juce::String& name, juce::Rectangle<int> bounds,
                    juce::Colour offColour, juce::Colour onColour);
    void addCaption (const juce::String& text, int x, int y);
    juce::TextEditor* addField (juce::OwnedArray<juce::TextEditor>& fields, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoardStatus)
};

/** The window of the board status dialog, and of the MIDI firmware update
    dialog, which takes its place with a FirmwareUpdateStatus as content. No
    visible title bar: it is dragged by its background. However it is
    closed, onClosed runs (the SETUP panel enables the launcher that opened
    it again) and the window deletes itself. */
class BoardStatusWindow : public juce::DocumentWindow
{
public:
    /** The board status dialog. */
    BoardStatusWindow (InstrumentSession& session, std::function<void()> onUpdateAsked, std::function<void()> onClosed);

    /** The MIDI firmware update dialog. */
    static BoardStatusWindow* createFirmwareUpdate (InstrumentSession& session, std::function<void()> onClosed);

    void closeButtonPressed() override;

private:
    explicit BoardStatusWindow (std::function<void()> onClosed);

    std::function<void()> onClosed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoardStatusWindow)
};
