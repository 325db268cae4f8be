# The installed files and the Debian package. Included after every program's directory.
vostrel_install_program(vostrel)
vostrel_install_program(vostedit)
vostrel_install_program(vostview)

set(VOSTREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vostrel)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

set(VOSTREL_PACKAGE_VERSION ${PROJECT_VERSION})
set(VOSTREL_MAINTAINER "vostrel maintainers <maintainers@users.noreply.c-seed-2b56af30.example>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# Manual pages, compressed as Debian wants them (gzip -n: no name or time inside, so two
# builds give the same bytes). Every page of man/ goes to the section its suffix names.
file(GLOB manual_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-8])
set(compressed_files)
foreach(page IN LISTS manual_pages)
  get_filename_component(page_name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${page_name})
  set(compressed ${packaging_out}/${page_name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed_files ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${VOSTREL_INSTALL_COMPONENT})
endforeach()

# The changelog in Debian's format; its first entry carries the project's version and the
# source date, so that it always matches the package.
string(TIMESTAMP VOSTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_out}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -9 -n -c ${packaging_out}/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${packaging_out}/changelog VERBATIM)
list(APPEND compressed_files ${packaging_out}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(FILES ${packaging_out}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${VOSTREL_DOC_DIR} COMPONENT ${VOSTREL_INSTALL_COMPONENT})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/board
        DESTINATION ${VOSTREL_DOC_DIR}/examples COMPONENT ${VOSTREL_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/examples/nightly/crontab
        DESTINATION ${VOSTREL_DOC_DIR}/examples/nightly COMPONENT ${VOSTREL_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/examples/dosbox/dosbox.conf
              ${PROJECT_SOURCE_DIR}/examples/dosbox/BBS.BAT
        DESTINATION ${VOSTREL_DOC_DIR}/examples/dosbox COMPONENT ${VOSTREL_INSTALL_COMPONENT})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/dosbox/bbs-loop
        DESTINATION ${VOSTREL_DOC_DIR}/examples/dosbox COMPONENT ${VOSTREL_INSTALL_COMPONENT})

# The nightly run is a command of its own, beside the program it runs; so is the DOSBox loop
# that runs it (also kept with its recipe above, where the README points to it), which a
# minimal image without /usr/share/doc would otherwise lose.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/nightly/vostrel-nightly
                 ${PROJECT_SOURCE_DIR}/examples/dosbox/bbs-loop
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${VOSTREL_INSTALL_COMPONENT})
# Its systemd units, templates whose instance is a board's directory: installed where systemd
# finds them but enabled for no board (a template cannot start without an instance), so the
# package starts nothing. ExecStart= names the script where this install puts it: /usr/bin in
# the package, PREFIX/bin under any other prefix (known only when installing).
install(CODE "set(vostrel_unit_sources [[${PROJECT_SOURCE_DIR}/examples/nightly]])
              set(vostrel_unit_work [[${packaging_out}/units]])
              set(vostrel_unit_bindir [[${CMAKE_INSTALL_BINDIR}]])"
        COMPONENT ${VOSTREL_INSTALL_COMPONENT})
install(CODE [[
  # A directory of this install's own: two installs at once (tests do that) never share a file.
  string(RANDOM LENGTH 12 tag)
  set(work "${vostrel_unit_work}/${tag}")
  foreach(unit vostrel-nightly@.service vostrel-nightly@.timer)
    file(READ "${vostrel_unit_sources}/${unit}" text)
    string(REPLACE "=/usr/bin/vostrel-nightly "
           "=${CMAKE_INSTALL_PREFIX}/${vostrel_unit_bindir}/vostrel-nightly " text "${text}")
    file(WRITE "${work}/${unit}" "${text}")
    file(INSTALL "${work}/${unit}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  file(REMOVE_RECURSE "${work}")
]] COMPONENT ${VOSTREL_INSTALL_COMPONENT})

# cpack -G DEB in the build directory. CPack indents the description's lines and turns its
# empty lines into " ." as the control file wants.
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VERSION ${VOSTREL_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "vostrel maintainers")
set(CPACK_PACKAGE_CONTACT ${VOSTREL_MAINTAINER})
set(CPACK_PACKAGE_INSTALL_DIRECTORY vostrel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${VOSTREL_INSTALL_COMPONENT})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME vostrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VOSTREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack asks dpkg for the architecture, which is the build machine's; a cross build names the
# machine it builds for (cmake/aarch64-linux-gnu.cmake).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[usage statistics for a Wildcat 3.xx BBS from its activity logs
vostrel reads the activity logs of a Wildcat 3.xx bulletin board system
(ACTIVITY.*) and adds what they record to the board's cumulative
statistics: calls by connect speed, weekday and hour, logoffs, events,
errors, caller actions, downloads and uploads by protocol and the average
transfer rates. It writes a six-screen colour display file for the
board's callers and keeps the totals in the 1016-byte history file
vostrel.hst.
.
vostedit shows the same statistics on six 80x25 pages and lets the sysop
correct every number before saving them again.
.
vostview shows the report, or any Wildcat display file, as the callers see
it: screen by screen on a terminal, as text for a pipe, or as PNG pictures
for a web page.
.
vostrel-nightly counts the logs and archives them, unattended, each log
once however often it runs, and keeps the history of every night as a
text backup: from its systemd timer (a template for the board's
directory, enabled for no board), a cron line, or bbs-loop, the loop that
runs the board in DOSBox. The cron line, the DOSBox recipe and a sample
board are in /usr/share/doc/vostrel/examples.]=])
include(CPack)
