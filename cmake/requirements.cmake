# What the build and the test suite need from the machine, each with the
# Debian package that has it. A missing one stops the configuration with its
# name and its package, so nothing is left out of the build, and no test is
# dropped, because a tool is missing.
#
#   velko_require_programs(NAME:PACKAGE ...)   programs on PATH or in /usr/sbin, /sbin
#   velko_require_package(FOUND PACKAGE WHAT)  a find_package result
set(VELKO_MISSING "")

function(velko_require_programs)
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 program)
    list(GET parts 1 package)
    string(MAKE_C_IDENTIFIER ${program} id)
    find_program(VELKO_TOOL_${id} ${program} PATHS /usr/sbin /sbin)
    if(NOT VELKO_TOOL_${id})
      list(APPEND VELKO_MISSING "${program} (Debian package ${package})")
    endif()
  endforeach()
  set(VELKO_MISSING ${VELKO_MISSING} PARENT_SCOPE)
endfunction()

function(velko_require_package found package what)
  if(NOT ${found})
    list(APPEND VELKO_MISSING "${what} (Debian package ${package})")
  endif()
  set(VELKO_MISSING ${VELKO_MISSING} PARENT_SCOPE)
endfunction()

# Stops the configuration when anything required is missing.
function(velko_check_requirements)
  if(VELKO_MISSING)
    list(JOIN VELKO_MISSING "\n  " missing)
    message(FATAL_ERROR "This machine lacks what the build needs:\n  ${missing}\n"
      "Install the packages (see README.md, Set-up) and configure again.")
  endif()
endfunction()
