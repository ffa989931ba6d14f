# The controller libraries: a loop of turns through each, and the same loop
# in plain C. The controllers are built like a learner's programs.
target_link_libraries(libraries_bench PRIVATE os)
set(turns ${CMAKE_CURRENT_SOURCE_DIR}/turns)
set(libraries ${CMAKE_SOURCE_DIR}/libraries)
add_executable(turns_plain ${turns}/plain.c)
add_executable(turns_c ${turns}/c.c)
target_include_directories(turns_c PRIVATE ${libraries}/c)
add_executable(turns_cpp ${turns}/cpp.cpp)
target_include_directories(turns_cpp PRIVATE ${libraries}/cpp)
set_target_properties(turns_plain turns_c PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
set_target_properties(turns_cpp PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
add_dependencies(libraries_bench turns_plain turns_c turns_cpp)

find_package(Java 17 COMPONENTS Runtime Development)
find_program(SCUTTEL_BENCH_NODE NAMES node nodejs)
find_package(Python3 COMPONENTS Interpreter)
set(turns_classes ${CMAKE_CURRENT_BINARY_DIR}/turns_classes)
set(bench_java "")
if(Java_JAVAC_EXECUTABLE AND Java_JAVA_EXECUTABLE)
  set(bench_java ${Java_JAVA_EXECUTABLE})
  add_custom_command(
    OUTPUT ${turns_classes}/Turns.class
    COMMAND ${Java_JAVAC_EXECUTABLE} -d ${turns_classes} ${libraries}/java/Scuttel.java ${turns}/Turns.java
    DEPENDS ${libraries}/java/Scuttel.java ${turns}/Turns.java)
  add_custom_target(turns_java ALL DEPENDS ${turns_classes}/Turns.class)
  add_dependencies(libraries_bench turns_java)
endif()
set(bench_node "")
if(SCUTTEL_BENCH_NODE)
  set(bench_node ${SCUTTEL_BENCH_NODE})
endif()
target_compile_definitions(libraries_bench PRIVATE
  TURNS_BIN="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  TURNS_SOURCE="${turns}"
  TURNS_PYTHON="${Python3_EXECUTABLE}"
  TURNS_JAVA="${bench_java}"
  TURNS_JAVA_CLASSES="${turns_classes}"
  TURNS_NODE="${bench_node}")
