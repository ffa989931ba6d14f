# The memory of the window with a large maze: the application on the Qt
# window (offscreen platform).
if(TARGET ui_qt)
  target_link_libraries(window_memory_bench PRIVATE app ui_qt Qt6::Widgets)
  target_compile_definitions(window_memory_bench PRIVATE SCUTTEL_BENCH_QT)
endif()
