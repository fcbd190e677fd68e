# QCustomPlot for Qt 6 as the target QCustomPlotQt6::QCustomPlotQt6, found in
# this order:
#  1. its CMake package (Debian's libqcustomplot-dev, a vcpkg port that ships one);
#  2. a header and library under QCUSTOMPLOT_ROOT (or the usual prefixes);
#  3. the upstream source release (qcustomplot.h + qcustomplot.cpp) in
#     QCUSTOMPLOT_ROOT, compiled here as a static library: what most Windows
#     builds have.
if(TARGET QCustomPlotQt6::QCustomPlotQt6)
  set(QCustomPlotQt6_FOUND TRUE)
  return()
endif()

set(QCUSTOMPLOT_ROOT "$ENV{QCUSTOMPLOT_ROOT}" CACHE PATH "Where QCustomPlot for Qt 6 is (header and library, or its sources)")

find_package(QCustomPlotQt6 CONFIG QUIET HINTS ${QCUSTOMPLOT_ROOT})
if(TARGET QCustomPlotQt6::QCustomPlotQt6)
  set(QCustomPlotQt6_FOUND TRUE)
  return()
endif()

find_path(QCUSTOMPLOT_INCLUDE_DIR qcustomplot.h HINTS ${QCUSTOMPLOT_ROOT} PATH_SUFFIXES include)
find_library(QCUSTOMPLOT_LIBRARY
  NAMES QCustomPlotQt6 qcustomplot-qt6 qcustomplot qcustomplot2 qcustomplotd
  HINTS ${QCUSTOMPLOT_ROOT} PATH_SUFFIXES lib)
set(_qcp_source "")
if(QCUSTOMPLOT_ROOT AND EXISTS ${QCUSTOMPLOT_ROOT}/qcustomplot.cpp)
  set(_qcp_source ${QCUSTOMPLOT_ROOT}/qcustomplot.cpp)
endif()

include(FindPackageHandleStandardArgs)
if(QCUSTOMPLOT_LIBRARY)
  find_package_handle_standard_args(QCustomPlotQt6 REQUIRED_VARS QCUSTOMPLOT_LIBRARY QCUSTOMPLOT_INCLUDE_DIR)
  add_library(QCustomPlotQt6::QCustomPlotQt6 UNKNOWN IMPORTED)
  set_target_properties(QCustomPlotQt6::QCustomPlotQt6 PROPERTIES
    IMPORTED_LOCATION ${QCUSTOMPLOT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QCUSTOMPLOT_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::PrintSupport")
  option(QCUSTOMPLOT_DLL "The QCustomPlot library found is a DLL (Windows)" ON)
  if(WIN32 AND QCUSTOMPLOT_DLL)
    # A DLL build of QCustomPlot wants its import declarations.
    set_property(TARGET QCustomPlotQt6::QCustomPlotQt6 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY)
  endif()
else()
  find_package_handle_standard_args(QCustomPlotQt6 REQUIRED_VARS _qcp_source QCUSTOMPLOT_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "set QCUSTOMPLOT_ROOT to QCustomPlot's directory (its CMake package, a built library, or qcustomplot.h and qcustomplot.cpp)")
  if(QCustomPlotQt6_FOUND)
    # Not our code: built without our warning flags.
    add_library(halvex_qcustomplot STATIC ${_qcp_source})
    target_include_directories(halvex_qcustomplot SYSTEM PUBLIC ${QCUSTOMPLOT_INCLUDE_DIR})
    target_link_libraries(halvex_qcustomplot PUBLIC Qt6::Widgets Qt6::PrintSupport)
    set_target_properties(halvex_qcustomplot PROPERTIES AUTOMOC ON)
    add_library(QCustomPlotQt6::QCustomPlotQt6 ALIAS halvex_qcustomplot)
  endif()
endif()
