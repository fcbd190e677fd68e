# Qt's, QCustomPlot's and GoogleTest's headers cost most of the compile time of
# a file that includes them (qcustomplot.h alone is about 15 s of parsing), and
# every file of a target parses them again. The Qt targets compile their files
# in batches instead (CMake's unity build), each batch parsing them once.
# Measured on two cores: the default build took 16.5 min instead of 20, where
# precompiled headers made it slower (each file maps a header of 100 to 375 MB;
# MinGW's compiler takes some 25 s to load one). Targets without Qt keep one
# unit per file: their files are quick to compile, and several keep private
# names of their own that would meet in a batch.
option(HALVEX_UNITY "Compile the files of the Qt targets in batches" ON)

# A file that includes the Windows API stays out of the batches: its macros
# (interface, min, max, ...) would reach every file after it.
function(halvex_unity_build target)
  if(NOT HALVEX_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    file(STRINGS "${path}" windows_includes REGEX "#include [<\"](windows|winsock2|ws2tcpip|support/loopback_socket)\\.h")
    if(windows_includes)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
