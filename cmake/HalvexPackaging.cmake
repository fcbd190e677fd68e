# Packages made by cpack from a build: a .deb on Linux (cpack -G DEB gives
# halvex_<version>_<arch>.deb), a ZIP of the installed directory on Windows.
set(CPACK_PACKAGE_NAME halvex)
set(CPACK_PACKAGE_VENDOR "Brelm")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for a PWM fan controller on a J1939 CAN bus")
# Each line of the extended description stays within Debian's 80 columns;
# an empty line starts a paragraph.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Halvex reads and writes the configuration of a PWM fan controller over"
  "SAE J1939 on CAN, through a serial-line CAN (SLCAN) adapter or any adapter"
  "Qt SerialBus reaches (SocketCAN, PEAK, J2534 pass-thru, TinyCAN)."
  ""
  "The package holds the window (halvex), the command line (halvexctl) for"
  "reading, writing and verifying controllers from configuration files, and"
  "a simulated fan controller (halvex-sim, halvex-demo) to train and try the"
  "tool without a controller.")
set(CPACK_PACKAGE_CONTACT "Halvex developers <halvex@brelm.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# No symbols and no build machine's paths in what users get.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME halvex-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The STOP button's symbol (U+23F9), in no font a desktop installs by
  # default, comes with the program (assets/fonts).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
