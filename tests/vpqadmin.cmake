# The queue tool driven through a pseudo-terminal: a GoogleTest program that
# runs only inside the sandbox (it adds queues and their spool directories
# below /var/spool), started by tests/testbed_vpqadmin.sh.
if(TARGET vpzz_vpqadmin)
  add_executable(vpqadmin_pty ${CMAKE_CURRENT_SOURCE_DIR}/vpqadmin_pty.cpp)
  target_link_libraries(vpqadmin_pty PRIVATE velko GTest::gtest GTest::gtest_main)
  velko_terminal_test(vpqadmin_pty)
  add_test(NAME testbed_vpqadmin
    COMMAND ${CMAKE_COMMAND} -E env ${testbed_env}
      VPQADMIN=$<TARGET_FILE:vpzz_vpqadmin> VPQADMIN_PTY=$<TARGET_FILE:vpqadmin_pty>
      VPQADMIN_HELP=${PROJECT_SOURCE_DIR}/package/payload/help/vpqadmin.html
      sh ${CMAKE_CURRENT_SOURCE_DIR}/testbed_vpqadmin.sh)
  set_tests_properties(testbed_vpqadmin PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
