# The text menus' fuzz target over entry patterns, conditions, effects and
# settings files (velko_fuzz_target; .ci/run.d/fuzz-menus.sh runs the
# libFuzzer program).
velko_fuzz_target(fuzz_menus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_menus.cpp VELKO_MENUS_FUZZ
  "Build the text menus' libFuzzer target (clang only)")

# The engine's public header must compile as C11.
add_library(menus_header_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/menus_header_c.c)
set_target_properties(menus_header_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(menus_header_c PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(menus_header_c PRIVATE -Wall -Wextra -pedantic)

# The settings file's reader meets files another user put in its place inside
# the sandbox.
if(TARGET menus_loop_test)
  target_compile_definitions(menus_loop_test PRIVATE
    VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh")
endif()

# The pass-phrase reader on a real terminal: tests/passphrase_driver runs it
# in a terminal of tests/pty_harness.h.
velko_terminal_driver(passphrase_test ${CMAKE_CURRENT_SOURCE_DIR}/passphrase_driver.cpp)
