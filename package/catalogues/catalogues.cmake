# The shipped translation catalogues: every catalogue source <lang>/<name>.msg
# is checked against the English one (vcat check: the same messages with the
# same printf conversions; the English core catalogue also against the values
# the text menus and the help viewer pass) and compiled (vcat compile) into
#   VELKO_CATALOGUE_DIR/db/<lang>/<name>.vdb
# beside a copy of the language table VELKO_CATALOGUE_DIR/trans.conf: the
# layout of a tool directory. The distribution puts this tree into the
# application directory, the tool directory of an installed system; `cmake
# --install` puts it into <prefix>/share/velko.
set(catalogue_src ${CMAKE_CURRENT_SOURCE_DIR}/catalogues)
set(catalogue_dir ${CMAKE_CURRENT_BINARY_DIR}/catalogues)
set(catalogue_reference_lang en_US)
file(GLOB catalogue_sources CONFIGURE_DEPENDS ${catalogue_src}/*/*.msg)

set(catalogue_outputs)
foreach(source IN LISTS catalogue_sources)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(lang_dir ${source} DIRECTORY)
  get_filename_component(lang ${lang_dir} NAME)
  set(reference ${catalogue_src}/${catalogue_reference_lang}/${name}.msg)
  set(output ${catalogue_dir}/db/${lang}/${name}.vdb)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${catalogue_dir}/db/${lang}
    COMMAND vcat check ${source} ${reference}
    COMMAND vcat compile ${source} ${output}
    DEPENDS ${source} ${reference} vcat
    COMMENT "Checking and compiling the catalogue ${lang}/${name}"
    VERBATIM)
  list(APPEND catalogue_outputs ${output})
endforeach()
add_custom_command(
  OUTPUT ${catalogue_dir}/trans.conf
  COMMAND ${CMAKE_COMMAND} -E copy ${catalogue_src}/trans.conf ${catalogue_dir}/trans.conf
  DEPENDS ${catalogue_src}/trans.conf
  VERBATIM)
list(APPEND catalogue_outputs ${catalogue_dir}/trans.conf)
add_custom_target(catalogues ALL DEPENDS ${catalogue_outputs})

set(VELKO_CATALOGUE_DIR ${catalogue_dir} PARENT_SCOPE)
set(VELKO_CATALOGUE_SOURCE_DIR ${catalogue_src} PARENT_SCOPE)
install(DIRECTORY ${catalogue_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velko)
