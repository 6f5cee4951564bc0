# The three interface-script templates, compiled into velko_installer.
#
# Each template is a shell file installer/scripts/<name>.sh, taken byte for
# byte; every "%s" in it is a place the installer fills (its application
# directory, names of the package), and a template may hold no other "%", so
# that a stray one cannot become a place of its own. At build time this same
# file, run as a script (cmake -DSCRIPT_DIR=<dir> -DOUTPUT=<file> -P
# scripts.cmake), turns them into one C++ source holding each template as a
# byte array; the source is rebuilt whenever a template changes. A missing or
# empty template, or one with a stray "%", stops the build.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(queue_script_dir ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
  set(queue_script_source ${CMAKE_CURRENT_BINARY_DIR}/interface_scripts.cpp)
  file(GLOB queue_script_files CONFIGURE_DEPENDS ${queue_script_dir}/*.sh)
  add_custom_command(
    OUTPUT ${queue_script_source}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT_DIR=${queue_script_dir} -DOUTPUT=${queue_script_source}
            -P ${CMAKE_CURRENT_LIST_FILE}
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
  string(REPLACE "%s" "" rest "${text}")
  string(FIND "${rest}" "%" stray)
  if(NOT stray EQUAL -1)
    message(FATAL_ERROR "interface-script template ${file} holds a '%' that is no '%s'")
  endif()
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "(${row})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(MAKE_C_IDENTIFIER "${key}" id)
  string(APPEND out "\nconst char k_${id}[] = {\n${hex}\n'\\0'};\n")
  string(APPEND defs "const char* const ${name} = k_${id};\n")
endforeach()
string(APPEND out "\n}  // namespace\n\nnamespace setup_internal {\n\n${defs}\n}  // namespace setup_internal\n")

file(WRITE ${OUTPUT} "${out}")
