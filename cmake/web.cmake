# The browser build: WebAssembly + WebGL 2 through Debian's emscripten
# (configured by scripts/web with emcmake). The same libraries and the same
# program as the desktop build; only the third-party targets differ:
#
# - header-only libraries (glm, nlohmann-json, spdlog + fmt, CLI11, stb) are
#   Debian's own headers, seen through a folder of links in the build tree, so
#   the rest of /usr/include (glibc) never shadows emscripten's libc;
# - SDL2 and SDL2_mixer are static WebAssembly libraries built from Debian's
#   source packages by tools/web/build-sdl (MD_WEB_SDL_PREFIX);
# - libcurl, OpenSSL and libepoxy have no WebAssembly build: the platform
#   layer uses the browser's fetch, a portable MD5 and WebGL 2 instead, so
#   their targets are empty;
# - threads: none (a page served over plain http on a phone has no
#   SharedArrayBuffer), so work that a desktop hands to a worker runs on the
#   main thread between frames.

set(MD_WEB_SDL_PREFIX "" CACHE PATH "SDL2 + SDL2_mixer built for WebAssembly (tools/web/build-sdl)")
if(NOT EXISTS "${MD_WEB_SDL_PREFIX}/lib/libSDL2.a" OR NOT EXISTS "${MD_WEB_SDL_PREFIX}/lib/libSDL2_mixer.a")
  message(FATAL_ERROR "MD_WEB_SDL_PREFIX='${MD_WEB_SDL_PREFIX}' holds no WebAssembly SDL2 and SDL2_mixer; "
                      "build them with tools/web/build-sdl (scripts/web does)")
endif()

set(MD_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(MD_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# emscripten's libc++ (clang 14) has the coroutine support only as
# <experimental/coroutine>; cmake/web/include/coroutine maps it to <coroutine>.
# A coroutine that resumes another is a tail call (WebAssembly tail calls);
# wasm SIMD carries the physics' 4-wide vectors.
add_compile_options(-fexceptions -msimd128 -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/include)

# Size first: a phone downloads every byte of the program before the first
# frame, so the code is compiled for size (MD_WEB_COLD_OPT, -Os: -Oz saves
# 2 KB more and costs the frame more), all but the libraries named in
# MD_WEB_HOT_LIBRARIES, compiled at -O3 (md_web_page applies it). -Os and
# -Oz turn the compiler driver's inlining of plain functions off, which a
# later -O3 does not turn back on: the hot libraries say so. The link stays
# at the build type's -O3 (emcc given -Os or -Oz at the link optimises the
# whole program for size, the physics too: 6-9 % slower) and optimises the
# whole program again (-flto): code that no path reaches drops.
set(MD_WEB_COLD_OPT -Os CACHE STRING "the optimisation level of the browser build's code off the hot path")
option(MD_WEB_LTO "optimise the browser build's whole program again at the link" ON)
add_compile_options(${MD_WEB_COLD_OPT})
if(MD_WEB_LTO)
  add_compile_options(-flto)
  add_link_options(-flto)
endif()
# The physics is most of a frame. md_tween is there for another reason:
# built at -Oz, the page plays differently from the desktop (the first
# stage's balls stop short of the goal; the desktop's tween built at -Oz
# does not), which points at behaviour the language leaves undefined
# somewhere in it; until that is found it stays at -O3, where the page and
# the desktop agree bit for bit.
set(MD_WEB_HOT_LIBRARIES md_physics md_tween CACHE STRING "libraries the browser build compiles at -O3 (the rest for size)")
# Files of the size-built libraries that every frame runs through at each
# ball: the renderer's frame (draw groups sorted, instances written): the
# 2000-ball frame 1.5 -> 1.2 ms for 8.3 KB with brotli (transform.cpp too:
# 1.3 ms, 11 KB).
set(MD_WEB_HOT_FILES engine/render/renderer.cpp
    CACHE STRING "files (from the source root) the browser build compiles at -O3 in the libraries built for size")

# Our libraries are linked whole (components register themselves); CMake
# knows no whole-archive form for emscripten's linker, so it is given here.
foreach(_lang C CXX)
  set(CMAKE_${_lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_${_lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endforeach()

# Debian's header-only libraries, one link per library.
set(_md_web_inc ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${_md_web_inc})
foreach(_lib glm nlohmann spdlog fmt CLI stb)
  if(NOT EXISTS /usr/include/${_lib})
    message(FATAL_ERROR "/usr/include/${_lib} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${_lib} ${_md_web_inc}/${_lib} SYMBOLIC)
endforeach()

function(_md_web_interface name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
endfunction()

_md_web_interface(glm::glm)
target_include_directories(glm::glm SYSTEM INTERFACE ${_md_web_inc})
# glm's functions always inlined: at -Os clang calls glm's templates (they
# are not declared inline), and the renderer, the transforms and the balls
# multiply matrices per ball (the 2000-ball frame 4.3-4.6 ms with calls, 1.5
# inlined, the wasm no larger).
target_compile_definitions(glm::glm INTERFACE GLM_FORCE_INLINE)
_md_web_interface(nlohmann_json::nlohmann_json)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_md_web_inc})
_md_web_interface(spdlog::spdlog)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${_md_web_inc})
target_compile_definitions(spdlog::spdlog INTERFACE FMT_HEADER_ONLY SPDLOG_HEADER_ONLY)
_md_web_interface(CLI11::CLI11)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${_md_web_inc})
_md_web_interface(Threads::Threads)
_md_web_interface(CURL::libcurl)
_md_web_interface(OpenSSL::Crypto)
_md_web_interface(PkgConfig::EPOXY)

# stb: Debian links the implementations as libstb; here they are compiled once.
add_library(md_web_stb STATIC ${CMAKE_SOURCE_DIR}/cmake/web/stb.c)
target_include_directories(md_web_stb SYSTEM PUBLIC ${_md_web_inc}/stb)
target_compile_options(md_web_stb PRIVATE -w)
_md_web_interface(PkgConfig::STB)
target_link_libraries(PkgConfig::STB INTERFACE md_web_stb)

_md_web_interface(PkgConfig::SDL2)
target_include_directories(PkgConfig::SDL2 SYSTEM INTERFACE ${MD_WEB_SDL_PREFIX}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${MD_WEB_SDL_PREFIX}/lib/libSDL2.a)
_md_web_interface(PkgConfig::SDL2_MIXER)
target_include_directories(PkgConfig::SDL2_MIXER SYSTEM INTERFACE ${MD_WEB_SDL_PREFIX}/include/SDL2)
target_link_libraries(PkgConfig::SDL2_MIXER INTERFACE ${MD_WEB_SDL_PREFIX}/lib/libSDL2_mixer.a
                                                      ${MD_WEB_SDL_PREFIX}/lib/libSDL2.a)

# md_web_page(target): the program becomes build/web/index.html beside its
# index.js, index.wasm and index.data (the scene files without whitespace,
# assets/ and the UI font cut to the game's characters, read from the
# browser's memory file system at the same paths as on the desktop),
# with config/ copied beside them (the page fetches its settings from there).
# tools/web/package.py then makes the page to serve from them (build/web/site).
# The heap the page starts with: a stage at the heaviest level grows it to
# about 42 MB (bench/web_heap.mjs); it grows past this when a run needs more.
set(MD_WEB_INITIAL_MEMORY 50331648 CACHE STRING "the browser build's initial WebAssembly memory, bytes (a multiple of 65536)")
function(md_web_page target)
  foreach(_lib ${MD_WEB_HOT_LIBRARIES})
    target_compile_options(${_lib} PRIVATE -O3 -finline-functions)
  endforeach()
  foreach(_file ${MD_WEB_HOT_FILES})
    get_filename_component(_dir ${CMAKE_SOURCE_DIR}/${_file} DIRECTORY)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${_file} DIRECTORY ${_dir}
                                PROPERTIES COMPILE_OPTIONS "-O3;-finline-functions")
  endforeach()
  set(_font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
  file(GLOB _configs RELATIVE ${CMAKE_SOURCE_DIR}/config CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*.json)
  list(TRANSFORM _configs REPLACE "\\.json$" "")
  list(JOIN _configs "\", \"" _names)
  set(MD_WEB_CONFIG_NAMES "\"${_names}\"")
  # Kept in a file: a "$" on a command line would meet the shell.
  file(WRITE ${CMAKE_BINARY_DIR}/web-library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
  configure_file(${CMAKE_SOURCE_DIR}/tools/web/pre.js ${CMAKE_BINARY_DIR}/web-pre.js @ONLY)
  set(_shell ${CMAKE_SOURCE_DIR}/tools/web/shell.html)
  file(GLOB_RECURSE _scene_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenes/*.json)
  # Debian's python (its python3-fonttools), whatever python3 comes first on PATH.
  find_program(MD_WEB_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT MD_WEB_PYTHON)
    message(FATAL_ERROR "/usr/bin/python3 is missing: run scripts/setup")
  endif()
  # The scene files packed without their whitespace.
  set(_scenes ${CMAKE_BINARY_DIR}/web-scenes)
  add_custom_command(OUTPUT ${_scenes}/game.json
    COMMAND ${MD_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web/minify_scenes.py ${CMAKE_SOURCE_DIR}/scenes ${_scenes}
            --exclude showcase.png
    DEPENDS ${_scene_files} ${CMAKE_SOURCE_DIR}/tools/web/minify_scenes.py
    COMMENT "scene files without whitespace" VERBATIM)
  # The UI font cut to the characters the game's texts use; the tool fails
  # the build when one of them has no glyph.
  set(_font_sub ${CMAKE_BINARY_DIR}/web-font/DejaVuSans-Bold.ttf)
  file(GLOB_RECURSE _text_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*.json
       ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/engine/*.cpp
       ${CMAKE_SOURCE_DIR}/engine/*.h ${CMAKE_SOURCE_DIR}/game/*.cpp ${CMAKE_SOURCE_DIR}/game/*.h
       ${CMAKE_SOURCE_DIR}/services/*.cpp ${CMAKE_SOURCE_DIR}/services/*.h)
  add_custom_command(OUTPUT ${_font_sub}
    COMMAND ${MD_WEB_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web/subset_font.py ${_font} ${_font_sub} ${CMAKE_SOURCE_DIR}
    DEPENDS ${_font} ${_scene_files} ${_text_files} ${CMAKE_SOURCE_DIR}/tools/web/subset_font.py
    COMMENT "UI font cut to the game's characters" VERBATIM)
  add_custom_target(md_web_packed DEPENDS ${_scenes}/game.json ${_font_sub})
  add_dependencies(${target} md_web_packed)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX ".html"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        LINK_DEPENDS "${_shell};${CMAKE_BINARY_DIR}/web-pre.js;${_scenes}/game.json;${_font_sub}")
  target_link_options(${target} PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=${MD_WEB_INITIAL_MEMORY}
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString']"
    # SDL's audio (our own SDL build, not emscripten's port) calls these.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json"
    -sENVIRONMENT=web -sMINIFY_HTML=0
    # SHELL: keeps each option with its value (CMake merges repeated options).
    "SHELL:--shell-file ${_shell}"
    "SHELL:--pre-js ${CMAKE_BINARY_DIR}/web-pre.js"
    "SHELL:--preload-file ${_scenes}@/multidrop/scenes"
    "SHELL:--preload-file ${_font_sub}@${_font}")
  if(EXISTS ${CMAKE_SOURCE_DIR}/assets)
    file(GLOB_RECURSE _asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
    target_link_options(${target} PRIVATE "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/multidrop/assets")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_asset_files}")
  endif()
  add_custom_target(md_web_config ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/config ${CMAKE_BINARY_DIR}/config
    COMMENT "config/ beside the page" VERBATIM)
  add_dependencies(${target} md_web_config)
endfunction()
