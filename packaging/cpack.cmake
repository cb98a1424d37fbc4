# The packages, made by cpack from what cmake --install installs: a .deb and a .tar.gz on Linux,
# a .zip on Windows (the package preset makes all three, see packages.cmake).
set(CPACK_PACKAGE_NAME map220)
set(CPACK_PACKAGE_VENDOR "The map220 authors")
set(MAP220_PACKAGE_CONTACT
    "map220 maintainers <maintainers@users.noreply.c-seed-58bc6d0a.example>"
    CACHE STRING "The maintainer named in the .deb")
set(CPACK_PACKAGE_CONTACT ${MAP220_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Kingpin map files between the standard and the Valve 220 layout")
# Debian shows the description as written: lines of fewer than 80 characters, and no double
# quotes, which cpack takes apart.
set(CPACK_PACKAGE_DESCRIPTION [[
map220 converts a Kingpin (Quake 2 format) map source file between the two
ways of writing a brush face: the standard layout (texture offsets, rotation
and scales) and the Valve 220 layout, which adds two texture axes. Every line
that is not a face line is copied byte for byte, with its own line end, and
the layout markers (the Format comment, the mapversion key) are rewritten.
.
With --keep-alignment every texture stays where it was: going to Valve 220
the axes are those of the standard projection, going back the standard fields
are fitted to the axes. The output file is replaced whole or not at all.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories as Debian and archives expect them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" map220_package_system)
set(CPACK_PACKAGE_FILE_NAME map220-${PROJECT_VERSION}-${map220_package_system})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # debian_layout.cmake turns the installed files into the layout Debian's policy asks for.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake)
  set(CPACK_MAP220_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_MAP220_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_MAP220_MANDIR ${CMAKE_INSTALL_MANDIR})
endif()
include(CPack)
