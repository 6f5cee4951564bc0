# Help viewer: the helpview tool's command-line test (dump output, options,
# exit statuses). (help/help.h compiles alone as C11 in tests/headers.cmake.)

if(TARGET helpview)
  add_test(NAME helpview_cli
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/helpview_test.sh $<TARGET_FILE:helpview> ${PROJECT_VERSION})
  set_tests_properties(helpview_cli PROPERTIES TIMEOUT 120)
endif()

# The fuzz target over the parser and the layout together
# (velko_fuzz_target; .ci/run.d/fuzz-help.sh runs the libFuzzer program).
velko_fuzz_target(fuzz_help ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_help.cpp VELKO_HELP_FUZZ
  "Build the help viewer's libFuzzer target (clang only)")

# The help menu in a real pseudo-terminal (tests/pty_harness.h): helpview
# with the shipped catalogues, on test pages and on the queue tool's pages.
if(TARGET helpview_pty_test)
  target_compile_definitions(helpview_pty_test PRIVATE
    HELPVIEW="$<TARGET_FILE:helpview>"
    CATALOGUES="${VELKO_CATALOGUE_DIR}"
    SHIPPED_HELP="${PROJECT_SOURCE_DIR}/package/payload/help/vpqadmin.html")
  add_dependencies(helpview_pty_test helpview catalogues)
endif()
