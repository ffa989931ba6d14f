# Runs the scuttel program on generated mazes and reads its pictures back.
find_package(PNG REQUIRED)
add_dependencies(render_bench scuttel)
target_link_libraries(render_bench PRIVATE maze PNG::PNG)
