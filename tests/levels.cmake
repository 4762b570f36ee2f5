# Every fixed stage level is played by the bot, headless, with two seeds; a level that no run
# clears, or a run that takes the whole ball pool, fails the test. The full check (five seeds and
# random stages) is tools/levelcheck/check_levels.py on a release build.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET multidrop)
  add_test(NAME level_check
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/levelcheck/check_levels.py
                   --binary $<TARGET_FILE:multidrop> --levels 0-20 --seeds 2 --min-clears 1 --jobs 4)
  set_tests_properties(level_check PROPERTIES TIMEOUT 600 PROCESSORS 4)
endif()
