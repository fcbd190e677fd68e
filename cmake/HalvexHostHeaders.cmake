# Header-only dependencies for a cross build that has no packages of its own
# (MinGW on Debian): the host's spdlog and fmt headers, seen through a
# directory that holds nothing else, so that no other host header leaks into
# the target's include path. GoogleTest is built from the sources Debian's
# googletest package installs.
set(_halvex_host_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_halvex_host_include})
set(_halvex_host_dirs spdlog fmt)
if(NOT HALVEX_WITH_YAML)
  # Without a yaml-cpp of the target, its headers still let the settings codec compile.
  list(APPEND _halvex_host_dirs yaml-cpp)
endif()
foreach(dir IN LISTS _halvex_host_dirs)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install the Debian package that provides it")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${_halvex_host_include}/${dir} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${_halvex_host_include}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_halvex_host_include}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

add_library(spdlog::spdlog INTERFACE IMPORTED GLOBAL)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${_halvex_host_include}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_halvex_host_include}
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_HEADER_ONLY;SPDLOG_FMT_EXTERNAL"
  INTERFACE_LINK_LIBRARIES fmt::fmt)

# yaml-cpp is no header-only library: without the target's own, code that
# uses it compiles for the target but cannot link there.
if(NOT HALVEX_WITH_YAML)
  add_library(halvex_yaml_headers INTERFACE IMPORTED GLOBAL)
  set_target_properties(halvex_yaml_headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_halvex_host_include}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_halvex_host_include})
endif()

if(HALVEX_BUILD_TESTS)
  set(HALVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${HALVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its CMake files define the GTest:: names the tests link.
endif()
