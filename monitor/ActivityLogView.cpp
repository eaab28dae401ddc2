/*
 * Shows a growing, read-only text as wrapped rows with scrolling, selection and copying, keeping
 * no layout between calls except a running row count per line. Entry n of rowEnds is the number of
 * rows up to and including line n; painting and hit-testing search it for the line at a given
 * height and lay that line out afresh. Selection ends are byte offsets into the UTF-8 text while
 * layouts index characters, so two helpers convert between them. After a change of rows, rowEnds
 * must be brought up to date before the scroll bar and the scroll position, which are both
 * computed from it.
 */
#include "monitor/ActivityLogView.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Characters (code points) in utf8. */
int countCharacters (std::string_view utf8)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For "é", stored as C3
    // A9, only C3 counts, giving one character.
    return (int) std::count_if (utf8.begin(), utf8.end(), [] (char c) { return ((uint8_t) c & 0xc0) != 0x80; });
}

/** Bytes taken by the first characterCount characters of utf8. */
size_t bytesOfCharacters (std::string_view utf8, int characterCount)
{
    size_t offset = 0;

    // Only lead bytes lower the count, and the loop stops on the lead byte after the last wanted
    // character, so a character is never split. For "aéb" and 2 it passes a, C3 and A9 and stops
    // at b, giving 3. A count past the end gives the whole size.
    for (; offset < utf8.size(); ++offset)
        if (((uint8_t) utf8[offset] & 0xc0) != 0x80 && characterCount-- == 0)
            break;

    return offset;
}
} // namespace

// The export gets a function instead of a string, so it reads the log as it stands when the
// function is called.
ActivityLogView::ActivityLogView (const juce::String& fileName)
    : LogFileExport (
          *this, [this] { return getText(); }, fileName)
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    scrollBar.setAutoHide (true);
    scrollBar.addListener (this);
    scrollBar.setMouseCursor (juce::MouseCursor::NormalCursor);
    addAndMakeVisible (scrollBar); // shown only while the text is taller than the view
    rowEnds.push_back (1);         // the empty first line
}

ActivityLogView::~ActivityLogView()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void ActivityLogView::appendText (const juce::String& newText)
{
    append (newText);
}

void ActivityLogView::appendLine (const juce::String& line)
{
    append (line + "\n");
}

void ActivityLogView::append (const juce::String& newText)
{
    if (newText.isEmpty())
        return;

    // Must be asked before the text grows: afterwards the content is taller and a view that stood
    // at the end would no longer seem to.
    const bool followEnd = isScrolledToEnd();
    const auto utf8 = newText.toUTF8();
    // sizeInBytes() includes the terminating zero, which must not enter the text. The line that
    // append() returns is where the row counts start to be rebuilt; counts before it are kept.
    layOutLinesFrom (text.append ({ utf8.getAddress(), utf8.sizeInBytes() - 1 }));
    updateScrollBar();

    if (followEnd)
        scrollToEnd();

    repaint();
}

void ActivityLogView::clear()
{
    text.clear();
    // Swapping with an empty vector gives the memory back, which rowEnds.clear() would not do;
    // getBytesReserved() counts capacity, not size.
    std::vector<uint32_t>().swap (rowEnds);
    layOutLinesFrom (0);
    selectionStart = selectionEnd = selectionAnchor = 0;
    scrollPosition = 0;
    updateScrollBar();
    repaint();
}

juce::String ActivityLogView::getText() const
{
    const auto& utf8 = text.getText();
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

size_t ActivityLogView::getBytesReserved() const
{
    return text.getBytesReserved() + rowEnds.capacity() * sizeof (uint32_t);
}

//==============================================================================
void ActivityLogView::layOutLinesFrom (size_t firstLine)
{
    // Each entry adds to the one before it, so a change in one line makes all later entries stale.
    // They are dropped here and rebuilt in order; the entries below firstLine must already be
    // right.
    rowEnds.resize (firstLine);

    for (size_t line = firstLine; line < text.getNumLines(); ++line)
        rowEnds.push_back ((line > 0 ? rowEnds[line - 1] : 0) + (uint32_t) layOut (line).rowStarts.size());
}

// Splits one line into rows. x holds the left edge of each character plus a final entry for the
// end of the line, measured from the line's start and not restarted per row; rowStarts holds the
// index of each row's first character and always begins with 0.
ActivityLogView::LaidOutLine ActivityLogView::layOut (size_t line) const
{
    LaidOutLine laidOut;
    const auto utf8 = text.getLine (line);
    laidOut.characters = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    laidOut.rowStarts.push_back (0);
    const int count = laidOut.characters.length();

    juce::Array<int> glyphs;
    font.getGlyphPositions (laidOut.characters, glyphs, laidOut.x);

    // One glyph per character is what the fonts here give; anything else
    // lays out as one row.
    if (laidOut.x.size() != count + 1)
    {
        // With every position at zero, paint() and offsetAt() can still index x up to count; no
        // width ever exceeds the wrap width, hence the single row.
        laidOut.x.clearQuick();
        laidOut.x.insertMultiple (0, 0.0f, count + 1);
        return laidOut;
    }

    // Breaks after white space where it can, else within the word; white
    // space may run past the edge, as in the editor.
    int rowStart = 0, afterSpace = -1;
    auto character = laidOut.characters.getCharPointer();

    for (int i = 0; i < count; ++i)
    {
        if (juce::CharacterFunctions::isWhitespace (character.getAndAdvance()))
        {
            afterSpace = i + 1;
            continue;
        }

        // The test i > rowStart leaves at least one character in each row, however narrow the
        // view. With characters 10 wide and a wrap width of 50, "abc defgh" overflows at e (60 >
        // 50) and breaks after the space, at 4; "abcdefgh" has no space and breaks at 5, before f.
        if (i > rowStart && laidOut.x[i + 1] - laidOut.x[rowStart] > (float) wrapWidth)
        {
            rowStart = afterSpace > rowStart ? afterSpace : i;
            laidOut.rowStarts.push_back (rowStart);
        }
    }

    return laidOut;
}

//==============================================================================
juce::Rectangle<int> ActivityLogView::getViewArea() const
{
    return getLocalBounds()
        .withTrimmedLeft (borderLeft)
        .withTrimmedTop (borderTop)
        .withTrimmedRight (borderRight)
        .withTrimmedBottom (borderBottom);
}

double ActivityLogView::getContentHeight() const
{
    // The last running count is the total number of rows, so rowEnds must never be empty when this
    // is called.
    return topIndent + (double) rowEnds.back() * getRowHeight();
}

void ActivityLogView::updateScrollBar()
{
    const double viewHeight = getViewArea().getHeight();
    // The limits are set before the current range because the bar confines the range to them. No
    // notification is sent, so this does not come back through scrollBarMoved().
    scrollBar.setRangeLimits (0.0, juce::jmax (getContentHeight(), viewHeight), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollPosition, viewHeight, juce::dontSendNotification);
}

void ActivityLogView::scrollTo (double position)
{
    // Zero when the text is shorter than the view, which pins such a text to the top.
    const double lastPosition = juce::jmax (0.0, getContentHeight() - getViewArea().getHeight());
    position = juce::jlimit (0.0, lastPosition, position);

    if (position != scrollPosition)
    {
        scrollPosition = position;
        scrollBar.setCurrentRange (scrollPosition, getViewArea().getHeight(), juce::dontSendNotification);
        repaint();
    }
}

void ActivityLogView::scrollToEnd()
{
    // Deliberately too far: scrollTo() cuts it back to the last position that still fills the
    // view.
    scrollTo (getContentHeight());
}

bool ActivityLogView::isScrolledToEnd() const
{
    // Half a pixel of slack absorbs rounding. A text shorter than the view counts as scrolled to
    // the end, so a log that starts empty follows new lines from the moment it outgrows the view.
    return scrollPosition + getViewArea().getHeight() >= getContentHeight() - 0.5;
}

void ActivityLogView::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    scrollTo (newRangeStart);
}

//==============================================================================
void ActivityLogView::resized()
{
    auto area = getViewArea();
    const int barWidth = getLookAndFeel().getDefaultScrollbarWidth();
    // removeFromRight() also shrinks area, so the wrap width computed below already leaves out the
    // bar.
    scrollBar.setBounds (area.removeFromRight (barWidth));
    scrollBar.setSingleStepSize (getRowHeight());

    // The editor also keeps the scroll bar's width free, shown or not, so
    // the rows do not change when the bar appears.
    const int newWrapWidth = juce::jmax (1, area.getWidth() - leftIndent - rightEdgeSpace);

    if (newWrapWidth != wrapWidth)
    {
        // Asked while rowEnds still holds the rows of the old width; once the lines are laid out
        // again the old position says nothing about the end.
        const bool followEnd = isScrolledToEnd();
        wrapWidth = newWrapWidth;
        layOutLinesFrom (0);

        if (followEnd)
            scrollPosition = getContentHeight();
    }

    updateScrollBar();
    // Brings the position back into range: it may be the full content height set above, or lie
    // past the end because the view grew taller or the text now takes fewer rows.
    scrollTo (scrollPosition);
}

void ActivityLogView::lookAndFeelChanged()
{
    // The typeface comes from the look and feel, and with it every width.
    font = juce::Font (14.0f);
    // No computed wrap width is below 1, so -1 forces resized() to lay out every line again even
    // when the size is unchanged.
    wrapWidth = -1;
    resized();
    repaint();
}

void ActivityLogView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));

    const auto area = getViewArea().withTrimmedRight (scrollBar.getWidth());
    g.reduceClipRegion (area);

    const float rowHeight = getRowHeight();
    const auto firstRow = (uint32_t) juce::jmax (0.0, std::floor ((scrollPosition - topIndent) / rowHeight));
    auto line = (size_t) (std::upper_bound (rowEnds.begin(), rowEnds.end(), firstRow) - rowEnds.begin());
    const auto selection = getSelection();
    const float left = (float) (area.getX() + leftIndent);
    const auto textColour = findColour (juce::TextEditor::textColourId);
    const auto selectedTextColour = findColour (juce::TextEditor::highlightedTextColourId);
    const auto highlight =
        findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (hasKeyboardFocus (true) ? 1.0f : 0.5f);

    for (; line < text.getNumLines(); ++line)
    {
        const uint32_t rowsBefore = line > 0 ? rowEnds[line - 1] : 0;
        const float lineTop = (float) (area.getY() + topIndent + rowsBefore * rowHeight - scrollPosition);

        if (lineTop >= (float) area.getBottom())
            break;

        const auto laidOut = layOut (line);
        const auto lineStart = text.getLineStart (line);
        const auto lineText = text.getLine (line);

        // The selected characters of this line, if any.
        juce::Range<int> selected;

        // Both conditions together ensure from <= to below; the offsets are unsigned, so a
        // selection outside the line must not reach the subtractions.
        if (selection.getStart() <= lineStart + lineText.size() && selection.getEnd() > lineStart)
        {
            const auto from = juce::jmax (selection.getStart(), lineStart) - lineStart;
            const auto to = juce::jmin (selection.getEnd(), lineStart + lineText.size()) - lineStart;
            selected = { countCharacters (lineText.substr (0, from)), countCharacters (lineText.substr (0, to)) };
        }

        for (size_t row = 0; row < laidOut.rowStarts.size(); ++row)
        {
            const float top = lineTop + (float) row * rowHeight;

            // The loop starts at the line holding the first visible row, and a long line may have
            // rows above the view.
            if (top + rowHeight < (float) area.getY())
                continue;

            const int start = laidOut.rowStarts[row];
            const int end =
                row + 1 < laidOut.rowStarts.size() ? laidOut.rowStarts[row + 1] : laidOut.characters.length();
            // Cancels the width of the line's earlier rows: if the row starts at x 40, a character
            // at x 60 lands 20 to the right of left.
            const float rowLeft = left - laidOut.x[start];
            const auto rowSelection = selected.getIntersectionWith ({ start, end });

            if (! rowSelection.isEmpty())
            {
                g.setColour (highlight);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (rowLeft + laidOut.x[rowSelection.getStart()],
                                                                        top, rowLeft + laidOut.x[rowSelection.getEnd()],
                                                                        top + rowHeight));
            }

            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, laidOut.characters.substring (start, end), left, top + font.getAscent());
            g.setColour (textColour);
            glyphs.draw (g);

            if (! rowSelection.isEmpty())
            {
                // The row is drawn a second time in the selected colour, clipped to the highlight.
                // The saved state restores the clip region afterwards; otherwise the following
                // rows would be cut to it too.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (juce::Rectangle<float>::leftTopRightBottom (
                                        rowLeft + laidOut.x[rowSelection.getStart()], top,
                                        rowLeft + laidOut.x[rowSelection.getEnd()], top + rowHeight)
                                        .getSmallestIntegerContainer());
                g.setColour (selectedTextColour);
                glyphs.draw (g);
            }
        }
    }
}

void ActivityLogView::paintOverChildren (juce::Graphics& g)
{
    // The outline the look and feel draws around a read-only editor.
    if (isEnabled())
    {
        g.setColour (findColour (juce::TextEditor::outlineColourId));
        g.drawRect (getLocalBounds());
    }
}

//==============================================================================
size_t ActivityLogView::offsetAt (juce::Point<float> point) const
{
    const auto area = getViewArea();
    const float rowHeight = getRowHeight();
    const double contentY = point.y - area.getY() + scrollPosition - topIndent;
    // A point above the text takes the first row and one below it the last, so a drag outside the
    // view still gives a valid offset. Clamping before the cast also keeps a negative height out
    // of the unsigned type.
    const auto row = (uint32_t) juce::jlimit (0.0, (double) rowEnds.back() - 1, std::floor (contentY / rowHeight));
    const auto line = (size_t) (std::upper_bound (rowEnds.begin(), rowEnds.end(), row) - rowEnds.begin());
    const auto laidOut = layOut (line);
    const auto rowInLine = (size_t) (row - (line > 0 ? rowEnds[line - 1] : 0));
    const int start = laidOut.rowStarts[juce::jmin (rowInLine, laidOut.rowStarts.size() - 1)];
    const int end =
        rowInLine + 1 < laidOut.rowStarts.size() ? laidOut.rowStarts[rowInLine + 1] : laidOut.characters.length();
    const float x = point.x - (float) (area.getX() + leftIndent) + laidOut.x[start];

    int character = start;

    // Goes past a character once the point is right of its middle: for one spanning 10 to 20, x 14
    // gives the offset before it and x 16 the offset after it. A point beyond the row stops at the
    // row's end.
    while (character < end && (laidOut.x[character] + laidOut.x[character + 1]) / 2.0f < x)
        ++character;

    return text.getLineStart (line) + bytesOfCharacters (text.getLine (line), character);
}

juce::Range<size_t> ActivityLogView::getSelection() const
{
    // selectionEnd is the end that moves with the mouse and lies before selectionStart when
    // dragging backwards, so code that needs an ordered range must come through here.
    return { juce::jmin (selectionStart, selectionEnd), juce::jmax (selectionStart, selectionEnd) };
}

size_t ActivityLogView::offsetOfCharacter (int characterIndex) const
{
    // Walks the text from its start, so the cost grows with the log. A negative index becomes 0
    // and one past the end gives the text's size.
    return bytesOfCharacters (text.getText(), juce::jmax (0, characterIndex));
}

int ActivityLogView::characterIndexOf (size_t offset) const
{
    return countCharacters (std::string_view (text.getText()).substr (0, offset));
}

void ActivityLogView::setHighlightedRegion (juce::Range<int> characters)
{
    // The anchor moves along, so a later shift-click extends from the start of this region.
    selectionStart = selectionAnchor = offsetOfCharacter (characters.getStart());
    selectionEnd = offsetOfCharacter (characters.getEnd());
    repaint();
}

juce::Range<int> ActivityLogView::getHighlightedRegion() const
{
    const auto selection = getSelection();
    const int start = characterIndexOf (selection.getStart());
    // Counts only the selected bytes and adds them to start, instead of counting again from the
    // beginning of the text.
    return { start,
             start + countCharacters (
                         std::string_view (text.getText()).substr (selection.getStart(), selection.getLength())) };
}

juce::String ActivityLogView::getHighlightedText() const
{
    const auto selection = getSelection();
    return juce::String::fromUTF8 (text.getText().data() + selection.getStart(), (int) selection.getLength());
}

void ActivityLogView::selectAll()
{
    selectionStart = selectionAnchor = 0;
    selectionEnd = text.getText().size();
    repaint();
}

void ActivityLogView::copy()
{
    // With nothing selected the clipboard keeps what it has.
    if (! getSelection().isEmpty())
        juce::SystemClipboard::copyTextToClipboard (getHighlightedText());
}

//==============================================================================
void ActivityLogView::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent*)
{
    // The read-only editor's menu, so both logs offer the same items.
    menu.addItem (juce::StandardApplicationCommandIDs::cut, TRANS ("Cut"), false);
    menu.addItem (juce::StandardApplicationCommandIDs::copy, TRANS ("Copy"), ! getSelection().isEmpty());
    menu.addItem (juce::StandardApplicationCommandIDs::paste, TRANS ("Paste"), false);
    menu.addItem (juce::StandardApplicationCommandIDs::del, TRANS ("Delete"), false);
    menu.addSeparator();
    menu.addItem (juce::StandardApplicationCommandIDs::selectAll, TRANS ("Select All"));
    addExportMenuItems (menu, isEmpty());
}

void ActivityLogView::performPopupMenuAction (int menuItemId)
{
    if (performExportMenuAction (menuItemId))
        return;

    if (menuItemId == juce::StandardApplicationCommandIDs::copy)
        copy();
    else if (menuItemId == juce::StandardApplicationCommandIDs::selectAll)
        selectAll();
}

void ActivityLogView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        addPopupMenuItems (menu, &e);
        // The menu returns at once and reports later, when the view may already be gone; the safe
        // pointer is then null. A result of 0 means the menu was dismissed without a choice.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safeThis = SafePointer<ActivityLogView> (this)] (int result)
                            {
                                if (safeThis != nullptr && result != 0)
                                    safeThis->performPopupMenuAction (result);
                            });
        return;
    }

    // Repeats mouseDrag() every 100 ms while the button is held, even with the mouse still, which
    // keeps the text scrolling past the edge.
    beginDragAutoRepeat (100);
    const auto offset = offsetAt (e.position);

    // With shift held the old anchor stays, so the click extends or shrinks the existing
    // selection.
    if (! e.mods.isShiftDown())
        selectionAnchor = offset;

    selectionStart = selectionAnchor;
    selectionEnd = offset;
    repaint();
}

void ActivityLogView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    // Dragging past the top or bottom scrolls (the drag repeats while held).
    const auto area = getViewArea();

    if (e.y < area.getY())
        scrollTo (scrollPosition - getRowHeight());
    else if (e.y > area.getBottom())
        scrollTo (scrollPosition + getRowHeight());

    // Read after scrolling, since offsetAt() depends on the scroll position; the selection thus
    // reaches the row just brought into view.
    selectionEnd = offsetAt (e.position);
    repaint();
}

void ActivityLogView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    const auto line = text.getLineContaining (offsetAt (e.position));
    // Takes the whole line, over all its wrapped rows, rather than a word.
    selectionStart = selectionAnchor = text.getLineStart (line);
    selectionEnd = selectionStart + text.getLine (line).size();
    repaint();
}

void ActivityLogView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // With nothing to scroll, or a purely sideways movement, the base class gets the event and can
    // pass it to an enclosing component.
    if (getContentHeight() <= getViewArea().getHeight() || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // The distance a viewport scrolls for the same wheel movement.
    const float distance = wheel.deltaY * 14.0f * 16.0f;
    // Moves at least one pixel, so tiny deltas are not lost: 0.25 gives 56 pixels, while 0.001
    // gives 0.224 and is raised to 1. A positive delta scrolls towards the start unless the wheel
    // is reversed.
    scrollTo (scrollPosition - (wheel.isReversed ? -1.0f : 1.0f) *
                                   (distance < 0 ? juce::jmin (distance, -1.0f) : juce::jmax (distance, 1.0f)));
}

bool ActivityLogView::keyPressed (const juce::KeyPress& key)
{
    // One row less than the view, so a row of the previous page stays in sight.
    const auto page = getViewArea().getHeight() - getRowHeight();

    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0) ||
        key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0))
        copy();
    else if (key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
        selectAll();
    else if (key.isKeyCode (juce::KeyPress::upKey))
        scrollTo (scrollPosition - getRowHeight());
    else if (key.isKeyCode (juce::KeyPress::downKey))
        scrollTo (scrollPosition + getRowHeight());
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        scrollTo (scrollPosition - page);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        scrollTo (scrollPosition + page);
    else if (key == juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0))
        scrollTo (0);
    else if (key == juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0))
        scrollToEnd();
    else
        return false;

    // Also reached when a scroll key changes nothing at either end of the text; only keys not
    // listed above are left for others to handle.
    return true;
}
