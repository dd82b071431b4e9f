# What is installed besides the programs, and the Debian package made of
# it: `cpack -G DEB` in the build directory (or `cmake --build . --target
# package`) writes crt-align_VERSION-RELEASE_ARCH.deb there.
# scripts/make-package makes it from a build of the programs alone with
# the distribution's build flags, as a Debian build does.

# Manual pages, compressed, each checked to give the version the programs
# print.
find_program(ADJ_GZIP gzip REQUIRED)
set(man_pages "")
foreach(page kq5adj p4nadj monsim)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/man/${page}.1 -DOUTPUT=${out} -DNAME=${page}
      -DVERSION=${PROJECT_VERSION} -DGZIP=${ADJ_GZIP} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1 ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Manual page ${page}(1)")
  list(APPEND man_pages ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Bash completion: one script, installed under the name of kq5adj, and
# for p4nadj and monsim links to it, so that bash finds it under each
# command's name. The README is compressed as Debian wants documentation
# over 4 kB (gzip -9, no name or time stamp); the example data files stay
# as they are, to be copied into a working directory.
install(FILES completion/adj.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kq5adj)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/completion)
foreach(command p4nadj monsim)
  file(CREATE_LINK kq5adj ${CMAKE_BINARY_DIR}/completion/${command} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/completion/${command}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${ADJ_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/README.md > ${CMAKE_BINARY_DIR}/doc/README.md.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "README.md.gz")
add_custom_target(readme ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/README.md.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(ADJ_PACKAGE_MAINTAINER "adj developers <adj-developers@example.org>" CACHE STRING
  "The Debian package's maintainer, as NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "adj developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alignment programs for KQ5 and P4N CRT monitors, and their simulator")
set(CPACK_PACKAGE_DESCRIPTION "kq5adj aligns the KQ5 chassis and p4nadj the P4N series of CRT
monitors through their communication adapter on a serial port's modem
lines: they read what the monitor measures, adjust its deflection,
geometry and video registers live, store the result in its EEPROM and
copy the EEPROM to and from text files. Both run in a terminal of 80 x 25
or larger. With --sim they run against a simulated monitor instead, which
monsim steers from a second terminal.

A user of a serial port must be in the group that owns the device,
usually dialout (sudo usermod -aG dialout USER, then log in again).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ADJ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs need, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package was called adj up to 1.0.0-1 and held the same files: it
# takes the place of an installed adj, and stands in for it.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS adj)
set(CPACK_DEBIAN_PACKAGE_REPLACES adj)
set(CPACK_DEBIAN_PACKAGE_PROVIDES adj)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/run/;/\\\\.git")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The files a Debian package carries besides the installed ones: its
# copyright notice, its changelog (compressed as the manual pages are), a
# note on the serial port and lintian's overrides; and the programs
# stripped as Debian strips them, of their symbols and of the compiler's
# .comment and .note sections. They go into the package only, not into a
# plain `cmake --install`.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(package/changelog.Debian.in ${CMAKE_BINARY_DIR}/package/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
  COMMAND ${ADJ_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/package/changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)
install(FILES package/README.Debian package/copyright ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
foreach(program kq5adj p4nadj monsim)
  install(CODE "
    if(\"${CMAKE_STRIP}\" STREQUAL \"\")
      message(FATAL_ERROR \"no strip program (binutils) to strip ${program} with\")
    endif()
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\${program}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"strip \${program} failed (\${status})\")
    endif()" COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

include(CPack)
