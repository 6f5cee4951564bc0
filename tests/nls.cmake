# The agreement-text tests compare the compiled-in texts with their data files.
if(TARGET installer_nls_test)
  target_compile_definitions(installer_nls_test
    PRIVATE NLS_EULA_DIR="${PROJECT_SOURCE_DIR}/installer/eula")
endif()
