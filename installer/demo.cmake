# Target `demo`: builds the distribution and runs one complete fresh
# installation of it inside the throwaway-root sandbox (installer/demo.sh),
# the agreement answered with "y", then lists what was installed and the run
# log. The target is defined once the whole project is read, when the
# distribution (package/) and the package tools (platform/) are known.
function(velko_add_demo)
  add_custom_target(demo
    COMMAND sh ${CMAKE_SOURCE_DIR}/installer/demo.sh ${CMAKE_SOURCE_DIR}/tests/sandbox.sh
      ${VELKO_DIST_DIR} $<TARGET_FILE:pkgadd> $<TARGET_FILE:installf>
    DEPENDS dist pkgadd installf
    USES_TERMINAL
    COMMENT "One fresh installation of the distribution in the sandbox"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velko_add_demo)
