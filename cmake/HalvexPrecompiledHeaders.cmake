# Precompiled headers: Qt, QCustomPlot and GoogleTest cost most of the compile
# time of a file that includes them (qcustomplot.h alone is about 15 s of
# parsing), and every file of a target parses them again. Each Qt target with
# several files parses them once instead. Loading a precompiled header costs
# about 1.5 s a file here, so targets without Qt (a few seconds a file) and
# targets of one or two files do not get one; MinGW's compiler takes some 25 s
# to load one, so the Windows cross build turns them off.
option(HALVEX_PCH "Precompile the library headers of Qt targets with several sources" ON)
# Where precompiled headers do not pay, the same targets can be compiled a few
# files at a time in one unit each instead (CMake's unity build).
option(HALVEX_UNITY "Compile the files of Qt targets with several sources in batches" OFF)

set(HALVEX_PCH_STD <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <thread> <vector>)
set(HALVEX_PCH_LOG <fmt/format.h> <spdlog/spdlog.h>)
set(HALVEX_PCH_QT <QByteArray> <QObject> <QString> <QTimer>)
set(HALVEX_PCH_WIDGETS <QApplication> <QComboBox> <QGridLayout> <QLabel> <QPushButton> <QWidget>)

# A file that includes the Windows API stays out of the batches: its macros
# (interface, min, max, ...) would reach every file after it.
function(_halvex_unity target)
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

# halvex_precompile(target [LOG] [QT] [WIDGETS] [PLOT] [TEST] [QTEST] [HEADERS h...])
# for a target that includes Qt.
# LOG needs spdlog and fmt on the target's include path, QT Qt Core, WIDGETS Qt
# Widgets, PLOT QCustomPlot, TEST GoogleTest, QTEST Qt Test.
function(halvex_precompile target)
  if(HALVEX_UNITY)
    _halvex_unity(${target})
  endif()
  if(NOT HALVEX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "LOG;QT;WIDGETS;PLOT;TEST;QTEST" "" "HEADERS" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  set(headers ${HALVEX_PCH_STD} ${P_HEADERS})
  if(P_LOG)
    list(APPEND headers ${HALVEX_PCH_LOG})
  endif()
  if(P_QT OR P_WIDGETS OR P_PLOT OR P_QTEST)
    list(APPEND headers ${HALVEX_PCH_QT})
  endif()
  if(P_WIDGETS OR P_PLOT)
    list(APPEND headers ${HALVEX_PCH_WIDGETS})
  endif()
  if(P_PLOT)
    list(APPEND headers <qcustomplot.h>)
  endif()
  if(P_TEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(P_QTEST)
    list(APPEND headers <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
