# qel_library(NAME DIR [STATIC] [LINKS targets...] [PRIVATE_LINKS targets...])
# The library of every .cpp in DIR (not recursive): an OBJECT library, whose
# objects go into the engine library (see QelEngine.cmake), or with STATIC a
# static library of its own. A folder without sources gives an INTERFACE
# target. Its users get C++20 and the include root: the source tree, or
# include/qelpdf installed. The property QEL_FOLDER holds DIR relative to the
# source root (the folder's name in tests/architecture/layers.txt).
function(qel_library name dir)
  cmake_parse_arguments(ARG "STATIC" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include/qelpdf>)
    target_compile_features(${name} INTERFACE cxx_std_20)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  else()
    if(ARG_STATIC)
      add_library(${name} STATIC ${sources} ${headers})
    else()
      add_library(${name} OBJECT ${sources} ${headers})
      # The folders it links give it their interface, not an order of
      # building: all folders compile at once.
      set_target_properties(${name} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
    endif()
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include/qelpdf>)
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  set_target_properties(${name} PROPERTIES QEL_FOLDER "${folder}")
endfunction()

# qel_test(NAME DIR [LINKS targets...] [STANDIN_FONTS filter] [OWN_FLAGS]): one
# GoogleTest binary from DIR/*.cpp. The tests matching the GoogleTest filter
# STANDIN_FONTS run with the fontconfig configuration QEL_STANDIN_FONTS_CONF
# (the fonts without OpenType CFF faces), the others with the system's.
# OWN_FLAGS: the program's compile flags differ from the other tests' (it
# links Qt, say), so it does not share their precompiled header.
function(qel_test name dir)
  cmake_parse_arguments(ARG "OWN_FLAGS" "STANDIN_FONTS" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Test code itself needs neither full optimisation nor full debug
  # information (line tables give a failure's backtrace): it builds in about
  # half the time. The code under test keeps the build type's flags.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  # GoogleTest's header, parsed once: the first test program precompiles it
  # and the others with the same flags reuse it (the window's tests, built
  # with Qt's flags, parse it themselves).
  if(NOT ARG_OWN_FLAGS)
    get_property(pch_owner GLOBAL PROPERTY QEL_TEST_PCH_OWNER)
    if(pch_owner)
      target_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
      target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
      set_property(GLOBAL PROPERTY QEL_TEST_PCH_OWNER ${name})
    endif()
  endif()
  if(ARG_STANDIN_FONTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_STANDIN_FONTS}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_STANDIN_FONTS}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${QEL_STANDIN_FONTS_CONF}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
