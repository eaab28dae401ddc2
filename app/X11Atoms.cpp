#include "app/X11Atoms.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#    include <X11/Xlib.h>
#endif

bool createWindowManagerAtoms()
{
#if JUCE_LINUX
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    // The connection stays open for the life of the process: a bare X server
    // resets itself, forgetting every atom, when its last client leaves.
    XSync (display, False);
#endif
    return true;
}
