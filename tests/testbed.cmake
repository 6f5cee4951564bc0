# The installer's test bed: the throwaway-root sandbox, the SVR4 package tools
# and the sample package with its distribution.
#
# Shell tests tests/testbed_<name>.sh run through CTest with the places they
# need in their environment (see testbed_lib.sh). The ones that need the
# sandbox exit 77 where it cannot be made, which CTest reports as skipped.
set(testbed_setup "")
if(TARGET setup)
  set(testbed_setup $<TARGET_FILE:setup>)
endif()
set(testbed_env
  SANDBOX=${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh
  PKGADD=$<TARGET_FILE:pkgadd>
  INSTALLF=$<TARGET_FILE:installf>
  DIST_DIR=${VELKO_DIST_DIR}
  DIST_TREE=${VELKO_DIST_TREE}
  SETUP=${testbed_setup}
  ZCOMPRESS=$<TARGET_FILE:zcompress>
  BUILD_DIR=${CMAKE_BINARY_DIR})

function(testbed_test name)
  add_test(NAME testbed_${name}
    COMMAND ${CMAKE_COMMAND} -E env ${testbed_env} sh ${CMAKE_CURRENT_SOURCE_DIR}/testbed_${name}.sh)
  set_tests_properties(testbed_${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()

testbed_test(sandbox)

# The package formats of the stand-ins, tested without the sandbox.
target_link_libraries(testbed_svr4_test PRIVATE velko_svr4)
# These take the sample package from the distribution build.
foreach(name pkgadd installf dist programs fleet)
  testbed_test(${name})
endforeach()

# The fleet runs three roll-outs of several hosts each.
if(TEST testbed_fleet)
  set_tests_properties(testbed_fleet PROPERTIES TIMEOUT 1500)
endif()

# The roll-out playbook and its role pass ansible-lint; the role's module
# that takes the run log refuses what could be planted at its name.
add_test(NAME ansible_lint COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ansible_lint.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(ansible_lint PROPERTIES TIMEOUT 300)
add_test(NAME rollout_run_log
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_log_module_test.sh ${PROJECT_SOURCE_DIR})

# The project's command-line tools answer --help and --version (the queue
# tool, which logs every run in its application directory, answers them in
# testbed_programs).
set(option_tools $<TARGET_FILE:pkgadd> $<TARGET_FILE:installf> $<TARGET_FILE:zcompress>)
foreach(tool vcat vdb helpview)
  if(TARGET ${tool})
    list(APPEND option_tools $<TARGET_FILE:${tool}>)
  endif()
endforeach()
add_test(NAME tool_options
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tool_options.sh ${PROJECT_VERSION} ${option_tools})
