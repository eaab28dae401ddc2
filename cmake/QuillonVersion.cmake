# Reads VERSION at the top of the tree into QUILLON_VERSION,
# QUILLON_VERSION_BUILD and QUILLON_RELEASE_DATE (YYYY-MM-DD).
function(quillon_read_version)
    set(versionFile "${CMAKE_CURRENT_SOURCE_DIR}/VERSION")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${versionFile}")
    file(STRINGS "${versionFile}" lines REGEX "^[a-z-]+=")

    foreach(line IN LISTS lines)
        string(REGEX MATCH "^([a-z-]+)=(.*)$" _ "${line}")
        set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endforeach()

    if(NOT value_version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$"
       OR NOT value_build MATCHES "^[0-9]+$"
       OR NOT value_release-date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
        message(FATAL_ERROR "VERSION needs version=X.Y.Z, build=N and release-date=YYYY-MM-DD")
    endif()

    set(QUILLON_VERSION "${value_version}" PARENT_SCOPE)
    set(QUILLON_VERSION_BUILD "${value_build}" PARENT_SCOPE)
    set(QUILLON_RELEASE_DATE "${value_release-date}" PARENT_SCOPE)
endfunction()

# The header every part of the program takes its version from.
function(quillon_version_header target)
    string(REPLACE "." ";" parts "${PROJECT_VERSION}")
    list(GET parts 0 QUILLON_VERSION_MAJOR)
    list(GET parts 1 QUILLON_VERSION_MINOR)
    list(GET parts 2 QUILLON_VERSION_PATCH)
    string(REPLACE "-" ";" dateParts "${QUILLON_RELEASE_DATE}")
    list(GET dateParts 0 QUILLON_RELEASE_YEAR)
    list(GET dateParts 1 QUILLON_RELEASE_MONTH)
    list(GET dateParts 2 QUILLON_RELEASE_DAY)
    # Decimal numbers without leading zeros in C++ (08 would be octal).
    math(EXPR QUILLON_RELEASE_MONTH "${QUILLON_RELEASE_MONTH}")
    math(EXPR QUILLON_RELEASE_DAY "${QUILLON_RELEASE_DAY}")

    set(dir "${CMAKE_BINARY_DIR}/generated")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/ProjectVersion.h.in" "${dir}/ProjectVersion.h" @ONLY)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${dir}")
endfunction()
