# The reader against an endless request line; the benchmark is its own controller.
target_link_libraries(request_bench PRIVATE link)
