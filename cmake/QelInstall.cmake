# Installs the engine: libqelpdf.a and libqelpdf.so, the public headers
# (cmake/public-headers.txt) under include/qelpdf (so that "pdf/QelPdf.h" is
# found), the CMake package QelPdf (targets QelPdf::qelpdf, static, and
# QelPdf::qelpdf_shared) and qelpdf.pc for pkg-config. The shared library
# is the component library, the rest the component dev; the programs and the
# package follow (QelInstallPrograms, QelPackage).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qelpdf qelpdf_shared EXPORT QelPdfTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev)
# A stripping install (cmake --install --strip, cpack) keeps the archive's
# symbols but drops its debugging sections, which the shared library's
# stripping drops too.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:qelpdf>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT dev)
foreach(header ${QELPDF_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelpdf/${dir} COMPONENT dev)
endforeach()

set(QELPDF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QelPdf)
install(EXPORT QelPdfTargets NAMESPACE QelPdf:: DESTINATION ${QELPDF_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QelPdfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QelPdfConfig.cmake INSTALL_DESTINATION ${QELPDF_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QelPdfConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QelPdfConfig.cmake
  ${PROJECT_BINARY_DIR}/QelPdfConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/QelDependencies.cmake
  DESTINATION ${QELPDF_CMAKE_DIR} COMPONENT dev)

# -lqelpdf finds the shared library; a static link adds the private ones.
# The prefix is found from the file's own place, so that an install with
# cmake --install --prefix elsewhere holds.
file(RELATIVE_PATH QELPDF_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" QELPDF_PC_UP "${QELPDF_PC_UP}")
list(JOIN QELPDF_PKG_REQUIRES " " QELPDF_PC_REQUIRES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qelpdf.pc.in ${PROJECT_BINARY_DIR}/qelpdf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelpdf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

include(QelInstallPrograms)
if(PROJECT_IS_TOP_LEVEL)
  include(QelPackage)
endif()
