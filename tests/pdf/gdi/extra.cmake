# The corpus replay and the damaged-record tests once more with the address and undefined-behaviour
# sanitizers: the renderer and the metafile reader are built from their
# sources with them, the rest of the engine comes from its libraries.
file(GLOB qel_gdi_asan_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/pdf/gdi/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/emf/Emf*.cpp
  ${PROJECT_SOURCE_DIR}/platform/emf/TMetafile.cpp)
add_executable(test_pdf_gdi_asan ${qel_gdi_asan_sources}
  ${CMAKE_CURRENT_LIST_DIR}/CorpusReplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderMetaFileTest.cpp)
target_compile_definitions(test_pdf_gdi_asan PRIVATE QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_compile_options(test_pdf_gdi_asan PRIVATE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(test_pdf_gdi_asan PRIVATE -fsanitize=address,undefined)
target_link_libraries(test_pdf_gdi_asan PRIVATE qelpdf qel_test_support GTest::gtest GTest::gtest_main)
add_test(NAME test_pdf_gdi_asan COMMAND test_pdf_gdi_asan)
set_tests_properties(test_pdf_gdi_asan PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
