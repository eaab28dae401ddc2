#pragma once

/** Makes sure the X server knows the window-manager atoms that JUCE looks up
    with "only if it exists" and then uses unchecked. A bare X server without
    a window manager (Xvfb, as in the tests and the headless demo) has none
    of them, and the first window would then end the process with BadAtom.
    Call before JUCE opens its display; does nothing elsewhere.

    Returns false when no X display can be opened: JUCE cannot build a window
    then, and would crash trying. */
bool createWindowManagerAtoms();
