# The record database benchmark compares against Debian's tinycdb (libcdb-dev)
# when it is installed; without it those baselines are left out.
find_path(VELKO_CDB_INCLUDE_DIR cdb.h)
find_library(VELKO_CDB_LIBRARY cdb)
if(TARGET bench_db AND VELKO_CDB_INCLUDE_DIR AND VELKO_CDB_LIBRARY)
  target_compile_definitions(bench_db PRIVATE VELKO_HAVE_CDB)
  target_include_directories(bench_db PRIVATE ${VELKO_CDB_INCLUDE_DIR})
  target_link_libraries(bench_db PRIVATE ${VELKO_CDB_LIBRARY})
endif()

# The one-shot lookup benchmark times the vdb program itself.
if(TARGET bench_lookup AND TARGET vdb)
  target_compile_definitions(bench_lookup PRIVATE VELKO_VDB="$<TARGET_FILE:vdb>")
  add_dependencies(bench_lookup vdb)
elseif(TARGET bench_lookup)
  set_target_properties(bench_lookup PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
