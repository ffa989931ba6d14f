# A walk through the run code with the window's animation on a plain
# surface; the benchmark is its own controller.
target_link_libraries(animation_bench PRIVATE link display maze os)
