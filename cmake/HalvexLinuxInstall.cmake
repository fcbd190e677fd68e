# The Linux installation in the FHS layout, as the .deb holds it: besides the
# programs, their images, the menu entry, AppStream metainfo and icon, a
# manual page for each program, halvexctl's bash completion, and the Debian
# copyright file and changelog. Included by HalvexInstall.cmake.

install(FILES ${HALVEX_INSTALLED_ASSETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/halvex/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/com.brelm.Halvex.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/com.brelm.Halvex.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS HALVEX_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/halvex_${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME halvex.png)
endforeach()

# Debian wants manual pages and the changelog compressed at the highest level
# and without a time stamp, so that the same sources give the same package.
set(halvex_compressed_dir ${PROJECT_BINARY_DIR}/packaging)
function(halvex_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(halvex_compressed_files ${halvex_compressed_dir}/changelog.gz)
halvex_gzip(${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${halvex_compressed_dir}/changelog.gz)
install(FILES ${halvex_compressed_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

foreach(program IN LISTS HALVEX_INSTALLED_PROGRAMS)
  if(TARGET ${program})
    # The page names the version as project() gives it.
    set(source ${halvex_compressed_dir}/man/${program}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 ${source} @ONLY)
    set(page ${halvex_compressed_dir}/${program}.1.gz)
    halvex_gzip(${source} ${page})
    list(APPEND halvex_compressed_files ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(halvex_package_files ALL DEPENDS ${halvex_compressed_files})

if(TARGET halvexctl_completion)
  # Written by the build (tools/ctl/CMakeLists.txt).
  install(FILES ${PROJECT_BINARY_DIR}/packaging/halvexctl.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME halvexctl)
endif()

# A stripped install (CPack's) also drops the compiler's .comment section, as
# Debian's own packages do.
if(CMAKE_OBJCOPY)
  foreach(program IN LISTS HALVEX_INSTALLED_PROGRAMS)
    if(TARGET ${program})
      install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    endif()
  endforeach()
endif()
