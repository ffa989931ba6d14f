# The window program's animation on the headless window and, where Qt is
# built, on the Qt window; the benchmark is its own controller.
target_link_libraries(window_animation_bench PRIVATE app ui_headless)
if(TARGET ui_qt)
  target_link_libraries(window_animation_bench PRIVATE ui_qt Qt6::Widgets)
  target_compile_definitions(window_animation_bench PRIVATE SCUTTEL_BENCH_QT)
endif()
