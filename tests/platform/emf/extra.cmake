# The metafile reader and writer tests once more, built straight from their
# sources with the address and undefined-behaviour sanitizers.
file(GLOB qel_emf_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/emf/Emf*.cpp)
add_executable(test_platform_emf_asan
  ${qel_emf_sources}
  ${CMAKE_CURRENT_LIST_DIR}/EmfReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmfRecordTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmfWriterTest.cpp)
target_include_directories(test_platform_emf_asan PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(test_platform_emf_asan PRIVATE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(test_platform_emf_asan PRIVATE -fsanitize=address,undefined)
target_link_libraries(test_platform_emf_asan PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME test_platform_emf_asan COMMAND test_platform_emf_asan)
set_tests_properties(test_platform_emf_asan PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
