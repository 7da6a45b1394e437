# Run by `cmake --install` (and CPack) for zedova_install_links: makes the links in
# ZEDOVA_LINK_FOLDER for ZEDOVA_LINK_NAMES, below DESTDIR when one is given.
# A prefix given as a relative path (cmake --install --prefix tree) is one below the current
# folder, which an install script sees as its binary folder.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
           NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(ABSOLUTE_PATH ZEDOVA_LINK_FOLDER BASE_DIRECTORY "${prefix}" NORMALIZE
           OUTPUT_VARIABLE folder)
file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
foreach(name IN LISTS ZEDOVA_LINK_NAMES)
    if(name STREQUAL "zedova")
        set(target "${prefix}/bin/${name}")
    else()
        set(target "${prefix}/lib/zedova/${name}")
    endif()
    file(RELATIVE_PATH relative "${folder}" "${target}")
    message(STATUS "Installing: $ENV{DESTDIR}${folder}/${name} -> ${relative}")
    file(REMOVE "$ENV{DESTDIR}${folder}/${name}")
    file(CREATE_LINK "${relative}" "$ENV{DESTDIR}${folder}/${name}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/${name}")
endforeach()
