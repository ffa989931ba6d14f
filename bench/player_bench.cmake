# The window's player model: a library of the application, no window.
target_link_libraries(player_bench PRIVATE app)
