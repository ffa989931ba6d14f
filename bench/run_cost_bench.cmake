# A run's fixed cost: the run engine starting and ending a controller that
# does nothing but finish, against starting /bin/true.
add_executable(done_controller ${CMAKE_CURRENT_SOURCE_DIR}/done_controller.c)
add_dependencies(run_cost_bench done_controller)
target_link_libraries(run_cost_bench PRIVATE link)
