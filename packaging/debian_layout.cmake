# Run by cpack once it has installed the files into its staging folder, before it makes the
# .deb: Debian's layout for them. The manual page and the README are compressed with gzip -9n,
# the changelog is added as changelog.gz, and the licence becomes the copyright file.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_MAP220_DOCDIR})
set(man ${root}/${CPACK_MAP220_MANDIR}/man1)
set(source ${CPACK_MAP220_SOURCE_DIR})

function(gzip_file file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
  file(CHMOD ${file}.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

gzip_file(${man}/map220.1)
gzip_file(${doc}/README.md)

# The changelog's newest entry must be this version's.
set(version ${CPACK_PACKAGE_VERSION})
if(CPACK_DEBIAN_PACKAGE_RELEASE)
  string(APPEND version "-${CPACK_DEBIAN_PACKAGE_RELEASE}")
endif()
file(STRINGS ${source}/packaging/debian/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^map220 \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "The newest entry of packaging/debian/changelog is not for version "
                      "${version}: ${entry}")
endif()
file(COPY_FILE ${source}/packaging/debian/changelog ${doc}/changelog)
gzip_file(${doc}/changelog)

# copyright, in Debian's machine-readable format, from the licences' copyright lines and texts:
# the tool's, and that of fflate, which the page holds (web/fflate).
function(read_licence file holder_variable text_variable)
  file(READ ${file} licence)
  if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${file} has no copyright line followed by the licence text")
  endif()
  set(${holder_variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(text ${CMAKE_MATCH_2})
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${text_variable} "${text}" PARENT_SCOPE)
endfunction()
read_licence(${source}/LICENSE holder text)
read_licence(${source}/web/fflate/LICENSE fflate_holder fflate_text)
file(WRITE ${doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: map220\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${text}\n"
  "\n"
  "Files: web/fflate/*\n"
  "Copyright: ${fflate_holder}\n"
  "License: Expat\n"
  " ${fflate_text}\n")
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE ${doc}/LICENSE)

# What Debian strips besides the symbols: the compilers' notes.
execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
                        ${root}/bin/map220 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "strip of ${root}/bin/map220 failed: ${status}")
endif()
