# Help viewer: the helpview tool's command-line test (dump output, options,
# exit statuses). (help/help.h compiles alone as C11 in tests/headers.cmake.)

if(TARGET helpview)
  add_test(NAME helpview_cli
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/helpview_test.sh $<TARGET_FILE:helpview> ${PROJECT_VERSION})
  set_tests_properties(helpview_cli PROPERTIES TIMEOUT 120)
endif()

# fuzz_help_smoke: the fuzz target over parser and layout fed by a driver of
# its own (fixed seeds and mutations), so every compiler and the sanitizer
# build run it. With clang and -DVELKO_HELP_FUZZ=ON (the library then built
# with -fsanitize=fuzzer-no-link,address) fuzz_help is the libFuzzer
# program; .ci/run.d/fuzz-help.sh builds and runs it.
add_executable(fuzz_help_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_help.cpp)
target_compile_definitions(fuzz_help_smoke PRIVATE VELKO_FUZZ_DRIVER)
target_link_libraries(fuzz_help_smoke PRIVATE velko)
add_test(NAME fuzz_help_smoke COMMAND fuzz_help_smoke 3000)
set_tests_properties(fuzz_help_smoke PROPERTIES TIMEOUT 300)

option(VELKO_HELP_FUZZ "Build the help viewer's libFuzzer target (clang only)" OFF)
if(VELKO_HELP_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_help ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_help.cpp)
  target_compile_options(fuzz_help PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_help PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_help PRIVATE velko)
endif()

# The help menu in a real pseudo-terminal (tests/pty_harness.h): helpview
# with the shipped catalogues, on test pages and on the queue tool's pages.
if(TARGET helpview_pty_test)
  target_compile_definitions(helpview_pty_test PRIVATE
    HELPVIEW="$<TARGET_FILE:helpview>"
    CATALOGUES="${VELKO_CATALOGUE_DIR}"
    SHIPPED_HELP="${PROJECT_SOURCE_DIR}/package/payload/help/vpqadmin.html")
  add_dependencies(helpview_pty_test helpview catalogues)
endif()
