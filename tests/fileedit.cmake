# The in-place editing tests run their full-file-system case inside the
# sandbox, on a small tmpfs of its own.
if(TARGET fileedit_test)
  target_compile_definitions(fileedit_test PRIVATE
    VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh")
endif()

# The interface must compile as C11.
add_library(fileedit_header_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/fileedit_header_c.c)
set_target_properties(fileedit_header_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(fileedit_header_c PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fileedit_header_c PRIVATE -Wall -Wextra -pedantic)
