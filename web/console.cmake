# The console for the browser build, included by console/CMakeLists.txt under Emscripten: a
# static library (WebAssembly has no shared libraries here), with the web host instead of the
# window host and without libpng, whose Emscripten port would be downloaded.
file(GLOB console_core_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/generated/*.cpp)
add_library(console STATIC
  ${console_core_sources}
  src/host/options.cpp
  src/host/key_script.cpp
  src/host/journal.cpp
  src/host/journal_writer.cpp
  src/host/journal_replay.cpp
  src/host/run_journal.cpp
  src/host/input_file.cpp
  src/host/host_factory.cpp
  src/host/headless_host.cpp
  src/host/time_of_day.cpp
  src/host/service_pacer.cpp
  src/host/screen_frame.cpp
  src/host/output_file.cpp
  src/host/recorder.cpp
  src/host/gif_lzw.cpp
  src/host/termination_signals.cpp
  src/host/web_host.cpp
  src/host/web_unavailable.cpp
)
target_include_directories(console PUBLIC include PRIVATE src)
# The page's host runs a program unless --headless is given (host_factory.cpp).
target_compile_definitions(console PRIVATE CONSOLE_DEFAULT_HOST=Web CONSOLE_WEB_HOST=1)
include(${CMAKE_CURRENT_SOURCE_DIR}/numeric_flags.cmake)

add_library(console_internal INTERFACE)
target_include_directories(console_internal INTERFACE src)
target_link_libraries(console_internal INTERFACE console)
