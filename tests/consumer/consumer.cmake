# Projects that use the engine as the README shows, built in the build tree
# with the suite's compiler: from the source tree, and (with the install
# rules) from an installed copy through its CMake package and pkg-config;
# a sanitizer build's libraries would need the sanitizer in their users.
set(qel_consumer_steps subdir)
if(QELPDF_INSTALL AND NOT QELPDF_SANITIZE)
  list(APPEND qel_consumer_steps install package pkgconfig)
endif()
foreach(step ${qel_consumer_steps})
  add_test(NAME consumer_${step}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/consumer.sh ${step}
      ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_CXX_COMPILER})
endforeach()
# The source-tree consumer compiles the engine once more.
set_tests_properties(consumer_subdir PROPERTIES TIMEOUT 1200)
if(install IN_LIST qel_consumer_steps)
  set_tests_properties(consumer_install PROPERTIES FIXTURES_SETUP qel_installed)
  set_tests_properties(consumer_package consumer_pkgconfig PROPERTIES FIXTURES_REQUIRED qel_installed)
endif()
