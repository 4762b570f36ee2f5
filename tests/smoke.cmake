# The presentation smoke test runs the real program, so it needs it built.
if(TARGET test_smoke AND TARGET multidrop)
  add_dependencies(test_smoke multidrop)
  target_compile_definitions(test_smoke PRIVATE MD_MULTIDROP="$<TARGET_FILE:multidrop>")
  target_link_libraries(test_smoke PRIVATE PkgConfig::STB)
endif()
