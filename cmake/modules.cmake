# Layers: engine <- services <- game <- app. Each layer's headers are reached
# only through its own include root, a folder in the build tree holding one
# link named after the layer ("engine/core/object.h" resolves through
# build/<preset>/include/engine/engine). A library sees the root of its own
# layer and the roots of the libraries it links, so an include that runs up
# the layers does not build.
function(md_layer_root layer out)
  set(_root ${CMAKE_BINARY_DIR}/include/${layer})
  if(NOT IS_SYMLINK ${_root}/${layer})
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer} ${_root}/${layer} SYMBOLIC)
  endif()
  set(${out} ${_root} PARENT_SCOPE)
endfunction()

# md_module(NAME DEPS...): engine/<name> as the static library md_<name>,
# from every .cpp in the current folder. Each engine module has an include
# root of its own (build/<preset>/include/engine-<name>, holding the link
# engine/<name>), so a module sees only its own headers and those of the
# modules it links: an include of a module it does not depend on does not
# build, as an include up the layers does not.
function(md_module name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_root ${CMAKE_BINARY_DIR}/include/engine-${name})
  if(NOT IS_SYMLINK ${_root}/engine/${name})
    file(MAKE_DIRECTORY ${_root}/engine)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/engine/${name} ${_root}/engine/${name} SYMBOLIC)
  endif()
  add_library(md_${name} STATIC ${_srcs})
  target_include_directories(md_${name} PUBLIC ${_root})
  md_link_deps(md_${name} ${ARGN})
endfunction()

# md_layer(LAYER DEPS...): every .cpp under <layer>/ as the static library
# md_<layer>.
function(md_layer layer)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
  md_layer_root(${layer} _root)
  add_library(md_${layer} STATIC ${_srcs})
  target_include_directories(md_${layer} PUBLIC ${_root})
  md_link_deps(md_${layer} ${ARGN})
endfunction()

# Links dependencies. Nothing registers itself from a static object, so our
# libraries link as any static library does: what nothing calls stays out.
function(md_link_deps target)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# Links an executable with our libraries.
function(md_link_libraries target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# Every md_* library that exists, in dependency order (highest first): a
# library comes before everything it links (input and camera use render).
function(md_all_libraries out)
  set(_all)
  foreach(lib md_register md_game md_services md_platform md_audio md_ui md_camera md_input md_render md_physics md_tween md_prefs md_core)
    if(TARGET ${lib})
      list(APPEND _all ${lib})
    endif()
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# md_embed(TARGET NAMESPACE FOLDER FILES...): the files of FOLDER compiled
# into TARGET as char arrays (see embed_files.cmake), remade when one changes.
function(md_embed target namespace folder)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  set(_deps)
  foreach(f ${ARGN})
    list(APPEND _deps ${folder}/${f})
  endforeach()
  string(REPLACE ";" "," _files "${ARGN}")
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${_out} -DNAMESPACE=${namespace} -DSOURCE_DIR=${folder} "-DFILES=${_files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${_deps} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding ${folder}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
