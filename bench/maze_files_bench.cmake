# scuttel check and generate as processes; the plain reader is this program.
target_link_libraries(maze_files_bench PRIVATE maze)
add_dependencies(maze_files_bench scuttel)
