# The version, the installed tree (relocatable: everything found relative to bin/zedova), the man
# page, the shell completions and the Debian package.

# --- the version, as `zedova --version` prints it and the package carries it -------------------
set_source_files_properties(${CMAKE_SOURCE_DIR}/cli/command_line.cpp PROPERTIES
                            COMPILE_DEFINITIONS ZEDOVA_VERSION="${PROJECT_VERSION}")

# --- the installed tree --------------------------------------------------------------------------
# bin/zedova finds the platform library and the module in lib/zedova through a relative RPATH;
# the module finds the platform library beside itself, and the platform library its live-window
# library. The module lookup tries the same folder.
set(ZEDOVA_PRIVATE_LIB_DIR lib/zedova)
# $ORIGIN too: the Python package installs a copy of the program beside its libraries.
set_target_properties(zedova PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZEDOVA_PRIVATE_LIB_DIR};$ORIGIN")
set_target_properties(win16 win16live ZIZODAD7 PROPERTIES INSTALL_RPATH "$ORIGIN")
# The same RPATH in the build folder, where everything lies beside the program: one CMake rewrote
# at install time would be padded with empty entries, which the loader takes for the current
# folder (a library there would be loaded in place of ours).
set_target_properties(zedova win16 win16live ZIZODAD7 PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS zedova RUNTIME DESTINATION bin COMPONENT program)
install(TARGETS win16 win16live ZIZODAD7 LIBRARY DESTINATION ${ZEDOVA_PRIVATE_LIB_DIR}
        COMPONENT program)

# The frei0r filter where frei0r hosts look, lib/frei0r-1/; it finds the platform library and
# the module in lib/zedova/ through its RPATH ($ORIGIN/../zedova).
if(TARGET frei0r_zedova)
    install(TARGETS frei0r_zedova LIBRARY DESTINATION lib/frei0r-1 COMPONENT frei0r)
endif()

# The man page zedova(1), made from its scdoc source, installed compressed as Debian has it
# (gzip -9n: no name or time stamp, so the same page gives the same bytes).
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/zedova.1 ${CMAKE_BINARY_DIR}/zedova.1.gz
    COMMAND sh -c "exec \"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${CMAKE_SOURCE_DIR}/docs/zedova.1.scd
            ${CMAKE_BINARY_DIR}/zedova.1
    COMMAND sh -c "exec \"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP} ${CMAKE_BINARY_DIR}/zedova.1
            ${CMAKE_BINARY_DIR}/zedova.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/zedova.1.scd
    COMMENT "Making the man page zedova.1"
    VERBATIM)
add_custom_target(man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/zedova.1 ${CMAKE_BINARY_DIR}/zedova.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/zedova.1.gz DESTINATION share/man/man1 COMPONENT program)

# The sample image and the example scripts, for the README's commands on an installed system.
install(FILES ${CMAKE_SOURCE_DIR}/samples/chelsea.png ${CMAKE_SOURCE_DIR}/samples/dialog.script
              ${CMAKE_SOURCE_DIR}/samples/about.script ${CMAKE_SOURCE_DIR}/samples/README.md
        DESTINATION share/zedova/samples COMPONENT program)

install(FILES ${CMAKE_SOURCE_DIR}/docs/zedova.bash DESTINATION share/bash-completion/completions
        RENAME zedova COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/docs/_zedova DESTINATION share/zsh/vendor-completions
        COMPONENT program)

# --- the Debian packages (scripts/package) -------------------------------------------------------
# Split as Debian splits a program with bindings: zedova (the program, the module, the platform,
# their data), python3-zedova, gimp-plugin-zedova, frei0r-plugin-zedova and gegl-plugin-zedova
# (the GEGL operation), each needing zedova's copy of the module.
set(ZEDOVA_PACKAGES program zedova)
if(TARGET _zedova)
    list(APPEND ZEDOVA_PACKAGES python python3-zedova)
endif()
if(TARGET zedova-gimp)
    list(APPEND ZEDOVA_PACKAGES gimp gimp-plugin-zedova)
endif()
if(TARGET frei0r_zedova)
    list(APPEND ZEDOVA_PACKAGES frei0r frei0r-plugin-zedova)
endif()
if(TARGET zedova-ripple)
    list(APPEND ZEDOVA_PACKAGES gegl gegl-plugin-zedova)
endif()

# Each package's /usr/share/doc/NAME: the licence as a machine-readable copyright file, and a
# changelog (a package without one is an error to lintian), both made here.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE ZEDOVA_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" ZEDOVA_COPYRIGHT_LINE "${ZEDOVA_LICENSE}")
set(ZEDOVA_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" ZEDOVA_LICENSE_TERMS "${ZEDOVA_LICENSE}")
string(REGEX REPLACE "\n+$" "" ZEDOVA_LICENSE_TERMS "${ZEDOVA_LICENSE_TERMS}")
# Continuation lines start with a space; an empty line is " .".
string(REPLACE "\n\n" "\n.\n" ZEDOVA_LICENSE_TERMS "${ZEDOVA_LICENSE_TERMS}")
string(REPLACE "\n" "\n " ZEDOVA_LICENSE_TERMS "${ZEDOVA_LICENSE_TERMS}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/copyright
     CONTENT "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zedova

Files: *
Copyright: ${ZEDOVA_COPYRIGHT}
License: Expat
 ${ZEDOVA_LICENSE_TERMS}
")

# The project has no mail host of its own: a domain reserved never to resolve (lintian refuses a
# host without one, such as localhost).
set(CPACK_PACKAGE_CONTACT "Zedova developers <zedova@zedova.invalid>")
# The changelog's date is the source's (SOURCE_DATE_EPOCH, else the last commit's), so that a
# rebuild gives the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE ZEDOVA_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    if(ZEDOVA_SOURCE_EPOCH)
        set(ENV{SOURCE_DATE_EPOCH} ${ZEDOVA_SOURCE_EPOCH})
    endif()
endif()
string(TIMESTAMP ZEDOVA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
while(ZEDOVA_PACKAGES)
    list(POP_FRONT ZEDOVA_PACKAGES component package)
    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION share/doc/${package}
            COMPONENT ${component})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/${package}/changelog
         CONTENT "${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${ZEDOVA_RELEASE_DATE}
")
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/debian/${package}/changelog.gz
        COMMAND sh -c "exec \"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP}
                ${CMAKE_BINARY_DIR}/debian/${package}/changelog
                ${CMAKE_BINARY_DIR}/debian/${package}/changelog.gz
        DEPENDS ${CMAKE_BINARY_DIR}/debian/${package}/changelog
        VERBATIM)
    install(FILES ${CMAKE_BINARY_DIR}/debian/${package}/changelog.gz
            DESTINATION share/doc/${package} COMPONENT ${component})
    list(APPEND ZEDOVA_CHANGELOGS ${CMAKE_BINARY_DIR}/debian/${package}/changelog.gz)
endwhile()
add_custom_target(package_changelogs ALL DEPENDS ${ZEDOVA_CHANGELOGS})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Installed with the prefix /usr below a staging root, so that the Python package's folder is
# asked for /usr itself.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME zedova)
set(CPACK_PACKAGE_VENDOR "the Zedova authors")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "ripple filter module ZIZODAD7 (Distort > Zedova...) with its command-line host
zedova filters PNG, JPEG and TIFF images through the 16-bit-era filter module
ZIZODAD7 on a small stand-in for its platform: three ripple modes, a selection
and a mask, the module's own parameters dialog (live or scripted) and its
source-coordinate map.")
# The dialogs read their font from its file (a package may recommend an X font package, not
# depend on it); the completion uses bash-completion's functions.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xfonts-100dpi, bash-completion")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "python3-zedova, gimp-plugin-zedova")

# Built for one interpreter version: the extension's name carries its ABI.
math(EXPR ZEDOVA_PYTHON_NEXT "${ZEDOVA_PYTHON_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "ripple filter module ZIZODAD7 on numpy arrays (Python 3)
The zedova package runs the filter module ZIZODAD7 on numpy arrays with the
same bytes as zedova apply, and python3 -m zedova.batch filters a folder of
images on a Dask cluster.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "zedova (= ${PROJECT_VERSION}), python3 (>= 3.${ZEDOVA_PYTHON_MINOR}), \
python3 (<< 3.${ZEDOVA_PYTHON_NEXT}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")

set(CPACK_DEBIAN_GIMP_DESCRIPTION
    "ripple filter module ZIZODAD7 as a GIMP 2.10 plug-in
Filters > Distorts > Zedova... in GIMP 2.10 runs the filter module ZIZODAD7 on
a layer, with the module's own dialog and live preview; plug-in-zedova for
scripts.")
set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "zedova (= ${PROJECT_VERSION}), gimp (>= 2.10)")

set(CPACK_DEBIAN_FREI0R_DESCRIPTION
    "ripple filter module ZIZODAD7 as a frei0r video filter
The frei0r filter zedova runs the filter module ZIZODAD7 on each frame of a
video in the programs that load frei0r filters (ffmpeg, MLT and the editors on
it), with the same bytes as zedova apply on that frame.")
set(CPACK_DEBIAN_FREI0R_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FREI0R_PACKAGE_DEPENDS "zedova (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_FREI0R_PACKAGE_ENHANCES "ffmpeg, melt")

set(CPACK_DEBIAN_GEGL_DESCRIPTION
    "ripple filter module ZIZODAD7 as the GEGL operation zedova:ripple
The GEGL operation zedova:ripple runs the filter module ZIZODAD7 in process on
a buffer, with the same bytes as zedova apply at 8 and 16 bits, in the gegl
tool, in GIMP 2.10 (Tools > GEGL Operation...) and in the programs built on
GEGL.")
set(CPACK_DEBIAN_GEGL_PACKAGE_DEPENDS "zedova (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_GEGL_PACKAGE_ENHANCES "gegl, gimp")

# The libraries' packages come from dpkg-shlibdeps; our own libraries are found in the program's
# packaging root or, for the packages that link to them, in the build folder.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${ZEDOVA_PRIVATE_LIB_DIR} ${CMAKE_BINARY_DIR})
else()
    set(ZEDOVA_RUNTIME_LIBRARIES "libc6, libgcc-s1, libstdc++6, libpng16-16, libjpeg62-turbo, \
libtiff6, libexiv2-27")
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${ZEDOVA_RUNTIME_LIBRARIES}, libfreetype6, \
libsdl2-2.0-0, libopenexr-3-1-30, libimath-3-1-29")
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", ${ZEDOVA_RUNTIME_LIBRARIES}")
    string(APPEND CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS ", ${ZEDOVA_RUNTIME_LIBRARIES}, libgimp2.0")
    string(APPEND CPACK_DEBIAN_GEGL_PACKAGE_DEPENDS ", ${ZEDOVA_RUNTIME_LIBRARIES}, libgegl-0.4-0")
endif()
include(CPack)

# --- the GEGL operation (gegl/) --------------------------------------------------------------
# zedova-ripple.so in GEGL's plug-in folder under the prefix (ZEDOVA_GEGL_PLUGIN_DIR, from
# gegl/CMakeLists.txt), and in zedova-ripple/ beside that folder, where the operation's RPATH and
# module lookup find them, links to the program's module and platform libraries (GEGL would try
# to open any library inside its plug-in folder as an operation).
if(TARGET zedova-ripple)
    cmake_path(GET ZEDOVA_GEGL_PLUGIN_DIR PARENT_PATH gegl_plugins_parent)
    install(TARGETS zedova-ripple LIBRARY DESTINATION ${ZEDOVA_GEGL_PLUGIN_DIR} COMPONENT gegl)
    zedova_install_links(gegl ${gegl_plugins_parent}/zedova-ripple ZIZODAD7.so libwin16.so
                         libwin16live.so)
    # GEGL reads its own plug-in folder and the user's; any other prefix needs GEGL_PATH.
    install(CODE "
        if(NOT \"\${CMAKE_INSTALL_PREFIX}/${ZEDOVA_GEGL_PLUGIN_DIR}\" STREQUAL \"${GEGL_PLUGINS_DIR}\")
            message(STATUS \"zedova:ripple: GEGL reads \${CMAKE_INSTALL_PREFIX}/${ZEDOVA_GEGL_PLUGIN_DIR} \"
                           \"only through GEGL_PATH; scripts/install-gegl-op installs it for a user\")
        endif()" COMPONENT gegl)
endif()
