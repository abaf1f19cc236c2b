# Puts the programs into the site (cmake -P, a step of the site target): each program's module
# as <name>.wasm.gz, and the JavaScript runtime they share as runtime.js.gz, once. Each program
# is linked with a runtime.js of its own. They hold the same statements as long as the
# programs' modules import and export the same functions (web/CMakeLists.txt), though not in
# the same order: the invoke_ functions follow the order of each module's imports and the
# dynCall_ wrappers that of its table, and both are declarations that nothing runs before they
# are called. A program whose runtime differs in anything else would not run with the site's,
# so the build stops instead.
#
# Both are compressed (gzip, at its best level, without a time in its header, so that a build
# of the same sources gives the same file): a third of their size and less, for the download
# and for the copy that the service worker stores (web/worker.js expands them).
#   cmake -DSITE=DIR -DPROGRAMS=name|dir|name|dir|... -DPYTHON=python3 -P site_programs.cmake

# The runtime's statements, sorted. The text's semicolons make it a list of them, once its
# brackets, which would hide the semicolons between them from the list, are replaced.
function(runtime_statements file out)
  file(READ ${file} text)
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  list(SORT text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes file.gz as the site's, when file is newer.
function(compress file gz)
  if(NOT EXISTS ${gz} OR ${file} IS_NEWER_THAN ${gz})
    execute_process(
      COMMAND ${PYTHON} -c "import gzip, sys; data = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(gzip.compress(data, 9, mtime=0))"
              ${file} ${gz}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

string(REPLACE "|" ";" programs "${PROGRAMS}")
set(shared "")
while(programs)
  list(POP_FRONT programs name dir)
  if(shared STREQUAL "")
    set(shared ${dir}/runtime.js)
    set(first ${name})
    runtime_statements(${shared} expected)
  else()
    runtime_statements(${dir}/runtime.js own)
    if(NOT own STREQUAL expected)
      message(FATAL_ERROR "the runtime of ${name} (${dir}/runtime.js) differs from that of "
        "${first} (${shared}): the site has one runtime for every program, so their modules "
        "must import and export the same functions")
    endif()
  endif()
  compress(${dir}/runtime.wasm ${SITE}/${name}.wasm.gz)
  # What an older build of the site held for the program, which no page loads any more.
  file(REMOVE ${SITE}/${name}.js ${SITE}/${name}.wasm)
endwhile()
if(shared)
  compress(${shared} ${SITE}/runtime.js.gz)
endif()
