# Debian packages with cpack -G DEB, one per component:
#   library  libqelpdf<SOVERSION>  the shared library
#   dev      libqelpdf-dev         headers, static library, CMake package, qelpdf.pc
#   tools    qelpdf-tools          textpdf and emf2pdf
#   window   textpdf-window        the window
# The run-time dependencies are read from the binaries (dpkg-shlibdeps);
# each package carries its copyright and changelog in /usr/share/doc.
set(QELPDF_PACKAGE_MAINTAINER "QelPdf maintainers <maintainers@qelpdf.invalid>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME qelpdf)
set(CPACK_PACKAGE_VENDOR "QelPdf")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QELPDF_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the library; a new minor version is a new SONAME.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(QELPDF_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

set(QELPDF_LIBRARY_PACKAGE libqelpdf${QELPDF_SOVERSION})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${QELPDF_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "PDF engine library
QelPdf writes PDF 1.3 to 1.6 with embedded TrueType and OpenType font
subsets, shaping of complex scripts, images, outlines, annotations,
encryption and PDF/A-1 output. Pages may be drawn on a recording canvas
that is replayed into PDF when the document is saved.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqelpdf-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${QELPDF_LIBRARY_PACKAGE} (= ${QELPDF_DEB_VERSION}), libfreetype-dev, libfontconfig-dev, libharfbuzz-dev, libfribidi-dev, libicu-dev, zlib1g-dev, liblz4-dev, libjpeg-dev, nettle-dev, pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION "PDF engine library (development files)
QelPdf writes PDF 1.3 to 1.6 with embedded TrueType and OpenType font
subsets, shaping of complex scripts, images, outlines, annotations,
encryption and PDF/A-1 output.
.
This package holds the headers, the static library, the CMake package
QelPdf and the pkg-config file qelpdf.pc.")

set(QELPDF_CJK_FONTS "fonts-noto-cjk | fonts-wqy-zenhei | fonts-arphic-uming")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qelpdf-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION text)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "${QELPDF_CJK_FONTS}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "text and metafile to PDF converters
textpdf typesets a title and a body text (Chinese by default) as an A4 PDF
with embedded font subsets, in a plain or a book layout with justified
lines and hanging punctuation. emf2pdf turns enhanced metafiles into PDF
pages of the metafiles' own sizes.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME textpdf-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION text)
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "${QELPDF_CJK_FONTS}")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "desktop window that typesets text as a PDF
A window with a title and a body field, font choices and a layout choice,
that writes an A4 PDF with embedded font subsets: the title centred, each
paragraph indented by two characters, Chinese line breaking.")

set(CPACK_COMPONENTS_ALL library dev)
if(QELPDF_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
if(QELPDF_BUILD_APP)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

# The copyright and changelog of each package, only in the packages (a
# plain cmake --install leaves them out).
string(TIMESTAMP QELPDF_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QELPDF_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" QELPDF_LICENSE_TEXT "${QELPDF_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" QELPDF_LICENSE_TEXT "${QELPDF_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " QELPDF_LICENSE_TEXT "${QELPDF_LICENSE_TEXT}")
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(QELPDF_DEB_PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${PROJECT_BINARY_DIR}/package/${QELPDF_DEB_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${doc}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${doc}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
    COMMAND gzip -9 -n -c ${doc}/changelog.Debian > ${doc}/changelog.Debian.gz
    DEPENDS ${doc}/changelog.Debian VERBATIM)
  add_custom_target(qel_changelog_${component} ALL DEPENDS ${doc}/changelog.Debian.gz)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QELPDF_DEB_PACKAGE} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
