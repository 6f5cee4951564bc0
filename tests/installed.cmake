# Programs run from an installation of this build into a scratch prefix
# (tests/installed_test.cpp): the installed help viewer, which finds its
# catalogues without options, and projects built against the installed
# package (find_package and pkg-config): a catalogue compiled with
# velko::vcat, and the example program examples/queues driven in a terminal.
velko_require_programs(pkg-config:pkg-config)
set(VELKO_MISSING ${VELKO_MISSING} PARENT_SCOPE)
if(TARGET installed_test)
  # A sanitizer build installs a library built with the sanitizers, so the
  # outside programs are built with them too.
  set(outside_flags "")
  if(VELKO_SANITIZE)
    set(outside_flags "-fsanitize=address,undefined")
  endif()
  target_compile_definitions(installed_test PRIVATE
    OUTSIDE_FLAGS="${outside_flags}"
    BUILD_DIR="${CMAKE_BINARY_DIR}"
    CMAKE_COMMAND="${CMAKE_COMMAND}"
    EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/queues")
  add_dependencies(installed_test helpview vdb vcat catalogues)
endif()
