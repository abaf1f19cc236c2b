# Install rules: the programs; the console library with its public headers, CMake package and
# pkg-config file; a manual page, a desktop entry, an AppStream entry and icons per program;
# the programs' README, and the guide to writing a program with its example. The tests,
# benchmarks, fuzz targets and console_internal stay in the build tree.

# A project that takes the suite in through add_subdirectory or FetchContent decides itself
# whether the suite's files go into its own installation.
option(SUITE_INSTALL "Generate the suite's install rules" ${PROJECT_IS_TOP_LEVEL})
string(CONCAT relocatable_help "The installed tree can be moved: the programs find libconsole "
  "through \$ORIGIN, console.pc its prefix through its own folder. OFF for /usr, where the "
  "loader finds libconsole anyway")
option(SUITE_RELOCATABLE "${relocatable_help}" ON)
if(NOT SUITE_INSTALL)
  return()
endif()

set(SUITE_PACKAGE_NAME vga-console-suite)
set(CMAKE_INSTALL_DOCDIR share/doc/${SUITE_PACKAGE_NAME} CACHE PATH "Documentation")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(suite_generated ${PROJECT_BINARY_DIR}/packaging)
set(suite_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The library, its headers (the folder as a whole) and the CMake package.
set(console_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/console)
install(TARGETS console EXPORT consoleTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/console/include/console
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The window module, in its folder beside the library, which finds it there wherever the tree
# is moved (console/src/hosts/window/window_module.h). Nothing links it: not in the package.
if(TARGET console_window)
  install(TARGETS console_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${CONSOLE_WINDOW_MODULE_DIR})
endif()
install(EXPORT consoleTargets NAMESPACE console:: DESTINATION ${console_cmake_dir})
configure_package_config_file(${suite_packaging}/consoleConfig.cmake.in
  ${suite_generated}/consoleConfig.cmake INSTALL_DESTINATION ${console_cmake_dir})
# The ABI follows the major version, as the shared library's SOVERSION does.
write_basic_package_version_file(${suite_generated}/consoleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${suite_generated}/consoleConfig.cmake ${suite_generated}/consoleConfigVersion.cmake
  DESTINATION ${console_cmake_dir})

# pkg-config
if(SUITE_RELOCATABLE)
  file(RELATIVE_PATH pc_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_prefix "\${pcfiledir}/${pc_prefix}")
else()
  set(pc_prefix ${CMAKE_INSTALL_PREFIX})
endif()
configure_file(${suite_packaging}/console.pc.in ${suite_generated}/console.pc.in @ONLY)
# With the compile options the console's target gives its users (numeric_flags.cmake).
file(GENERATE OUTPUT ${suite_generated}/console.pc INPUT ${suite_generated}/console.pc.in)
install(FILES ${suite_generated}/console.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The guide installed beside its example, whose picture it shows through a link relative to
# the source tree's docs/.
set(guide ${PROJECT_SOURCE_DIR}/docs/writing-a-program.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
file(READ ${guide} guide)
string(REPLACE "](../examples/" "](examples/" guide "${guide}")
file(CONFIGURE OUTPUT ${suite_generated}/writing-a-program.md CONTENT "${guide}")
install(FILES ${suite_generated}/writing-a-program.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/hello/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/examples/hello/hello.cpp ${PROJECT_SOURCE_DIR}/examples/hello/hello.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/hello)

# The programs, with their manual pages, desktop and AppStream entries and icons. A program's
# own words are in <program>/manual.cmake; its icons are made from its gallery snapshot,
# docs/gallery/<program>.png. A program without them is installed without a page, or without
# entries and icons (CI checks that every program of the suite has them all).
if(SUITE_RELOCATABLE)
  file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(program_rpath "$ORIGIN/${lib_from_bin}")
  set(readme "\\fI${CMAKE_INSTALL_DOCDIR}/README.md\\fP in the installed tree")
else()
  set(program_rpath "")
  set(readme "\\fI${CMAKE_INSTALL_FULL_DOCDIR}/README.md\\fP")
endif()
# The icon theme's sizes from 48 pixels, the least it asks for, to 256 for large displays.
set(icon_sizes 48 64 128 256)
# AppStream ids are reverse domain names: the maintainers' domain, then the program.
set(app_id_prefix example.c_seed_0c8183c5)
find_package(PNG REQUIRED)
add_executable(suite_icon ${suite_packaging}/icon.cpp)
target_link_libraries(suite_icon PRIVATE PNG::PNG)

# Adds the install rules of one program; the files made at build time go to
# suite_install_files.
function(suite_install_program program)
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "${program_rpath}")
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(manual ${PROJECT_SOURCE_DIR}/${program}/manual.cmake)
  if(NOT EXISTS ${manual})
    message(STATUS "${program}: no manual page, entries or icons, no line in the README without ${program}/manual.cmake")
    return()
  endif()
  # summary, asks, description, examples and what one of its key polls ends
  set(poll_word "")
  include(${manual})
  if(poll_word STREQUAL "")
    set(poll_word poll)
  endif()
  set(readme_rows "${readme_rows}| `${program}` | ${summary} | ${asks} |\n" PARENT_SCOPE)

  string(TOUPPER ${program} PROGRAM_UPPER)
  set(see_also)
  foreach(other ${SUITE_PROGRAMS})
    if(NOT other STREQUAL program)
      string(APPEND see_also ".BR ${other} (1),\n")
    endif()
  endforeach()
  string(REGEX REPLACE ",\n$" "" see_also "${see_also}")
  # The options come from the console's option table, at build time.
  set(page ${suite_generated}/man/${program}.1)
  configure_file(${suite_packaging}/man/program.1.in ${page}.in @ONLY)
  add_custom_command(OUTPUT ${page}
    COMMAND console_option_docs manual ${page}.in ${page}
    DEPENDS console_option_docs ${page}.in
    VERBATIM)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9nkf ${page}
    DEPENDS ${page}
    VERBATIM)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(made ${page}.gz)

  set(snapshot ${PROJECT_SOURCE_DIR}/docs/gallery/${program}.png)
  if(NOT EXISTS ${snapshot})
    message(STATUS "${program}: no icons, desktop or AppStream entry without docs/gallery/${program}.png")
    set(suite_install_files ${suite_install_files} ${made} PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${summary}" 0 1 first)
  string(SUBSTRING "${summary}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(comment "${first}${rest}")
  set(entry ${suite_generated}/applications/${program}.desktop)
  configure_file(${suite_packaging}/program.desktop.in ${entry} @ONLY)
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

  set(app_id ${app_id_prefix}.${program})
  foreach(text comment asks)
    string(REPLACE "&" "&amp;" xml_${text} "${${text}}")
    string(REPLACE "<" "&lt;" xml_${text} "${xml_${text}}")
    string(REPLACE ">" "&gt;" xml_${text} "${xml_${text}}")
  endforeach()
  set(metainfo ${suite_generated}/metainfo/${app_id}.metainfo.xml)
  configure_file(${suite_packaging}/program.metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

  foreach(size ${icon_sizes})
    file(MAKE_DIRECTORY ${suite_generated}/icons/${size})
    set(icon ${suite_generated}/icons/${size}/${program}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND suite_icon ${snapshot} ${size} ${icon}
      DEPENDS suite_icon ${snapshot}
      VERBATIM)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND made ${icon})
  endforeach()
  set(suite_install_files ${suite_install_files} ${made} PARENT_SCOPE)
endfunction()

set(suite_install_files)
set(readme_rows)
foreach(program ${SUITE_PROGRAMS})
  if(TARGET ${program})
    suite_install_program(${program})
  endif()
endforeach()
add_custom_target(suite_install_files ALL DEPENDS ${suite_install_files})

# The README of the installed programs, not the source tree's: what each asks (a row from its
# manual.cmake), the window's keys and the options (from the option table, at build time).
string(REGEX REPLACE "\n$" "" programs "${readme_rows}")
configure_file(${suite_packaging}/programs-readme.md.in ${suite_generated}/README.md.in @ONLY)
add_custom_command(OUTPUT ${suite_generated}/README.md
  COMMAND console_option_docs markdown ${suite_generated}/README.md.in ${suite_generated}/README.md
  DEPENDS console_option_docs ${suite_generated}/README.md.in
  VERBATIM)
add_custom_target(suite_programs_readme ALL DEPENDS ${suite_generated}/README.md)
install(FILES ${suite_generated}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(SUITE_TESTS)
  # Every option the console's --help lists has its entry in every manual page and a line in
  # the programs' README, and no page describes one that --help does not list: all are made
  # from the option table.
  set(pages)
  foreach(program ${SUITE_PROGRAMS})
    if(TARGET ${program} AND EXISTS ${PROJECT_SOURCE_DIR}/${program}/manual.cmake)
      list(APPEND pages ${suite_generated}/man/${program}.1)
      set(help_program ${program})
    endif()
  endforeach()
  add_test(NAME man_pages_and_readme_describe_every_option
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${help_program}> "-DPAGES=${pages}"
      -DREADME=${suite_generated}/README.md -P ${PROJECT_SOURCE_DIR}/cmake/check-man-options.cmake)
  # docs/writing-a-program.md repeats the example's files word for word.
  add_test(NAME writing_a_program_quotes_the_example
    COMMAND ${CMAKE_COMMAND} -DDOC=${PROJECT_SOURCE_DIR}/docs/writing-a-program.md
      -DROOT=${PROJECT_SOURCE_DIR} -DEXAMPLE=examples/hello
      -P ${PROJECT_SOURCE_DIR}/cmake/check-doc-code.cmake)
endif()
