# The CFF subset tests read the programs they make with FreeType.
target_link_libraries(test_pdf_fonts PRIVATE PkgConfig::FREETYPE)
