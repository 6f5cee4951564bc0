# The help viewer benchmark starts the helpview program it measures.
if(TARGET bench_help AND TARGET helpview)
  target_compile_definitions(bench_help PRIVATE HELPVIEW_PATH="$<TARGET_FILE:helpview>")
  add_dependencies(bench_help helpview)
endif()
