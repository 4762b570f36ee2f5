# The scene generator refuses the designs the game would refuse, naming the design and the piece
# (tools/scenegen; it checks copies of the designs and writes nothing).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME SceneGenerator.RefusesWhatTheGameRefuses
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/scenegen_test.py)
  set_tests_properties(SceneGenerator.RefusesWhatTheGameRefuses PROPERTIES TIMEOUT 300)
endif()
