// Built without the precompiled header: the framework's X window system
// class is declared only when its X headers are asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/QueuedWindowEvents.h"

#if JUCE_LINUX
#    include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

void dispatchQueuedWindowEvents()
{
#if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    // QueuedAlready: counts what the X library holds, without reading the socket.
    if (display != nullptr && XEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
#endif
}
