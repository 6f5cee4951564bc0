# What the build needs from the machine, each with the Debian package that has
# it. A missing one stops the configuration with its name and its package,
# and the message ends with the apt-get line that installs them all, so
# nothing is left out of the build because a tool is missing. The package
# lists themselves are scripts/install-deps's (build, test, ci).
#
# Programs that only tests run (tmux, shellcheck, sshd, Ansible, mandoc...)
# are not asked for here: each test that runs one checks for it when it runs,
# and fails, naming the package and the apt-get line (tests/need.sh), so the
# main job builds without them and the suite still registers every test.
#
#   velko_require_programs(NAME:PACKAGE ...)   programs on PATH or in /usr/sbin, /sbin
#   velko_require_package(FOUND PACKAGE WHAT)  a find_package result
set(VELKO_MISSING "")
set(VELKO_MISSING_PACKAGES "")

function(velko_require_programs)
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 program)
    list(GET parts 1 package)
    string(MAKE_C_IDENTIFIER ${program} id)
    find_program(VELKO_TOOL_${id} ${program} PATHS /usr/sbin /sbin)
    if(NOT VELKO_TOOL_${id})
      list(APPEND VELKO_MISSING "${program} (Debian package ${package})")
      list(APPEND VELKO_MISSING_PACKAGES ${package})
    endif()
  endforeach()
  set(VELKO_MISSING ${VELKO_MISSING} PARENT_SCOPE)
  set(VELKO_MISSING_PACKAGES ${VELKO_MISSING_PACKAGES} PARENT_SCOPE)
endfunction()

# PACKAGE may name several packages, separated by blanks.
function(velko_require_package found package what)
  if(NOT ${found})
    list(APPEND VELKO_MISSING "${what} (Debian package ${package})")
    string(REPLACE " " ";" packages "${package}")
    list(APPEND VELKO_MISSING_PACKAGES ${packages})
  endif()
  set(VELKO_MISSING ${VELKO_MISSING} PARENT_SCOPE)
  set(VELKO_MISSING_PACKAGES ${VELKO_MISSING_PACKAGES} PARENT_SCOPE)
endfunction()

# Stops the configuration when anything required is missing.
function(velko_check_requirements)
  if(VELKO_MISSING)
    list(JOIN VELKO_MISSING "\n  " missing)
    list(REMOVE_DUPLICATES VELKO_MISSING_PACKAGES)
    list(JOIN VELKO_MISSING_PACKAGES " " packages)
    message(FATAL_ERROR "This machine lacks what the build needs:\n  ${missing}\n"
      "Install them (scripts/install-deps build does the same) and configure again, as root:\n"
      "  apt-get install -y --no-install-recommends ${packages}")
  endif()
endfunction()
