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
    install(TARGETS frei0r_zedova LIBRARY DESTINATION lib/frei0r-1 COMPONENT program)
endif()

# The man page zedova(1), made from its scdoc source.
find_program(SCDOC scdoc REQUIRED)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/zedova.1
    COMMAND sh -c "exec \"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${CMAKE_SOURCE_DIR}/docs/zedova.1.scd
            ${CMAKE_BINARY_DIR}/zedova.1
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/zedova.1.scd
    COMMENT "Making the man page zedova.1"
    VERBATIM)
add_custom_target(man_page ALL DEPENDS ${CMAKE_BINARY_DIR}/zedova.1)
install(FILES ${CMAKE_BINARY_DIR}/zedova.1 DESTINATION share/man/man1 COMPONENT program)

# The sample image and the example scripts, for the README's commands on an installed system.
install(FILES ${CMAKE_SOURCE_DIR}/samples/chelsea.png ${CMAKE_SOURCE_DIR}/samples/dialog.script
              ${CMAKE_SOURCE_DIR}/samples/about.script ${CMAKE_SOURCE_DIR}/samples/README.md
        DESTINATION share/zedova/samples COMPONENT program)

install(FILES ${CMAKE_SOURCE_DIR}/docs/zedova.bash DESTINATION share/bash-completion/completions
        RENAME zedova COMPONENT program)
install(FILES ${CMAKE_SOURCE_DIR}/docs/_zedova DESTINATION share/zsh/vendor-completions
        COMPONENT program)

# --- the Debian package (scripts/package) --------------------------------------------------------
set(CPACK_GENERATOR DEB)
# The program's component alone: the Python package (python/) has run-time needs of its own.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zedova;program;/")
set(CPACK_PACKAGE_NAME zedova)
set(CPACK_PACKAGE_VENDOR "Zedova")
set(CPACK_PACKAGE_CONTACT "Zedova developers <zedova@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ripple filter module ZIZODAD7 (Distort > Zedova...) with its command-line host")
set(CPACK_PACKAGE_DESCRIPTION
    "zedova filters PNG, JPEG and TIFF images through the 16-bit-era filter module ZIZODAD7 \
on a small stand-in for its platform: three ripple modes, a selection and a mask, the module's \
own parameters dialog (live or scripted) and its source-coordinate map.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
# The libraries' packages come from dpkg-shlibdeps; the dialog font is read from its file.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xfonts-100dpi")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Relative to the packaging root, where dpkg-shlibdeps runs: our own two libraries.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${ZEDOVA_PRIVATE_LIB_DIR})
else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
           ", libc6, libgcc-s1, libstdc++6, libpng16-16, libjpeg62-turbo, libtiff6, libfreetype6,"
           " libsdl2-2.0-0, libopenexr-3-1-30, libimath-3-1-29")
endif()
include(CPack)
