# The three interface-script templates, compiled into velko_installer.
#
# Each template is a shell file installer/scripts/<name>.sh, taken byte for
# byte but for its line "# common.sh", which becomes the text of
# installer/scripts/common.sh (what the three share). Every "%s" in a template
# is a place the installer fills (its application directory, names of the
# package), and a template may hold no other "%", so that a stray one cannot
# become a place of its own. At build time this same file, run as a script
# (cmake -DSCRIPT_DIR=<dir> -DOUTPUT=<file> [-DASSEMBLED_DIR=<dir>] -P
# scripts.cmake), turns them into one C++ source holding each template as a
# byte array, and writes the templates as put together into ASSEMBLED_DIR
# (for shellcheck); the source is rebuilt whenever a template changes. A
# missing or empty template, one without its "# common.sh" line, or one with
# a stray "%" stops the build.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(queue_script_dir ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
  set(queue_script_source ${CMAKE_CURRENT_BINARY_DIR}/interface_scripts.cpp)
  set(VELKO_INTERFACE_SCRIPTS_DIR ${CMAKE_CURRENT_BINARY_DIR}/interface-scripts
      CACHE INTERNAL "The interface-script templates as put together")
  file(GLOB queue_script_files CONFIGURE_DEPENDS ${queue_script_dir}/*.sh)
  add_custom_command(
    OUTPUT ${queue_script_source}
    BYPRODUCTS ${VELKO_INTERFACE_SCRIPTS_DIR}/print-interface.sh
               ${VELKO_INTERFACE_SCRIPTS_DIR}/driver-interface.sh
               ${VELKO_INTERFACE_SCRIPTS_DIR}/filter-interface.sh
    COMMAND ${CMAKE_COMMAND} -DSCRIPT_DIR=${queue_script_dir} -DOUTPUT=${queue_script_source}
            -DASSEMBLED_DIR=${VELKO_INTERFACE_SCRIPTS_DIR} -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE} ${queue_script_files}
    COMMENT "Embedding the interface-script templates"
    VERBATIM)
  target_sources(velko_installer PRIVATE ${queue_script_source})
  return()
endif()

if(NOT DEFINED SCRIPT_DIR OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "scripts.cmake as a script needs SCRIPT_DIR and OUTPUT")
endif()

# Template file and the name of its text.
set(templates
  print-interface  pPrintInterfaceTemplate
  driver-interface pDriverInterfaceTemplate
  filter-interface pFilterInterfaceTemplate)

# Twenty bytes (forty hex digits) per line of the generated source.
set(row "")
foreach(i RANGE 1 40)
  string(APPEND row "[0-9a-f]")
endforeach()

set(common "")
if(EXISTS ${SCRIPT_DIR}/common.sh)
  file(READ ${SCRIPT_DIR}/common.sh common)
endif()
if(common STREQUAL "")
  message(FATAL_ERROR "interface-script part ${SCRIPT_DIR}/common.sh is missing or empty")
endif()
get_filename_component(work ${OUTPUT} DIRECTORY)
set(work ${work}/interface-scripts.work)
file(MAKE_DIRECTORY ${work})

set(out "// Generated from installer/scripts/*.sh by installer/scripts.cmake; do not edit.\n")
string(APPEND out "#include \"installer/internal.h\"\n\nnamespace {\n")
set(defs "")
list(LENGTH templates count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET templates ${i} key)
  list(GET templates ${j} name)
  set(file ${SCRIPT_DIR}/${key}.sh)
  set(text "")
  if(EXISTS ${file})
    file(READ ${file} text)
  endif()
  if(text STREQUAL "")
    message(FATAL_ERROR "interface-script template ${file} is missing or empty")
  endif()
  string(FIND "${text}" "\n# common.sh\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "interface-script template ${file} has no line '# common.sh'")
  endif()
  string(REPLACE "\n# common.sh\n" "\n${common}" text "${text}")
  string(REPLACE "%s" "" rest "${text}")
  string(FIND "${rest}" "%" stray)
  if(NOT stray EQUAL -1)
    message(FATAL_ERROR "interface-script template ${file} holds a '%' that is no '%s'")
  endif()
  # The text as put together, once as a file: its bytes are the array's.
  file(WRITE ${work}/${key}.sh "${text}")
  if(DEFINED ASSEMBLED_DIR)
    file(MAKE_DIRECTORY ${ASSEMBLED_DIR})
    file(WRITE ${ASSEMBLED_DIR}/${key}.sh "${text}")
  endif()
  file(READ ${work}/${key}.sh hex HEX)
  string(REGEX REPLACE "(${row})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(MAKE_C_IDENTIFIER "${key}" id)
  string(APPEND out "\nconst char k_${id}[] = {\n${hex}\n'\\0'};\n")
  string(APPEND defs "const char* const ${name} = k_${id};\n")
endforeach()
string(APPEND out "\n}  // namespace\n\nnamespace setup_internal {\n\n${defs}\n}  // namespace setup_internal\n")

file(WRITE ${OUTPUT} "${out}")
