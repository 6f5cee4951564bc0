# The agreement-text tests compare the compiled-in texts with their data files.
if(TARGET installer_nls_test)
  target_compile_definitions(installer_nls_test
    PRIVATE NLS_EULA_DIR="${PROJECT_SOURCE_DIR}/installer/eula")
endif()

# The catalogue's public header must compile as C11.
add_library(nls_header_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/nls_header_c.c)
set_target_properties(nls_header_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(nls_header_c PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(nls_header_c PRIVATE -Wall -Wextra -pedantic)

# The catalogue tool: its source reader in a test program, the tool itself
# on the command line.
if(TARGET vcat_test AND TARGET vcat_source)
  target_link_libraries(vcat_test PRIVATE vcat_source)
endif()
if(TARGET vcat)
  add_test(NAME vcat_cli COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vcat_test.sh
    $<TARGET_FILE:vcat> $<TARGET_FILE:vdb>)
  set_tests_properties(vcat_cli PROPERTIES TIMEOUT 120)
endif()
