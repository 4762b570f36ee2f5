# Writes OUT: the build's version, `git describe --always --dirty` of SRC
# ("unknown" outside a git checkout), as md::BuildVersion(). Run at every
# build; the file is rewritten only when the version changed, so nothing
# rebuilds for nothing.
execute_process(COMMAND git -C ${SRC} describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE _version OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _rc ERROR_QUIET)
if(NOT _rc EQUAL 0 OR _version STREQUAL "")
  set(_version "unknown")
endif()
set(_text "// Written by cmake/build_version.cmake.\nnamespace md {\nconst char* BuildVersion() {\n  return \"${_version}\";\n}\n}  // namespace md\n")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
else()
  set(_old "")
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUT} "${_text}")
endif()
