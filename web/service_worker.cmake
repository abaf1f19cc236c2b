# Writes the site's service worker (cmake -P, the last step of the site target): the template
# with the list of the site's files and a version made from their contents, so that a browser
# that has stored one build of the site sees a new worker, and stores the new build whole, as
# soon as any file has changed.
#   cmake -DSITE=DIR -DNAMES=a|b|... -DTEMPLATE=service_worker.js -P service_worker.cmake
string(REPLACE "|" ";" names "${NAMES}")
list(SORT names)
set(digests "")
set(files "")
foreach(name ${names})
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "the site has no ${name}")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND files "  '${name}',\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
string(REGEX REPLACE ",\n$" "" SITE_FILES "${files}")
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
