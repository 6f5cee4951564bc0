# fuzz_pickscreen_smoke: the pick screen's input fuzz target fed by a driver
# of its own (fixed seeds and pseudo-random mutations), so every compiler and
# the sanitizer build run it. With clang and -DVELKO_PICKSCREEN_FUZZ=ON (the
# library then built with -fsanitize=fuzzer-no-link,address) fuzz_pickscreen
# is the libFuzzer program; .ci/run.d/fuzz-edit-pick.sh builds and runs it.
add_executable(fuzz_pickscreen_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pickscreen.cpp)
target_compile_definitions(fuzz_pickscreen_smoke PRIVATE VELKO_FUZZ_DRIVER)
target_link_libraries(fuzz_pickscreen_smoke PRIVATE velko)
add_test(NAME fuzz_pickscreen_smoke COMMAND fuzz_pickscreen_smoke 3000)
set_tests_properties(fuzz_pickscreen_smoke PROPERTIES TIMEOUT 300)

option(VELKO_PICKSCREEN_FUZZ "Build the pick screen's libFuzzer target (clang only)" OFF)
if(VELKO_PICKSCREEN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_pickscreen ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pickscreen.cpp)
  target_compile_options(fuzz_pickscreen PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_pickscreen PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_pickscreen PRIVATE velko)
endif()
