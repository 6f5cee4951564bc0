# The agreement-text tests compare the compiled-in texts with their data files.
if(TARGET installer_nls_test)
  target_compile_definitions(installer_nls_test
    PRIVATE NLS_EULA_DIR="${PROJECT_SOURCE_DIR}/installer/eula")
endif()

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

# The shipped catalogues: built ones, and the distribution's tree when built.
if(TARGET nls_shipped_test)
  target_compile_definitions(nls_shipped_test PRIVATE
    NLS_CATALOGUE_DIR="${VELKO_CATALOGUE_DIR}" NLS_DIST_TREE="${VELKO_DIST_TREE}")
  add_dependencies(nls_shipped_test catalogues)
  if(TARGET dist)
    add_dependencies(nls_shipped_test dist)
  endif()
endif()

# Fuzzing of the language table and the catalogue source reader
# (velko_fuzz_target; .ci/run.d/fuzz-nls.sh runs the libFuzzer program).
if(TARGET vcat_source)
  velko_fuzz_target(fuzz_nls ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_nls.cpp VELKO_NLS_FUZZ
    "Build the catalogue readers' libFuzzer target (clang only)" LIBS vcat_source)
endif()
