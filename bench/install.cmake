# The installation benchmark runs setup from a distribution of its own inside
# the sandbox; it needs the installer, the sample package's tree and the
# package tools.
if(TARGET bench_install)
  if(TARGET setup AND TARGET pkgadd AND TARGET installf AND VELKO_DIST_TREE)
    target_compile_definitions(bench_install PRIVATE
      VELKO_SANDBOX="${CMAKE_SOURCE_DIR}/tests/sandbox.sh"
      VELKO_SETUP="$<TARGET_FILE:setup>"
      VELKO_PKGADD="$<TARGET_FILE:pkgadd>"
      VELKO_INSTALLF="$<TARGET_FILE:installf>"
      VELKO_DIST_TREE="${VELKO_DIST_TREE}")
    add_dependencies(bench_install setup pkgadd installf dist)
  else()
    set_target_properties(bench_install PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endif()
