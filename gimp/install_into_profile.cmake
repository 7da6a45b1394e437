# Run by `cmake --install` after the plug-in's files are in place: makes GIMP find them, or says
# how. GIMP_SYSTEM_PLUGIN_DIR and ZEDOVA_GIMP_PLUGIN_DIR are set by the install rule before.
set(installed "${CMAKE_INSTALL_PREFIX}/${ZEDOVA_GIMP_PLUGIN_DIR}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return() # a staged install: the package's own paths decide
endif()
if(installed STREQUAL "${GIMP_SYSTEM_PLUGIN_DIR}/plug-ins/zedova-gimp")
    message(STATUS "zedova-gimp: in GIMP's plug-in folder ${installed}; restart GIMP: "
                   "Filters > Distorts > Zedova...")
    return()
endif()

set(home "$ENV{HOME}")
if(home STREQUAL "" OR NOT CMAKE_INSTALL_PREFIX MATCHES "^${home}/")
    message(STATUS "zedova-gimp: GIMP does not read ${installed}: link or copy that folder into "
                   "a folder GIMP reads, your profile's plug-ins (~/.config/GIMP/2.10/plug-ins/) "
                   "or, for every user, ${GIMP_SYSTEM_PLUGIN_DIR}/plug-ins/ (or run "
                   "scripts/install-gimp-plugin)")
    return()
endif()

# A home prefix: the user's profile, as GIMP finds it.
if(NOT "$ENV{GIMP2_DIRECTORY}" STREQUAL "")
    set(profile "$ENV{GIMP2_DIRECTORY}")
elseif(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(profile "$ENV{XDG_CONFIG_HOME}/GIMP/2.10")
else()
    set(profile "${home}/.config/GIMP/2.10")
endif()
# A profile made here would pass for one GIMP has set up, and GIMP would skip that for good:
# GIMP makes it, started once without its user interface.
if(NOT IS_DIRECTORY "${profile}")
    find_program(GIMP_CONSOLE gimp-console-2.10)
    if(NOT GIMP_CONSOLE)
        message(STATUS "zedova-gimp: installed in ${installed}; GIMP 2.10 is not installed, so "
                       "there is no profile to link it into")
        return()
    endif()
    message(STATUS "zedova-gimp: GIMP has no profile in ${profile} yet; starting it once to "
                   "make one")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "GIMP2_DIRECTORY=${profile}" ${GIMP_CONSOLE}
                            -i -d -f -b "(gimp-quit 0)"
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
    if(NOT IS_DIRECTORY "${profile}/plug-ins")
        message(STATUS "zedova-gimp: GIMP did not make its profile in ${profile}; link "
                       "${installed} into its plug-ins folder once it has")
        return()
    endif()
endif()
set(link "${profile}/plug-ins/zedova-gimp")
file(MAKE_DIRECTORY "${profile}/plug-ins")
# An earlier install of ours, linked or copied.
if(IS_SYMLINK "${link}")
    file(REMOVE "${link}")
elseif(EXISTS "${link}")
    file(REMOVE_RECURSE "${link}")
endif()
file(CREATE_LINK "${installed}" "${link}" SYMBOLIC RESULT linked)
if(linked STREQUAL "0")
    message(STATUS "zedova-gimp: linked into GIMP's profile as ${link}; restart GIMP: "
                   "Filters > Distorts > Zedova...")
else()
    message(STATUS "zedova-gimp: could not link ${link} (${linked}); copy ${installed} there")
endif()
