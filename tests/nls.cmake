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

# Fuzzing of the language table and the catalogue source reader.
# fuzz_nls_smoke: the fuzz target fed by a driver of its own, so every
# compiler and the sanitizer build run it. With clang and -DVELKO_NLS_FUZZ=ON
# (the library then built with -fsanitize=fuzzer-no-link,address) fuzz_nls is
# the libFuzzer program; .ci/run.d/fuzz-nls.sh builds and runs it.
if(TARGET vcat_source)
  add_executable(fuzz_nls_smoke ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_nls.cpp)
  target_compile_definitions(fuzz_nls_smoke PRIVATE VELKO_FUZZ_DRIVER)
  target_link_libraries(fuzz_nls_smoke PRIVATE vcat_source velko)
  add_test(NAME fuzz_nls_smoke COMMAND fuzz_nls_smoke 3000)
  set_tests_properties(fuzz_nls_smoke PROPERTIES TIMEOUT 300)

  option(VELKO_NLS_FUZZ "Build the catalogue readers' libFuzzer target (clang only)" OFF)
  if(VELKO_NLS_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fuzz_nls ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_nls.cpp)
    target_compile_options(fuzz_nls PRIVATE -fsanitize=fuzzer,address)
    target_link_options(fuzz_nls PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(fuzz_nls PRIVATE vcat_source velko)
  endif()
endif()
