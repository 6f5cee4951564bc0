# The in-place editing tests run their full-file-system case inside the
# sandbox, on a small tmpfs of its own.
if(TARGET fileedit_test)
  target_compile_definitions(fileedit_test PRIVATE
    VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh")
endif()

# fuzz_fileedit_smoke: the edits' fuzz target fed by a driver of its own
# (fixed seeds and pseudo-random mutations), so every compiler and the
# sanitizer build run it. With clang and -DVELKO_FILEEDIT_FUZZ=ON (the
# library then built with -fsanitize=fuzzer-no-link,address) fuzz_fileedit
# is the libFuzzer program; .ci/run.d/fuzz-edit-pick.sh builds and runs it.
add_executable(fuzz_fileedit_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_fileedit.cpp)
target_compile_definitions(fuzz_fileedit_smoke PRIVATE VELKO_FUZZ_DRIVER)
target_link_libraries(fuzz_fileedit_smoke PRIVATE velko)
add_test(NAME fuzz_fileedit_smoke COMMAND fuzz_fileedit_smoke 2000)
set_tests_properties(fuzz_fileedit_smoke PROPERTIES TIMEOUT 300)

option(VELKO_FILEEDIT_FUZZ "Build the in-place edits' libFuzzer target (clang only)" OFF)
if(VELKO_FILEEDIT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_fileedit ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_fileedit.cpp)
  target_compile_options(fuzz_fileedit PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_fileedit PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_fileedit PRIVATE velko)
endif()
