# The suite's programs: the list that names them and the function each program's folder calls.

# suite_read_program_list(<file> <out-var>): the names in <file>, one a line, '#' starting a
# comment. A name must be one lower-case word (it becomes a folder, targets and file names, and
# the scripts in tools/ put it in paths) and appear once. tools/programs reads the same format.
function(suite_read_program_list file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} content)
  string(REGEX REPLACE "#[^\n]*" "" content "${content}")
  string(REGEX MATCH "[^a-z0-9_ \t\r\n]" bad "${content}")
  if(NOT bad STREQUAL "")
    message(FATAL_ERROR "${file}: '${bad}' cannot be part of a program name (one lower-case word a line)")
  endif()
  string(REGEX MATCH "[a-z0-9_]+[ \t]+[a-z0-9_]+" bad "${content}")
  if(NOT bad STREQUAL "")
    message(FATAL_ERROR "${file}: '${bad}': one program name a line")
  endif()
  string(REGEX MATCHALL "[a-z0-9_]+" names "${content}")
  set(seen)
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^[a-z]")
      message(FATAL_ERROR "${file}: '${name}': a program name starts with a letter")
    endif()
    if(name IN_LIST seen)
      message(FATAL_ERROR "${file}: '${name}' is listed twice")
    endif()
    list(APPEND seen ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# suite_add_program(<name> SOURCES <file>... [LIBRARIES <target>...]), called from the folder
# <name>/: the static library <name>_program of the program's steps (SOURCES, on the console's
# headers and, privately, LIBRARIES), which the tests and benchmarks run in-process, and the
# executable <name> from main.cpp, built as <build>/<name>/<name>. The library is added to the
# global property SUITE_PROGRAM_LIBRARIES.
#
# With a <name>/manual.cmake, main.cpp can include the generated "program_info.h": the
# console::ProgramDescription suite_program::kInfo with the program's summary and what it asks
# (the manual's `summary` and `asks`), which --help prints first, and the word for what one of
# its key polls ends (the manual's `poll_word`: "frame"), in which a display says where a run is.
function(suite_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "suite_add_program(${name}): unexpected '${arg_UNPARSED_ARGUMENTS}'")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "suite_add_program(${name}): no SOURCES")
  endif()
  # The tools find a program as <build>/<name>/<name>, which holds when the folder is the name.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder STREQUAL name)
    message(FATAL_ERROR "suite_add_program(${name}) called from ${folder}/: the folder must be named ${name}")
  endif()

  # The steps see the console's headers only: the executable links the shared library, a test
  # the internal one, so that each has one copy of the console.
  add_library(${name}_program STATIC ${arg_SOURCES})
  target_include_directories(${name}_program PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_program PUBLIC console_headers PRIVATE ${arg_LIBRARIES})
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_program console)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/manual.cmake)
    suite_write_program_info(${name} ${CMAKE_CURRENT_SOURCE_DIR}/manual.cmake
      ${CMAKE_CURRENT_BINARY_DIR}/info/program_info.h)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/info)
  endif()
  set_property(GLOBAL APPEND PROPERTY SUITE_PROGRAM_LIBRARIES ${name}_program)
endfunction()

# suite_write_program_info(<name> <manual.cmake> <header>): the header of
# console::ProgramDescription suite_program::kInfo from the manual's one-line `summary` and
# `asks`, and its `poll_word`, one lower-case word (none: the console says "poll").
function(suite_write_program_info name manual header)
  set(summary "")
  set(asks "")
  set(poll_word "")
  include(${manual})
  if(NOT poll_word MATCHES "^[a-z]*$")
    message(FATAL_ERROR "${manual}: poll_word must be one lower-case word, not '${poll_word}'")
  endif()
  if(poll_word STREQUAL "")
    set(poll_word_value "nullptr")
  else()
    set(poll_word_value "\"${poll_word}\"")
  endif()
  foreach(field summary asks)
    string(REPLACE "\\" "\\\\" ${field} "${${field}}")
    string(REPLACE "\"" "\\\"" ${field} "${${field}}")
    if(${field} MATCHES "\n")
      message(FATAL_ERROR "${manual}: ${field} must be one line")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${header} @ONLY CONTENT [=[
// Made by cmake/SuiteProgram.cmake from @name@/manual.cmake: what --help says first, and the
// word for what one of its key polls ends.
#pragma once
#include <console/program.h>

namespace suite_program {
inline constexpr console::ProgramDescription kInfo{{"@name@", "@summary@", "@asks@"}, @poll_word_value@};
}  // namespace suite_program
]=])
endfunction()
