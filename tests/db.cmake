# Record databases: the vdb tool's command-line test and the fuzz target over
# both readers (velko_fuzz_target; .ci/run.d/fuzz-db.sh runs the libFuzzer
# program).
if(TARGET vdb)
  add_test(NAME vdb_cli COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vdb_test.sh $<TARGET_FILE:vdb> ${PROJECT_VERSION})
  set_tests_properties(vdb_cli PROPERTIES TIMEOUT 120)
endif()

velko_fuzz_target(fuzz_db ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_db.cpp VELKO_DB_FUZZ
  "Build the record database's libFuzzer target (clang only)")
