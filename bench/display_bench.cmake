target_link_libraries(${name} PRIVATE display maze surface)
