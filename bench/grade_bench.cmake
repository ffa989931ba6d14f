# scuttel grade against a shell loop of scuttel run: both run the real programs.
add_dependencies(grade_bench scuttel cscuttel)
target_compile_definitions(grade_bench PRIVATE SCUTTEL_BIN="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
