# The pick screen's input fuzz target (velko_fuzz_target;
# .ci/run.d/fuzz-edit-pick.sh runs the libFuzzer
# program).
velko_fuzz_target(fuzz_pickscreen ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pickscreen.cpp VELKO_PICKSCREEN_FUZZ
  "Build the pick screen's libFuzzer target (clang only)")
