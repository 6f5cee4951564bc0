# The in-place editing tests run their full-file-system case inside the
# sandbox, on a small tmpfs of its own.
if(TARGET fileedit_test)
  target_compile_definitions(fileedit_test PRIVATE
    VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh")
endif()

# The in-place edits' fuzz target (velko_fuzz_target; .ci/run.d/fuzz-edit-pick.sh runs the libFuzzer
# program).
velko_fuzz_target(fuzz_fileedit ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_fileedit.cpp VELKO_FILEEDIT_FUZZ
  "Build the in-place edits' libFuzzer target (clang only)" ROUNDS 2000)
