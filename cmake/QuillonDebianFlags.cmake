# The flags Debian builds its packages with, for everything compiled and linked
# here: the test command's build is the one packaged, so the program the tests
# ran is the program shipped.
#   Hardening: dpkg-buildflags with every hardening feature on (PIE is the
#   compiler's default): stack protector, fortified functions, full RELRO
#   with immediate binding, format-string checks. Debian 12's dpkg-buildflags
#   does not know stack clash and control-flow protection yet (later
#   releases add them by default), so they are appended as a maintainer would.
#   The build type keeps its say on optimisation and debug information; the
#   fortified functions need optimisation, so they are on in the optimised
#   build types only.
#   Reproducibility: the source and build folders are written into the
#   program (its debug information, which also decides its build ID) as "."
#   and "build"; JUCE's compilation date (Time::getCompilationDate, from
#   __DATE__ and __TIME__) is the release date of the file VERSION.
# Off by default in the sanitizer builds, which check the code rather than
# ship it.

if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(debianFlagsByDefault OFF)
else()
    set(debianFlagsByDefault ON)
endif()
option(QUILLON_DEBIAN_FLAGS "Compile and link with Debian's hardening and reproducibility flags (dpkg-buildflags)"
       ${debianFlagsByDefault})

if(QUILLON_DEBIAN_FLAGS)
    find_program(QUILLON_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

    set(appended -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        list(APPEND appended -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        list(APPEND appended -mbranch-protection=standard)
    endif()
    list(JOIN appended " " appended)

    # Run in the source folder, so that its -ffile-prefix-map names that folder.
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    "DEB_CFLAGS_MAINT_APPEND=${appended}" "DEB_CXXFLAGS_MAINT_APPEND=${appended}"
                    ${QUILLON_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
        set(debian${kind} ${flags})
    endforeach()

    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    foreach(flag IN LISTS debianCPPFLAGS)
        if(flag MATCHES "^-D_FORTIFY_SOURCE")
            add_compile_options($<${optimised}:${flag}>)
        else()
            add_compile_options(${flag})
        endif()
    endforeach()
    add_compile_options("$<$<COMPILE_LANGUAGE:C>:${debianCFLAGS}>" "$<$<COMPILE_LANGUAGE:CXX>:${debianCXXFLAGS}>"
                        -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
    add_link_options(${debianLDFLAGS})

    execute_process(COMMAND date --utc --date=${QUILLON_RELEASE_DATE} +%s
        OUTPUT_VARIABLE releaseEpoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    foreach(language C CXX)
        set(CMAKE_${language}_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${releaseEpoch} ${CMAKE_${language}_COMPILER_LAUNCHER})
    endforeach()
endif()
