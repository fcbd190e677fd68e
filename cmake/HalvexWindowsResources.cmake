# The program's Windows resources (icon, version) as HALVEX_WINDOWS_RC. A
# build without the window compiles them on their own, which still checks them.
if(NOT WIN32)
  return()
endif()
enable_language(RC)
set(HALVEX_ICO_FILE ${PROJECT_SOURCE_DIR}/assets/halvex.ico)
set(HALVEX_WINDOWS_RC ${PROJECT_BINARY_DIR}/halvex.rc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/halvex.rc.in ${HALVEX_WINDOWS_RC} @ONLY)
if(NOT HALVEX_BUILD_APP)
  add_library(halvex_windows_resources OBJECT ${HALVEX_WINDOWS_RC})
endif()
