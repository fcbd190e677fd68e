# spdlog, fmt and yaml-cpp for a native build. With HALVEX_STATIC_YAML_CPP
# (the default on Linux) yaml-cpp is linked from the static library Debian
# ships: one shared library fewer to load and relocate at start
# (docs/PERFORMANCE.md, "Beside a bare Qt window").
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)

if(HALVEX_WITH_YAML AND HALVEX_STATIC_YAML_CPP)
  find_library(HALVEX_YAML_CPP_STATIC NAMES libyaml-cpp.a REQUIRED)
  find_path(HALVEX_YAML_CPP_INCLUDE NAMES yaml-cpp/yaml.h REQUIRED)
  add_library(yaml-cpp STATIC IMPORTED GLOBAL)
  set_target_properties(yaml-cpp PROPERTIES
    IMPORTED_LOCATION ${HALVEX_YAML_CPP_STATIC}
    INTERFACE_INCLUDE_DIRECTORIES ${HALVEX_YAML_CPP_INCLUDE})
endif()
