# Jobs through the installed interface scripts with real print subsystems
# (tests/testbed_printing.sh). LPRng and CUPS are Debian's packages, fetched
# once into the build tree by tests/print_packages.sh (the print_packages_*
# tests, each a fixture of its subsystem's test) and unpacked inside the
# sandbox only; a fetch that fails (no network) fails its test and the
# subsystem's test with a plain message. System V lp is played by the test.
if(TARGET velko_installer AND TARGET installer_step)
  set(print_packages_dir ${CMAKE_BINARY_DIR}/print-packages)
  set(printing_env
    SANDBOX=${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh
    BUILD_DIR=${CMAKE_BINARY_DIR}
    INSTALLER_STEP=$<TARGET_FILE:installer_step>
    PROGRAMS=$<TARGET_FILE_DIR:vpzz_vsf>
    PRINT_PACKAGES=${print_packages_dir})
  foreach(kind lprng cups v5)
    add_test(NAME testbed_printing_${kind}
      COMMAND ${CMAKE_COMMAND} -E env ${printing_env}
              sh ${CMAKE_CURRENT_SOURCE_DIR}/testbed_printing.sh ${kind})
    set_tests_properties(testbed_printing_${kind} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    if(NOT kind STREQUAL "v5")
      add_test(NAME print_packages_${kind}
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/print_packages.sh ${print_packages_dir}/${kind} ${kind})
      set_tests_properties(print_packages_${kind} PROPERTIES
        FIXTURES_SETUP print_packages_${kind} TIMEOUT 300)
      set_tests_properties(testbed_printing_${kind} PROPERTIES
        FIXTURES_REQUIRED print_packages_${kind})
    endif()
  endforeach()
endif()

# The fetch without network fails plainly.
add_test(NAME print_packages_offline COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/print_packages_offline.sh)

# The script templates: shellcheck finds no fault, a stray '%' stops the build.
add_test(NAME interface_templates
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/interface_templates_test.sh ${CMAKE_COMMAND}
          ${VELKO_INTERFACE_SCRIPTS_DIR})
