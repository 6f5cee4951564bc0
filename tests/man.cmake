# The manual pages (man/): each lints clean with mandoc and names the options
# and commands its program's --help names (tests/man_pages.sh). setup runs
# only inside the sandbox.
set(man_check sh ${CMAKE_CURRENT_SOURCE_DIR}/man_pages.sh)
set(man_dir ${PROJECT_SOURCE_DIR}/man)
foreach(tool vdb vcat helpview)
  add_test(NAME man_${tool} COMMAND ${man_check} ${man_dir}/${tool}.1 ${tool} $<TARGET_FILE:${tool}>)
endforeach()
add_test(NAME man_vpqadmin
  COMMAND ${man_check} ${man_dir}/vpqadmin.8 vpqadmin $<TARGET_FILE:vpzz_vpqadmin>)
add_test(NAME man_setup
  COMMAND ${man_check} ${man_dir}/setup.8 setup
          bash ${CMAKE_CURRENT_SOURCE_DIR}/sandbox.sh --copy $<TARGET_FILE:setup>:/dist/setup
          --cwd /dist -- timeout 60 /dist/setup)
set_tests_properties(man_vdb man_vcat man_helpview man_vpqadmin man_setup PROPERTIES TIMEOUT 120)
