# The whole window program (its application library on the Qt window,
# offscreen); built only where Qt is.
if(TARGET ui_qt)
  target_link_libraries(run_panels_bench PRIVATE app ui_qt Qt6::Widgets)
  target_compile_definitions(run_panels_bench PRIVATE SCUTTEL_BENCH_QT)
endif()
add_dependencies(run_panels_bench scuttel)
