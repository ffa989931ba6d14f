# scuttel replay --check against simdjson's parse of the same recording.
find_package(simdjson REQUIRED)
target_link_libraries(replay_bench PRIVATE link simdjson::simdjson)
add_dependencies(replay_bench scuttel)
