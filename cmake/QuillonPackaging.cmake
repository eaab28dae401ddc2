# Installation as a Debian program and the .deb built from it with CPack:
#   /usr/bin/quillon-midi-control, its desktop entry, icons, AppStream
#   metainfo, man page, changelog and copyright file.
# The icons are made by scripts/make-icon.sh from one drawing, the scalable
# icon resources/icon/quillon-midi-control.svg; new artwork replaces the files
# of that folder.

set(QUILLON_PACKAGE_NAME quillon-midi-control)
set(QUILLON_ICON_SIZES 16 24 32 48 64 128 256)
set(QUILLON_APPSTREAM_ID example.vardel.quillon_midi_control)
set(QUILLON_PACKAGE_MAINTAINER "Quillon MIDI Control System developers <quillon@vardel.example>")
# Folders made by installing get Debian's permissions whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(packagingOut "${CMAKE_BINARY_DIR}/packaging")

configure_file(${PROJECT_SOURCE_DIR}/packaging/${QUILLON_APPSTREAM_ID}.metainfo.xml
               ${packagingOut}/${QUILLON_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${QUILLON_PACKAGE_NAME}.1
               ${packagingOut}/${QUILLON_PACKAGE_NAME}.1.in @ONLY)
include(${PROJECT_SOURCE_DIR}/cmake/QuillonManPage.cmake)
quillon_man_page_command(${packagingOut}/${QUILLON_PACKAGE_NAME}.1.in ${packagingOut}/${QUILLON_PACKAGE_NAME}.1)

# The Debian changelog of this native package: one entry for the version in
# VERSION, dated with its release date (no build time).
execute_process(COMMAND date --utc --rfc-email --date=${QUILLON_RELEASE_DATE}
    OUTPUT_VARIABLE QUILLON_RELEASE_DATE_RFC_EMAIL OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packagingOut}/changelog @ONLY)

# The copyright file in the machine-readable Debian format: the program's
# licence (the GPL's notice, pointing to the full text Debian installs in
# /usr/share/common-licenses), then every licence file found under
# resources/ (the embedded typefaces and artwork), each with the files of its
# folder.
function(quillon_licence_text file out)
    file(READ "${file}" text)
    string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
    string(STRIP "${text}" text)
    string(REPLACE "\n" "\n " text "${text}")
    # An empty line of a licence text is written as " ." in this format.
    string(REPLACE "\n \n" "\n .\n" text "${text}")
    string(REPLACE "\n \n" "\n .\n" text "${text}")
    set(${out} " ${text}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE resourceLicences CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/*LICENSE* ${PROJECT_SOURCE_DIR}/resources/*LICENCE*
    ${PROJECT_SOURCE_DIR}/resources/*OFL*)
list(SORT resourceLicences)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resourceLicences})

set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quillon MIDI Control System
Source: https://www.vardel.example/quillon/

Files: *
Copyright: Vardel
License: GPL-3+
Comment: The program includes the JUCE library, used under its GPL-3 licence.
")

set(licenceParagraphs "License: GPL-3+
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 You should have received a copy of the GNU General Public License
 along with this program.  If not, see <https://www.gnu.org/licenses/>.
 .
 On Debian systems, the complete text of the GNU General Public
 License version 3 can be found in /usr/share/common-licenses/GPL-3.
")

foreach(licence IN LISTS resourceLicences)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${licence})
    get_filename_component(folder ${relative} DIRECTORY)
    get_filename_component(fileName ${licence} NAME)

    if(fileName MATCHES "OFL")
        set(licenceName "OFL-1.1")
    else()
        string(REGEX REPLACE "[^A-Za-z0-9]+" "-" licenceName "${folder}")
        set(licenceName "${licenceName}-licence")
    endif()

    file(STRINGS ${licence} copyrightLines REGEX "Copyright" LIMIT_COUNT 3)
    list(JOIN copyrightLines "\n " holders)
    if(holders STREQUAL "")
        set(holders "see ${relative}")
    endif()

    string(APPEND copyright "\nFiles: ${folder}/*\nCopyright: ${holders}\nLicense: ${licenceName}\n")
    quillon_licence_text(${licence} text)
    string(APPEND licenceParagraphs "\nLicense: ${licenceName}\n${text}\n")
endforeach()

file(WRITE ${packagingOut}/copyright.new "${copyright}\n${licenceParagraphs}")
file(COPY_FILE ${packagingOut}/copyright.new ${packagingOut}/copyright ONLY_IF_DIFFERENT)

# Debian wants the man page and the changelog compressed without a time stamp.
foreach(file ${QUILLON_PACKAGE_NAME}.1 changelog)
    add_custom_command(OUTPUT ${packagingOut}/${file}.gz
        COMMAND gzip -9 -n -c ${packagingOut}/${file} > ${packagingOut}/${file}.gz
        DEPENDS ${packagingOut}/${file}
        VERBATIM)
endforeach()
add_custom_target(quillon_package_docs ALL
    DEPENDS ${packagingOut}/${QUILLON_PACKAGE_NAME}.1.gz ${packagingOut}/changelog.gz)

include(GNUInstallDirs)
install(PROGRAMS $<TARGET_FILE:QuillonMidiControl> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${QUILLON_PACKAGE_NAME})
# CPACK_STRIP_FILES strips only what install(TARGETS) installs; the program is
# installed under another name, so it is stripped here when installing does so,
# as Debian's dh_strip strips a program: also without the compiler's notes.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${QUILLON_PACKAGE_NAME}\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${QUILLON_PACKAGE_NAME}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(iconSource ${PROJECT_SOURCE_DIR}/resources/icon/${QUILLON_PACKAGE_NAME})
foreach(size ${QUILLON_ICON_SIZES})
    install(FILES ${iconSource}-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLON_PACKAGE_NAME}.png)
endforeach()
install(FILES ${iconSource}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packagingOut}/${QUILLON_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packagingOut}/${QUILLON_PACKAGE_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packagingOut}/copyright ${packagingOut}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILLON_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUILLON_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vardel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and service a Vardel Quillon electric piano over USB MIDI")
# The synopsis line is the summary above; this is the long description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The Quillon MIDI Control System reads and changes the settings of a Vardel
Quillon (73-key electric piano), shows its MIDI traffic, calibrates its keys
and sustain pedal, restores factory settings and updates its firmware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vardel.example/quillon/")
# Libraries the program links are found by dpkg-shlibdeps. JUCE opens these
# X11 extension libraries itself at run time, and finds the system's fonts
# through the font directories listed in /etc/fonts/fonts.conf (it reads
# the file, it does not link fontconfig), so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6, libxrender1, libxrandr2, libxinerama1, libxcursor1, fontconfig-config")
# The firmware updater web page opens in the desktop's browser; zenity or
# kdialog give the desktop's own file dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
