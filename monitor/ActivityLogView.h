#pragma once

#include "monitor/LogFileExport.h"
#include "monitor/LogText.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The monitor's read-only OUT log, which is never cleared automatically.

    A TextEditor keeps hundreds of bytes per line and lays out its whole
    text again on each insert; this view keeps the text in a LogText (a few
    bytes per line beyond the text) and the number of wrapped rows of each
    line, and lays out only the lines it draws or that change. It looks like
    the editor it stands in for: the editor's default font, word wrap, the
    editor's indents and its colour ids (TextEditor::backgroundColourId,
    textColourId, outlineColourId, highlightColourId,
    highlightedTextColourId), and a vertical scroll bar drawn by the look
    and feel. It follows the end of the text while it is scrolled to the
    end. Text can be selected with the mouse, Select All and Copy; the
    right-click menu is the read-only editor's plus "Save As..." and
    "Copy All". */
class ActivityLogView : public juce::Component, public LogFileExport, private juce::ScrollBar::Listener
{
public:
    /** defaultFileName: what the save dialog proposes, e.g.
        "midi-out-activity.txt". */
    explicit ActivityLogView (const juce::String& defaultFileName);
    ~ActivityLogView() override;

    /** Appends text as it is (progress dots continue the current line). */
    void appendText (const juce::String& text);

    /** Appends text and ends the line. */
    void appendLine (const juce::String& text);

    void clear();

    juce::String getText() const;
    bool isEmpty() const { return text.getText().empty(); }

    /** Selection in characters of getText(), as the editor counts them. */
    void setHighlightedRegion (juce::Range<int> characters);
    juce::Range<int> getHighlightedRegion() const;
    juce::String getHighlightedText() const;
    void selectAll();
    void copy();

    /** Scroll position: pixels of text above the view. */
    double getScrollPosition() const { return scrollPosition; }
    void scrollToEnd();
    bool isScrolledToEnd() const;

    /** Bytes the log keeps for its text and lines. */
    size_t getBytesReserved() const;

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* mouseClick);
    void performPopupMenuAction (int menuItemId);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    /** One line broken into rows as it is drawn. */
    struct LaidOutLine
    {
        juce::String characters;
        juce::Array<float> x;       // left edge of each character, then the right edge of the last
        std::vector<int> rowStarts; // first character of each row; the first is 0
    };

    LogText text;
    std::vector<uint32_t> rowEnds; // per line: wrapped rows of it and all lines before it
    juce::Font font { 14.0f };
    juce::ScrollBar scrollBar { true };
    double scrollPosition = 0;
    int wrapWidth = 1;
    size_t selectionStart = 0, selectionEnd = 0, selectionAnchor = 0; // byte offsets

    // Where the editor puts its text: its border, its indents, and the gap it
    // keeps at the right edge.
    static constexpr int borderLeft = 1, borderTop = 1, borderRight = 3, borderBottom = 1;
    static constexpr int leftIndent = 4, topIndent = 4, rightEdgeSpace = 2;

    juce::Rectangle<int> getViewArea() const;
    float getRowHeight() const { return font.getHeight(); }
    double getContentHeight() const;
    void append (const juce::String& utf8Text);
    void layOutLinesFrom (size_t firstLine);
    LaidOutLine layOut (size_t line) const;
    void updateScrollBar();
    void scrollTo (double position);
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    /** Byte offset of the character boundary nearest to a point. */
    size_t offsetAt (juce::Point<float> point) const;
    juce::Range<size_t> getSelection() const;
    size_t offsetOfCharacter (int characterIndex) const;
    int characterIndexOf (size_t offset) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLogView)
};
