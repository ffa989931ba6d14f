# Times the scuttel program itself.
add_dependencies(startup_bench scuttel)
