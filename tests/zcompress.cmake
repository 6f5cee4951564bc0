# The .Z writer of the distribution build, read back by the system's readers.
target_compile_definitions(zcompress_test PRIVATE
  VELKO_ZCOMPRESS="$<TARGET_FILE:zcompress>" VELKO_VERSION="${PROJECT_VERSION}")
add_dependencies(zcompress_test zcompress)
