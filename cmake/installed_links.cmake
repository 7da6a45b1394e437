# zedova_install_links(COMPONENT FOLDER NAME...): installs in FOLDER (under the prefix unless
# absolute; it may name a variable set at install time) a relative symbolic link for each NAME to
# the program's own copy, bin/zedova or lib/zedova/NAME under the prefix. The Python package and
# the GIMP plug-in find the module, the platform library and the program beside themselves
# (RPATH $ORIGIN, their module search) while the program's package holds the one copy.
function(zedova_install_links component folder)
    install(CODE "set(ZEDOVA_LINK_FOLDER \"${folder}\")
set(ZEDOVA_LINK_NAMES \"${ARGN}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/install_links_step.cmake\")"
            COMPONENT ${component})
endfunction()
