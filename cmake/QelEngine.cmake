# The engine library qelpdf: static (target qelpdf, libqelpdf.a) and shared
# (target qelpdf_shared, libqelpdf.so), both of the objects of the engine's
# folders (the platform's QEL_PLATFORM_PARTS, then pdf's), compiled once,
# position-independent. The libraries those folders link are private to it.
set(QELPDF_PARTS "")
foreach(part ${QEL_PLATFORM_PARTS})
  list(APPEND QELPDF_PARTS qel_platform_${part})
endforeach()
foreach(part ${QEL_PDF_PARTS})
  list(APPEND QELPDF_PARTS qel_pdf_${part})
endforeach()

set(qelpdf_objects "")
set(QELPDF_SYSTEM_LIBS "")
foreach(target ${QELPDF_PARTS})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "OBJECT_LIBRARY")
    list(APPEND qelpdf_objects $<TARGET_OBJECTS:${target}>)
    get_target_property(links ${target} LINK_LIBRARIES)
  elseif(kind STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    message(FATAL_ERROR "${target}: a folder of the engine is an OBJECT library (qel_library without STATIC)")
  endif()
  foreach(lib ${links})
    if(lib AND NOT lib IN_LIST QELPDF_PARTS)
      list(APPEND QELPDF_SYSTEM_LIBS ${lib})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES QELPDF_SYSTEM_LIBS)

# The public headers, linked into an include folder of their own in the
# build tree as they are installed.
set(QELPDF_PUBLIC_HEADERS_FILE ${PROJECT_SOURCE_DIR}/cmake/public-headers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QELPDF_PUBLIC_HEADERS_FILE})
file(STRINGS ${QELPDF_PUBLIC_HEADERS_FILE} QELPDF_PUBLIC_HEADERS REGEX "^[^#]")
set(QELPDF_PUBLIC_INCLUDE ${PROJECT_BINARY_DIR}/include/qelpdf)
file(REMOVE_RECURSE ${QELPDF_PUBLIC_INCLUDE})
foreach(header ${QELPDF_PUBLIC_HEADERS})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    message(FATAL_ERROR "${QELPDF_PUBLIC_HEADERS_FILE}: no ${header}")
  endif()
  get_filename_component(dir ${QELPDF_PUBLIC_INCLUDE}/${header} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${QELPDF_PUBLIC_INCLUDE}/${header} SYMBOLIC)
endforeach()

add_library(qelpdf STATIC ${qelpdf_objects})
# Built by default when installed; otherwise when a target links it.
if(QELPDF_INSTALL)
  add_library(qelpdf_shared SHARED ${qelpdf_objects})
else()
  add_library(qelpdf_shared SHARED EXCLUDE_FROM_ALL ${qelpdf_objects})
endif()
# While the major version is 0 each minor version is a new interface.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(QELPDF_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(QELPDF_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
set_target_properties(qelpdf_shared PROPERTIES OUTPUT_NAME qelpdf
  VERSION ${PROJECT_VERSION} SOVERSION ${QELPDF_SOVERSION})
# Every symbol the shared library needs is found when it is linked (but for
# a sanitizer's, whose runtime the program brings).
if(NOT QELPDF_SANITIZE AND NOT QELPDF_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  target_link_options(qelpdf_shared PRIVATE LINKER:--no-undefined)
endif()
foreach(target qelpdf qelpdf_shared)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${QELPDF_PUBLIC_INCLUDE}> $<INSTALL_INTERFACE:include/qelpdf>)
  target_compile_features(${target} INTERFACE cxx_std_20)
  target_link_libraries(${target} PRIVATE ${QELPDF_SYSTEM_LIBS})
endforeach()
add_library(QelPdf::qelpdf ALIAS qelpdf)
add_library(QelPdf::qelpdf_shared ALIAS qelpdf_shared)
