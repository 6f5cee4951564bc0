# Record databases: the vdb tool's command-line test and the fuzz target.
#
# fuzz_db_smoke: the fuzz target fed by a driver of its own (fixed seeds and
# pseudo-random mutations), so every compiler and the sanitizer build run it.
# With clang and -DVELKO_DB_FUZZ=ON (the library then built with
# -fsanitize=fuzzer-no-link,address) fuzz_db is the libFuzzer program;
# .ci/run.d/fuzz-db.sh builds and runs it.
if(TARGET vdb)
  add_test(NAME vdb_cli COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vdb_test.sh $<TARGET_FILE:vdb> ${PROJECT_VERSION})
  set_tests_properties(vdb_cli PROPERTIES TIMEOUT 120)
endif()

add_executable(fuzz_db_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_db.cpp)
target_compile_definitions(fuzz_db_smoke PRIVATE VELKO_FUZZ_DRIVER)
target_link_libraries(fuzz_db_smoke PRIVATE velko)
add_test(NAME fuzz_db_smoke COMMAND fuzz_db_smoke 3000)
set_tests_properties(fuzz_db_smoke PROPERTIES TIMEOUT 300)

option(VELKO_DB_FUZZ "Build the record database's libFuzzer target (clang only)" OFF)
if(VELKO_DB_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_db ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_db.cpp)
  target_compile_options(fuzz_db PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_db PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_db PRIVATE velko)
endif()
