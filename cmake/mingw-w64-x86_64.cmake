# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads
# model, so std::thread and std::mutex work). Tests run under Wine.
#
# HALVEX_MINGW_QT names an unpacked MinGW build of Qt 6 (with yaml-cpp and
# QCustomPlot beside it, as scripts/mingw-test.sh unpacks it into the build
# tree). Without it only the layers below the window are built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVEX_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${HALVEX_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${HALVEX_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HALVEX_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${HALVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(HALVEX_MINGW_QT)
  if(NOT EXISTS ${HALVEX_MINGW_QT}/lib/cmake/Qt6/Qt6Config.cmake)
    message(FATAL_ERROR "HALVEX_MINGW_QT=${HALVEX_MINGW_QT} holds no Qt 6 (unpack the Windows Qt archive there)")
  endif()
  # Packages are searched under the find roots only: the Qt tree must be one.
  list(APPEND CMAKE_FIND_ROOT_PATH ${HALVEX_MINGW_QT})
  list(APPEND CMAKE_PREFIX_PATH ${HALVEX_MINGW_QT} ${HALVEX_MINGW_QT}/lib/cmake)
  # moc, rcc and uic of the same version run on the build machine.
  set(QT_HOST_PATH /usr CACHE PATH "Qt's host tools")
  # QCustomPlot has no CMake package here; hints would be searched under the
  # find roots again, so name the files.
  set(QCUSTOMPLOT_INCLUDE_DIR ${HALVEX_MINGW_QT}/include CACHE PATH "")
  set(QCUSTOMPLOT_LIBRARY ${HALVEX_MINGW_QT}/lib/libqcustomplot.dll.a CACHE FILEPATH "")
  # The runtime is linked as Qt's is (libstdc++-6.dll and friends): C++
  # objects and exceptions cross between our code and Qt's DLLs.
else()
  # Static runtime: a test copied anywhere (a directory with a non-ASCII name)
  # runs without the compiler's DLLs beside it.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

find_program(HALVEX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(HALVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVEX_WINE})
endif()
