# Installer tests: every tests/installer_*_test.cpp but the languages' test
# runs the installer, or one of its steps, inside the throwaway-root sandbox
# tests/sandbox.sh. They get the paths of the sandbox, of `setup`, of the step
# runner installer_step and of the sample distribution compiled in.
if(TARGET velko_installer)
  add_executable(installer_step ${CMAKE_CURRENT_SOURCE_DIR}/installer_step.cpp)
  target_link_libraries(installer_step PRIVATE velko_installer)

  file(GLOB installer_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/installer_*_test.cpp)
  foreach(source IN LISTS installer_tests)
    get_filename_component(name ${source} NAME_WE)
    if(name STREQUAL "installer_nls_test" OR NOT TARGET ${name})
      continue()
    endif()
    target_compile_definitions(${name} PRIVATE
      VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh"
      VELKO_INSTALLER_STEP="$<TARGET_FILE:installer_step>"
      VELKO_BUILD_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(${name} installer_step)
    if(TARGET setup)
      target_compile_definitions(${name} PRIVATE VELKO_SETUP="$<TARGET_FILE:setup>")
      add_dependencies(${name} setup)
    endif()
    # Whole runs use the sample distribution and the package tools.
    target_compile_definitions(${name} PRIVATE
      VELKO_DIST_DIR="${VELKO_DIST_DIR}"
      VELKO_PKGADD="$<TARGET_FILE:pkgadd>"
      VELKO_INSTALLF="$<TARGET_FILE:installf>")
    add_dependencies(${name} dist pkgadd installf)
  endforeach()
endif()
