/*
 * Supplies the two text runs for each kind of alert. They are put together whenever the window
 * paints, so a changed window name or property shows at the next repaint.
 */
#include "ui/VardelAlertWindows.h"

#include "ui/SoftwareVersion.h"

namespace juce
{
AttributedString VardelCustomAlertWindow::faceText (const AlertWindow& alert) const
{
    return twoRuns (alert.getName() + "\n\n", "Are you absolutely sure?", 22.0f);
}

AttributedString VardelVersionAlertWindow::faceText (const AlertWindow&) const
{
    return twoRuns ("Current Software Version\n\n", softwareVersion.text(), 16.0f);
}

AttributedString VardelMessageAlertWindow::faceText (const AlertWindow& alert) const
{
    // Without the property the lookup gives a void var, which converts to an empty string, and
    // only the title is drawn.
    return twoRuns (alert.getName() + "\n\n", alert.getProperties()[messageProperty].toString(), 16.0f);
}

AttributedString VardelKeySplitWindow::faceText (const AlertWindow& alert) const
{
    return twoRuns (alert.getName() + "\n\n", "Press a note on the keyboard then press OK,\nor select another option.",
                    16.0f);
}
} // namespace juce
