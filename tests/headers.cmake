# The public headers stand alone: each compiles on its own as C11 (the C
# interface) and as C++20, without warnings. A header that needs another one
# first, uses a C++-only construct or includes a private header fails the
# build here. The C++ conveniences (VELKO_CXX_HEADERS) are compiled as C++
# only.
set(header_c_sources)
set(header_cxx_sources)
foreach(header IN LISTS VELKO_PUBLIC_HEADERS)
  string(MAKE_C_IDENTIFIER ${header} id)
  set(content "#include \"${header}\"\nint velko_header_${id};\n")
  if(NOT header IN_LIST VELKO_CXX_HEADERS)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/headers/${id}.c CONTENT "${content}")
    list(APPEND header_c_sources ${CMAKE_CURRENT_BINARY_DIR}/headers/${id}.c)
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/headers/${id}.cpp CONTENT "${content}")
  list(APPEND header_cxx_sources ${CMAKE_CURRENT_BINARY_DIR}/headers/${id}.cpp)
endforeach()
add_library(velko_headers_alone OBJECT ${header_c_sources} ${header_cxx_sources})
set_target_properties(velko_headers_alone PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(velko_headers_alone PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(velko_headers_alone PRIVATE -Wpedantic -Werror)
