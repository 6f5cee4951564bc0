# The pick screen's input fuzz target (velko_fuzz_target;
# .ci/run.d/fuzz-edit-pick.sh runs the libFuzzer
# program).
velko_fuzz_target(fuzz_pickscreen ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pickscreen.cpp VELKO_PICKSCREEN_FUZZ
  "Build the pick screen's libFuzzer target (clang only)")

# The screen image and the pick screen on a real terminal:
# tests/screen_driver runs them in a terminal of tests/pty_harness.h.
velko_terminal_driver(screen_test ${CMAKE_CURRENT_SOURCE_DIR}/screen_driver.cpp)
