# The README against the build (tests/readme_test.sh), and the packages the
# suite needs: every one that scripts/install-deps lists for `test` is
# installed, or this test fails with the apt-get line that installs them all.
get_property(readme_subsystems GLOBAL PROPERTY VELKO_SUBSYSTEMS)
add_test(NAME readme
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/readme_test.sh ${PROJECT_SOURCE_DIR}/README.md
          ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/.ci/run.d
          "${readme_subsystems}" "${VELKO_CXX_HEADERS}")
set_tests_properties(readme PROPERTIES TIMEOUT 120)
add_test(NAME test_requirements COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/install-deps --missing test)
