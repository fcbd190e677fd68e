# What an installation holds, on Linux (FHS layout, for the .deb) and on
# Windows (one directory: the programs with Qt's DLLs and plugins beside them,
# for the ZIP). Included last, once every program target exists.
include(GNUInstallDirs)

# The programs users get. Another one is added with a name here; a target that
# this build does not make is left out.
set(HALVEX_INSTALLED_PROGRAMS
  halvex
  halvexctl
  halvex-sim
  halvex-demo
)

set(HALVEX_INSTALLED_ASSETS brelm_logo_yellow.png brelm_icon_b_w_outline.png)
list(TRANSFORM HALVEX_INSTALLED_ASSETS PREPEND ${PROJECT_SOURCE_DIR}/assets/)
set(HALVEX_ICON_SIZES 16 22 24 32 48 64 128 256)

foreach(program IN LISTS HALVEX_INSTALLED_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(WIN32)
  # The program finds its images in "assets" beside it.
  install(FILES ${HALVEX_INSTALLED_ASSETS} DESTINATION ${CMAKE_INSTALL_BINDIR}/assets)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  if(TARGET halvexctl)
    # The command-line program carries the same version in its file properties.
    target_sources(halvexctl PRIVATE ${HALVEX_CTL_WINDOWS_RC})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # A cross build has no windeployqt: scripts/windows-package.sh adds the
    # DLLs and plugins the programs load.
  elseif(TARGET halvex AND COMMAND qt_generate_deploy_app_script)
    # windeployqt: Qt's DLLs, the platform and style plugins, and the serial
    # port module beside halvex.exe, so the ZIP runs on a machine without Qt.
    qt_generate_deploy_app_script(TARGET halvex FILENAME_VARIABLE halvex_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${halvex_deploy_script})
  endif()
else()
  include(HalvexLinuxInstall)
endif()
