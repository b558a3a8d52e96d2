# The subset tests read the fonts they make with FreeType.
target_link_libraries(test_platform_fonts PRIVATE PkgConfig::FREETYPE)
