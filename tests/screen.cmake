# The pick screen's and the pass-phrase reader's interfaces must compile as
# C11.
add_library(screen_headers_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/screen_headers_c.c)
set_target_properties(screen_headers_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(screen_headers_c PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(screen_headers_c PRIVATE -Wall -Wextra -pedantic)
