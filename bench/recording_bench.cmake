# Times scuttel run with and without --record; the benchmark is its own controller.
add_dependencies(recording_bench scuttel)
