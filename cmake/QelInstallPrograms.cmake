# Installs the programs for their users: textpdf and emf2pdf (component
# tools) and the window as textpdf-window (component window), each with its
# manual page (docs/man, gzip-compressed), the command-line tools' bash
# completion, and the window's desktop entry, icon and AppStream metadata
# (data/).
include(GNUInstallDirs)

set(QELPDF_APP_ID org.qelpdf.textpdf)
set(QELPDF_MAN_PAGES "")
if(QELPDF_BUILD_TOOLS)
  install(TARGETS textpdf emf2pdf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/textpdf ${PROJECT_SOURCE_DIR}/data/bash-completion/emf2pdf
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  list(APPEND QELPDF_MAN_PAGES tools:textpdf tools:emf2pdf)
endif()
if(QELPDF_BUILD_APP)
  install(TARGETS textpdf-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${QELPDF_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${QELPDF_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
  configure_file(${PROJECT_SOURCE_DIR}/data/${QELPDF_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/data/${QELPDF_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/data/${QELPDF_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  list(APPEND QELPDF_MAN_PAGES window:textpdf-window)
endif()

# Manual pages take the version, then are compressed without a time stamp
# so that the same sources give the same bytes.
set(VERSION ${PROJECT_VERSION})
set(qel_man_outputs "")
foreach(entry ${QELPDF_MAN_PAGES})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 page)
  set(src ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(man ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(${src} ${man} @ONLY)
  add_custom_command(OUTPUT ${man}.gz
    COMMAND gzip -9 -n -c ${man} > ${man}.gz
    DEPENDS ${man} VERBATIM)
  list(APPEND qel_man_outputs ${man}.gz)
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
if(qel_man_outputs)
  add_custom_target(qel_man_pages ALL DEPENDS ${qel_man_outputs})
endif()
