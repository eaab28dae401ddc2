// Start-up to a visible window, to the millisecond: starts a program and
// reports when the X server maps its first top-level window. It listens for
// the map itself, where polling with a window search (xdotool) only sees it at
// the next search, and a search takes 30–100 ms on a busy start-up.
//
// Usage: first_window_probe PROGRAM [ARGUMENTS...]
// Prints "MILLISECONDS PID" (or "- PID" when the program ends or 10 s pass
// without a window) as soon as it knows, then waits for the program to end
// and exits (the program's output goes to /dev/null), so a script can read the line, measure the running program and
// stop it.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int giveUpAfterMs = 10000;

long millisecondsSince (std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count();
}

bool programHasEnded (pid_t pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == pid;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: first_window_probe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "first_window_probe: no X display\n");
        return 2;
    }
    // Hear of every window mapped on the root before the program can map one.
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0)
    {
        close (ConnectionNumber (display));
        // The program's own output would mix with the probe's line.
        const int nowhere = open ("/dev/null", O_WRONLY);
        dup2 (nowhere, STDOUT_FILENO);
        dup2 (nowhere, STDERR_FILENO);
        execvp (argv[1], argv + 1);
        _exit (127);
    }

    bool ended = false;
    long shownAfterMs = -1;
    while (shownAfterMs < 0 && ! ended)
    {
        const auto elapsedMs = millisecondsSince (started);
        if (elapsedMs > giveUpAfterMs)
            break;
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow (display) &&
                ! event.xmap.override_redirect)
            {
                shownAfterMs = millisecondsSince (started);
                break;
            }
        }
        if (shownAfterMs >= 0)
            break;
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        poll (&connection, 1, 20);
        ended = programHasEnded (pid);
    }

    if (shownAfterMs >= 0)
        std::printf ("%ld %d\n", shownAfterMs, static_cast<int> (pid));
    else
        std::printf ("- %d\n", static_cast<int> (pid));
    std::fflush (stdout);
    XCloseDisplay (display);

    if (! ended)
    {
        int status = 0;
        waitpid (pid, &status, 0);
    }
    return 0;
}
