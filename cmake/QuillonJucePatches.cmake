# JUCE's Linux window peer runs a 100 Hz frame timer for every window, even
# one with nothing to paint, so an idle tool would wake a hundred times a
# second. The patch in cmake/patches lets that timer sleep while its window is
# idle and wakes it on the next repaint or vblank listener. It applies to a
# copy of the juce_gui_basics module in the build tree; the module's headers
# are unchanged, so everything else keeps using the installed ones.

set(QUILLON_JUCE_PATCH ${PROJECT_SOURCE_DIR}/cmake/patches/juce-linux-idle-frame-timer.patch)
set(QUILLON_PATCHED_GUI_BASICS ${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics)

function(quillon_patch_juce_gui_basics)
    get_target_property(moduleDir juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    set(moduleDir ${moduleDir}/juce_gui_basics)
    file(SHA256 ${QUILLON_JUCE_PATCH} patchHash)
    set(stampText "${moduleDir} ${JUCE_VERSION} ${patchHash}")
    set(stamp ${QUILLON_PATCHED_GUI_BASICS}.stamp)

    # Copied and patched once: a fresh copy on every configure would rebuild
    # the module each time.
    if(EXISTS ${stamp})
        file(READ ${stamp} previous)
    endif()

    if(NOT "${previous}" STREQUAL "${stampText}")
        find_program(QUILLON_PATCH_PROGRAM patch REQUIRED)
        file(REMOVE_RECURSE ${QUILLON_PATCHED_GUI_BASICS} ${stamp})
        file(COPY ${moduleDir} DESTINATION ${CMAKE_BINARY_DIR}/juce-patched)
        execute_process(
            COMMAND ${QUILLON_PATCH_PROGRAM} -p1 --binary --forward --batch --quiet -i ${QUILLON_JUCE_PATCH}
            WORKING_DIRECTORY ${QUILLON_PATCHED_GUI_BASICS}
            RESULT_VARIABLE patchResult)

        if(NOT patchResult EQUAL 0)
            message(FATAL_ERROR "${QUILLON_JUCE_PATCH} does not apply to ${moduleDir} (JUCE ${JUCE_VERSION})")
        endif()

        file(WRITE ${stamp} "${stampText}")
    endif()

    get_target_property(sources juce_gui_basics INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${moduleDir}" "${QUILLON_PATCHED_GUI_BASICS}")
    set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
