# The console for the browser build, included by console/CMakeLists.txt under Emscripten: a
# static library (WebAssembly has no shared libraries here), with the web host instead of the
# window host and without libpng, whose Emscripten port would be downloaded.
add_library(console STATIC
  ${console_common_sources}
  src/host/screen_frame.cpp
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
