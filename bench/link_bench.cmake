# The run engine against a bare ping-pong; the benchmark is its own controller.
target_link_libraries(link_bench PRIVATE link)
