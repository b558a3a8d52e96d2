# Installs the engine: its static libraries, the public headers under
# include/qelpdf (so that "pdf/QelPdf.h" is found), the CMake package
# QelPdf (target QelPdf::qelpdf) and qelpdf.pc for pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QELPDF_ENGINE_TARGETS qel_platform qelpdf)
foreach(part ${QEL_PDF_PARTS})
  list(APPEND QELPDF_ENGINE_TARGETS qel_pdf_${part})
endforeach()
# The platform's parts from the top down, the order a linker takes them in.
set(_qelpdf_platform_parts ${QEL_PLATFORM_PARTS})
list(REVERSE _qelpdf_platform_parts)
foreach(part ${_qelpdf_platform_parts})
  list(APPEND QELPDF_ENGINE_TARGETS qel_platform_${part})
endforeach()
unset(_qelpdf_platform_parts)
install(TARGETS ${QELPDF_ENGINE_TARGETS} EXPORT QelPdfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelpdf)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pdf ${PROJECT_SOURCE_DIR}/platform
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelpdf
  FILES_MATCHING PATTERN "*.h")

set(QELPDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QelPdf)
install(EXPORT QelPdfTargets NAMESPACE QelPdf:: DESTINATION ${QELPDF_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QelPdfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QelPdfConfig.cmake INSTALL_DESTINATION ${QELPDF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QelPdfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QelPdfConfig.cmake
  ${PROJECT_BINARY_DIR}/QelPdfConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/QelDependencies.cmake
  DESTINATION ${QELPDF_CMAKE_DIR})

# The parts of the engine refer to one another, so the linker takes them as
# a group; the libraries they use are private to a static engine.
set(QELPDF_PC_LIBS "")
foreach(lib ${QELPDF_ENGINE_TARGETS})
  get_target_property(kind ${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    string(APPEND QELPDF_PC_LIBS " -l${lib}")
  endif()
endforeach()
# The prefix is found from the file's own place, so that an install with
# cmake --install --prefix elsewhere holds.
file(RELATIVE_PATH QELPDF_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" QELPDF_PC_UP "${QELPDF_PC_UP}")
list(JOIN QELPDF_PKG_REQUIRES " " QELPDF_PC_REQUIRES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qelpdf.pc.in ${PROJECT_BINARY_DIR}/qelpdf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelpdf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
