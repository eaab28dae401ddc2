#pragma once

/** Hands the window system's events that already wait inside the X library
    to the framework. The framework reads X events only when the X
    connection's socket turns readable, but its painting reads whatever
    arrived into the X library's own queue as it waits for its images; while
    the windows repaint without pause (the monitor under a flood of incoming
    MIDI) a mouse click can wait there for seconds. Called by the tick, so
    only while the tool has work; does nothing when nothing waits, and
    nothing on other platforms. Message thread only. */
void dispatchQueuedWindowEvents();
