# Every fixed stage level is played by the bot, headless, with two seeds; a level that no run
# clears, or a run that takes the whole ball pool, fails the test. The full check (five seeds and
# random stages) is tools/levelcheck/check_levels.py on a release build.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET multidrop)
  add_test(NAME level_check
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/levelcheck/check_levels.py
                   --binary $<TARGET_FILE:multidrop> --levels 0-20 --seeds 2 --min-clears 1 --no-human --jobs 4)
  set_tests_properties(level_check PROPERTIES TIMEOUT 600 PROCESSORS 4)
endif()
# The golden table of play (tests/data/golden_levels.txt): levels 0-20 played by the bot with seed
# 1 must end with the score and state hash the table holds; any change of play fails it. A change
# that is meant rewrites the table with scripts/golden. Three entries, so that they run side by side.
if(Python3_Interpreter_FOUND AND TARGET multidrop)
  foreach(_range 0-6 7-13 14-20)
    string(REPLACE "-" "_" _name ${_range})
    add_test(NAME golden_levels_${_name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/golden/golden.py
                     --binary $<TARGET_FILE:multidrop> --levels ${_range} --jobs 2)
    set_tests_properties(golden_levels_${_name} PROPERTIES TIMEOUT 900 PROCESSORS 2)
  endforeach()
endif()
