# The record database benchmark compares against Debian's tinycdb (libcdb-dev)
# when it is installed; without it those baselines are left out.
find_path(VELKO_CDB_INCLUDE_DIR cdb.h)
find_library(VELKO_CDB_LIBRARY cdb)
if(TARGET bench_db AND VELKO_CDB_INCLUDE_DIR AND VELKO_CDB_LIBRARY)
  target_compile_definitions(bench_db PRIVATE VELKO_HAVE_CDB)
  target_include_directories(bench_db PRIVATE ${VELKO_CDB_INCLUDE_DIR})
  target_link_libraries(bench_db PRIVATE ${VELKO_CDB_LIBRARY})
endif()
