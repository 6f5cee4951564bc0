# Help viewer: the public header compiled as C11, and the helpview tool's
# command-line test (dump output, options, exit statuses).
add_library(help_header_c11 OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/help_header_c11.c)
target_include_directories(help_header_c11 PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(help_header_c11 PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(help_header_c11 PRIVATE -Wall -Wextra -pedantic)

if(TARGET helpview)
  add_test(NAME helpview_cli
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/helpview_test.sh $<TARGET_FILE:helpview> ${PROJECT_VERSION})
  set_tests_properties(helpview_cli PROPERTIES TIMEOUT 120)
endif()
