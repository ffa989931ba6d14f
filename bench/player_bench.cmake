# The window's player: its model (a library of the application), and the
# window's Open Recording on the headless window.
target_link_libraries(player_bench PRIVATE app ui_headless)
