# The sixteen agreement texts, compiled into velko_installer.
#
# Each text is a data file installer/eula/<language key>.txt, taken byte for
# byte (byte-order mark, line ends, no final newline). At build time this same
# file, run as a script (cmake -DEULA_DIR=<dir> -DOUTPUT=<file> -P
# languages.cmake), turns them into one C++ source holding each text as a byte
# array; the source is rebuilt whenever a text changes. A missing or empty
# text stops the build: the installer must never ask to accept an agreement
# it cannot show.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(nls_eula_dir ${CMAKE_CURRENT_SOURCE_DIR}/eula)
  set(nls_eula_script ${CMAKE_CURRENT_LIST_FILE})
  set(nls_eula_source ${CMAKE_CURRENT_BINARY_DIR}/eula_texts.cpp)

  # Files appearing later re-run the configuration, so that they become
  # dependencies of the generated source.
  file(GLOB nls_eula_files CONFIGURE_DEPENDS ${nls_eula_dir}/*.txt)

  add_custom_command(
    OUTPUT ${nls_eula_source}
    COMMAND ${CMAKE_COMMAND} -DEULA_DIR=${nls_eula_dir} -DOUTPUT=${nls_eula_source}
            -P ${nls_eula_script}
    DEPENDS ${nls_eula_script} ${nls_eula_files}
    COMMENT "Embedding the agreement texts"
    VERBATIM)
  target_sources(velko_installer PRIVATE ${nls_eula_source})
  return()
endif()

if(NOT DEFINED EULA_DIR OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "languages.cmake as a script needs EULA_DIR and OUTPUT")
endif()

# Language key and the name of its text, in the order of the agreement list.
set(texts
  en_US pEnglishEULA    es_ES pSpanishEULA    it_IT pItalianEULA
  fr_FR pFrenchEULA     ge_GE pGermanEULA     pr_BR pPortugueseEULA
  cs_CZ pCzechEULA      fi_FI pFinnishEULA    hu_HU pHungarianEULA
  nl_NL pDutchEULA      no_NO pNorwegianEULA  pl_PL pPolishEULA
  ru_RU pRussianEULA    sv_SE pSwedishEULA    tr_TR pTurkishEULA
  da_DK pDanishEULA)

# Twenty bytes (forty hex digits) per line of the generated source.
set(row "")
foreach(i RANGE 1 40)
  string(APPEND row "[0-9a-f]")
endforeach()

set(out "// Generated from installer/eula/*.txt by installer/languages.cmake; do not edit.\n")
string(APPEND out "#include \"installer/nls.h\"\n\nnamespace {\n")
set(defs "")
list(LENGTH texts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET texts ${i} key)
  list(GET texts ${j} name)
  set(file ${EULA_DIR}/${key}.txt)
  set(hex "")
  if(EXISTS ${file})
    file(READ ${file} hex HEX)
  endif()
  if(hex STREQUAL "")
    message(FATAL_ERROR "agreement text ${file} is missing or empty")
  endif()
  string(REGEX REPLACE "(${row})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," hex "${hex}")
  string(APPEND out "\nconst char k_${key}[] = {\n${hex}\n'\\0'};\n")
  string(APPEND defs "const char* const ${name} = k_${key};\n")
endforeach()
string(APPEND out "\n}  // namespace\n\n${defs}")

file(WRITE ${OUTPUT} "${out}")
