#pragma once

#include "session/InstrumentSession.h"
#include "ui/VardelCustomButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Setup;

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
    BoardStatus (InstrumentSession& session, Setup& setupPanel);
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
    Setup& setupPanel;
    juce::VardelCustomButtons buttonLookAndFeel;

    /** The fields show what the session holds now. */
    void refresh();
    void timerCallback() override;
    /** A reply may have changed what the fields show. */
    void legacyReplyHandled() override;

    void addButton (juce::TextButton& button, const juce::String& name, juce::Rectangle<int> bounds,
                    juce::Colour offColour, juce::Colour onColour);
    void addCaption (const juce::String& text, int x, int y);
    juce::TextEditor* addField (juce::OwnedArray<juce::TextEditor>& fields, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoardStatus)
};

/** The window of the board status dialog, and of the MIDI firmware update
    dialog, which takes its place with a FirmwareUpdateStatus as content. No
    visible title bar: it is dragged by its background. However it is
    closed, the SETUP panel's launcher that opened it is enabled again and
    the window deletes itself. */
class BoardStatusWindow : public juce::DocumentWindow
{
public:
    /** The board status dialog, opened from "GetBrdStat". */
    BoardStatusWindow (InstrumentSession& session, Setup& setupPanel);

    /** The MIDI firmware update dialog, opened from "midiFwUpdate". */
    static BoardStatusWindow* createFirmwareUpdate (InstrumentSession& session, Setup& setupPanel);

    void closeButtonPressed() override;

    /** The name of the SETUP panel button that opened this window. */
    const juce::String launcherName;

private:
    BoardStatusWindow (Setup& setupPanel, const juce::String& launcher);

    Setup& setupPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoardStatusWindow)
};
