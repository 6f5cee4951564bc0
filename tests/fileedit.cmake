# The in-place editing tests run their full-file-system case inside the
# sandbox, on a small tmpfs of its own.
if(TARGET fileedit_test)
  target_compile_definitions(fileedit_test PRIVATE
    VELKO_SANDBOX="${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh")
endif()
