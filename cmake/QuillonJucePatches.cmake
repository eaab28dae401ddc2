# A few things in JUCE wake an idle program many times a second or cost a busy
# one round trips to the X server; the patches in cmake/patches/<module>/
# mend them:
#   - juce_core, exact-approximate-millisecond-counter: the "approximate"
#     millisecond counter reads the clock (one cheap call) instead of a value
#     the timer thread had to keep fresh;
#   - juce_events, timer-thread-sleeps-until-due: so the timer thread sleeps until
#     its first timer is due (up to a second), not a tenth of a second at most;
#   - juce_gui_basics, linux-idle-frame-timer: the Linux window peer's 100 Hz
#     frame timer sleeps while its window is idle and wakes on the next
#     repaint or vblank listener;
#   - juce_gui_basics, linux-frame-rate-fallback: where the display does not
#     say its refresh rate (a virtual X server, some remote desktops), frames
#     come at 60 Hz, not 100;
#   - juce_gui_basics, desktop-pointer-asked-only-for-listeners: a mouse
#     event (a fake one after every layout change of a showing component
#     among them) asks the X server for the pointer only when a global mouse
#     listener will use the answer;
#   - juce_gui_basics, linux-dark-mode-asked-on-first-use: whether the desktop
#     is in dark mode is found out when a program first asks, not when the
#     desktop starts: without an XSETTINGS manager the answer means starting
#     gsettings and waiting for it, a third of the tool's start-up;
#   - juce_gui_basics, text-editor-no-pointer-polling: a text editor registers
#     its global mouse listener, which keeps the desktop asking the X server
#     for the pointer ten times a second, only when clicks outside are to
#     dismiss a virtual keyboard, the one thing it serves.
# Each module is copied into the build tree once and patched there. Everything
# else keeps using the installed headers: the one header change is to an
# inline constructor that only the module's own code calls, and no member
# moves.

function(quillon_patch_juce_module module)
    file(GLOB patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/patches/${module}/*.patch)
    list(SORT patches)
    get_target_property(moduleDir ${module} INTERFACE_JUCE_MODULE_PATH)
    set(moduleDir ${moduleDir}/${module})
    set(patchedDir ${CMAKE_BINARY_DIR}/juce-patched/${module})
    set(stamp ${patchedDir}.stamp)
    set(stampText "${moduleDir} ${JUCE_VERSION}")

    foreach(patchFile ${patches})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patchFile})
        file(SHA256 ${patchFile} patchHash)
        string(APPEND stampText " ${patchHash}")
    endforeach()

    # Copied and patched once: a fresh copy on every configure would rebuild
    # the module each time.
    if(EXISTS ${stamp})
        file(READ ${stamp} previous)
    endif()

    if(NOT "${previous}" STREQUAL "${stampText}")
        find_program(QUILLON_PATCH_PROGRAM patch REQUIRED)
        file(REMOVE_RECURSE ${patchedDir} ${stamp})
        file(COPY ${moduleDir} DESTINATION ${CMAKE_BINARY_DIR}/juce-patched)

        foreach(patchFile ${patches})
            execute_process(
                COMMAND ${QUILLON_PATCH_PROGRAM} -p1 --binary --forward --batch --quiet -i ${patchFile}
                WORKING_DIRECTORY ${patchedDir}
                RESULT_VARIABLE patchResult)

            if(NOT patchResult EQUAL 0)
                message(FATAL_ERROR "${patchFile} does not apply to ${moduleDir} (JUCE ${JUCE_VERSION})")
            endif()
        endforeach()

        file(WRITE ${stamp} "${stampText}")
    endif()

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${moduleDir}" "${patchedDir}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
