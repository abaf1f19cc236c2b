# The Debian package, built by tools/package: cpack -G DEB in a Release build configured for
# /usr. Its run-time dependencies come from the shared libraries the programs and libconsole
# link (dpkg-shlibdeps).
if(NOT SUITE_INSTALL OR NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(SUITE_PACKAGE_MAINTAINER
  "Seed 0c8183c5 maintainers <maintainers@users.noreply.c-seed-0c8183c5.example>"
  CACHE STRING "Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SUITE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VGA physics demonstrations and their console library")
set(CPACK_PACKAGE_DESCRIPTION [=[
Five small programs that animate models from physics on an emulated VGA
screen: vortelis grows a coloured structure from a seed point, maredune forms
two fields of scattered points, talviren lets two charged particles sense each
other through the screen, quensari and pelloran draw sums of cosine harmonics
as models of a quantum of the physical vacuum. Each runs in a window (SDL2) or
headless, writing PNG snapshots and GIF recordings.

The package also holds the console library they draw through, with its C++20
headers, a CMake package (find_package(console)) and a pkg-config file, for
writing programs of one's own on it.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUITE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for libconsole, and the loader's cache refreshed through libc's trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The copyright file, the Debian changelog and lintian's overrides belong in the package only:
# a component that cmake --install leaves out, and all components in the one package.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(debian_files ${PROJECT_BINARY_DIR}/packaging/debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${debian_files}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${debian_files}/changelog.Debian.gz
  COMMAND gzip -9nkf ${debian_files}/changelog.Debian
  DEPENDS ${debian_files}/changelog.Debian
  VERBATIM)
add_custom_target(suite_debian_files ALL DEPENDS ${debian_files}/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${debian_files}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${SUITE_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)

include(CPack)
