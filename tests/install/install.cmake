# What the install and the Debian packages give a user (install.sh).
if(QELPDF_INSTALL AND QELPDF_BUILD_TOOLS AND NOT QELPDF_SANITIZE)
  foreach(step files deb)
    add_test(NAME install.${step}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/install.sh ${step} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
        $<IF:$<BOOL:${QELPDF_BUILD_APP}>,ON,OFF>)
    set_tests_properties(install.${step} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
