# md_module(NAME DEPS...): a static library from every .cpp in the current
# folder, include root at the repository root ("engine/core/object.h").
function(md_module name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_library(md_${name} STATIC ${_srcs})
  target_include_directories(md_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  md_link_deps(md_${name} ${ARGN})
endfunction()

# Links dependencies; our own md_* libraries always as whole archives (see
# below), because one library may not be linked both ways.
function(md_link_deps target)
  foreach(dep ${ARGN})
    if(dep MATCHES "^md_")
      target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    else()
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# Components register themselves from static objects next to their class, so
# libraries that hold components are linked whole.
function(md_link_whole target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endif()
  endforeach()
endfunction()

# Every md_* library that exists, in dependency order (highest first): a
# library comes before everything it links (input and camera use render).
function(md_all_libraries out)
  set(_all)
  foreach(lib md_game md_platform md_audio md_ui md_camera md_input md_render md_physics md_tween md_prefs md_core)
    if(TARGET ${lib})
      list(APPEND _all ${lib})
    endif()
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()
