# The installed library as its users see it, and the distribution built a
# second time in another build tree (tests/install_layout.sh,
# tests/dist_reproducible.sh).
set(install_extra_flags)
if(VELKO_SANITIZE)
  set(install_extra_flags -fsanitize=address,undefined)
endif()
add_test(NAME install_layout
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_layout.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
    ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${install_extra_flags})
set_tests_properties(install_layout PROPERTIES TIMEOUT 300)

if(TARGET dist)
  # The settings that shape the programs and the archive go to the second
  # tree. A sanitizer build's own distribution is not compared: GCC writes
  # the sanitizers' source locations without the path maps, so its programs
  # name the build tree. There the distribution without sanitizers is built
  # twice instead, in two trees of the test's own.
  set(dist_args ${VELKO_DIST_DIR} ${VELKO_DIST_TREE})
  set(dist_sanitize ${VELKO_SANITIZE})
  if(VELKO_SANITIZE)
    set(dist_args --twice)
    set(dist_sanitize OFF)
  endif()
  add_test(NAME dist_reproducible
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/dist_reproducible.sh ${PROJECT_SOURCE_DIR} ${dist_args}
      -G ${CMAKE_GENERATOR}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
      -DVELKO_SANITIZE=${dist_sanitize}
      -DVELKO_DIST_PIECE_SIZE=${VELKO_DIST_PIECE_SIZE} -DVELKO_DIST_MTIME=${VELKO_DIST_MTIME})
  set_tests_properties(dist_reproducible PROPERTIES TIMEOUT 900)
endif()
