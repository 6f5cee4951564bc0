# The catalogue benchmark compiles its catalogue with the catalogue tool's
# source library.
if(TARGET bench_nls AND TARGET vcat_source)
  target_link_libraries(bench_nls PRIVATE vcat_source)
endif()
