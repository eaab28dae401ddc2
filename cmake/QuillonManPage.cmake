# The man page: the template packaging/quillon-midi-control.1 (configured
# with the version and date) gets its COMMANDS, OPTIONS, SETTINGS and EXIT
# STATUS sections from the tool itself (--man-page-sections), made from the
# same tables as its --help, in place of the line `.\" GENERATED SECTIONS`.
#
# Included by the packaging: quillon_man_page_command(TEMPLATE OUTPUT) adds
# the build step. Run as a script (cmake -P) it does the step:
#   cmake -DTOOL=... -DTEMPLATE=... -DOUTPUT=... -P QuillonManPage.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND "${TOOL}" --man-page-sections
                    OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR sections STREQUAL "")
        message(FATAL_ERROR "${TOOL} --man-page-sections failed (${status})")
    endif()

    file(READ "${TEMPLATE}" page)
    string(FIND "${page}" ".\\\" GENERATED SECTIONS\n" marker)
    if(marker EQUAL -1)
        message(FATAL_ERROR "${TEMPLATE} has no line '.\\\" GENERATED SECTIONS'")
    endif()

    string(REPLACE ".\\\" GENERATED SECTIONS\n" "${sections}" page "${page}")
    file(WRITE "${OUTPUT}.new" "${page}")
    file(RENAME "${OUTPUT}.new" "${OUTPUT}")
    return()
endif()

function(quillon_man_page_command template output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:QuillonMidiControl> -DTEMPLATE=${template}
                -DOUTPUT=${output} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS QuillonMidiControl ${template} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMENT "Man page sections from the tool's command table"
        VERBATIM)
endfunction()
