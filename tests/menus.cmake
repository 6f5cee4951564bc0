# The text menus' fuzz target (entry patterns, conditions, effects and
# settings files).
#
# fuzz_menus_smoke: the target fed by a driver of its own (fixed seeds and
# pseudo-random mutations), so every compiler and the sanitizer build run it.
# With clang and -DVELKO_MENUS_FUZZ=ON (the library then built with
# -fsanitize=fuzzer-no-link,address) fuzz_menus is the libFuzzer program;
# .ci/run.d/fuzz-menus.sh builds and runs it.
add_executable(fuzz_menus_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_menus.cpp)
target_compile_definitions(fuzz_menus_smoke PRIVATE VELKO_FUZZ_DRIVER)
target_link_libraries(fuzz_menus_smoke PRIVATE velko)
add_test(NAME fuzz_menus_smoke COMMAND fuzz_menus_smoke 3000)
set_tests_properties(fuzz_menus_smoke PROPERTIES TIMEOUT 300)

option(VELKO_MENUS_FUZZ "Build the text menus' libFuzzer target (clang only)" OFF)
if(VELKO_MENUS_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_menus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_menus.cpp)
  target_compile_options(fuzz_menus PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_menus PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_menus PRIVATE velko)
endif()
