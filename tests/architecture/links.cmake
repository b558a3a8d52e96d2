# The link graph of the engine's folders: links.py reads each folder's
# objects with nm and fails when a folder needs a symbol that only a folder
# it may not use (tests/architecture/layers.txt) defines, when the links
# make a cycle, or when a class's members are defined in two folders.
set(qel_links_dir ${CMAKE_CURRENT_BINARY_DIR}/architecture)
set(qel_links_check python3 ${CMAKE_CURRENT_LIST_DIR}/links.py --nm ${CMAKE_NM})
set(objects "")
foreach(target ${QELPDF_PARTS})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "OBJECT_LIBRARY")
    get_target_property(folder ${target} QEL_FOLDER)
    string(APPEND objects "${folder}\t$<JOIN:$<TARGET_OBJECTS:${target}>,\t>\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${qel_links_dir}/engine-objects.txt CONTENT "${objects}")
add_test(NAME architecture.links
  COMMAND ${qel_links_check} ${PROJECT_SOURCE_DIR}/tests/architecture/layers.txt
    ${qel_links_dir}/engine-objects.txt)

# The check itself catches faults: two folders, fixture/low and fixture/high,
# made of the objects of links-fixture/NAME.cpp, under a layer table.
foreach(name Low LowNeedsHigh LowClass High HighDefinesLowMember)
  add_library(qel_links_fixture_${name} OBJECT ${CMAKE_CURRENT_LIST_DIR}/links-fixture/${name}.cpp)
endforeach()
# name | objects of fixture/low | of fixture/high | layer lines (+ between) | the output expected
set(cases
  "Downward|Low|High|fixture/low:+fixture/high: fixture/low|2 folders link only downward"
  "NameCoversSubfolders|Low|High|fixture/low:+fixture/high: fixture|2 folders link only downward"
  "Upward|Low,LowNeedsHigh|High|fixture/low:+fixture/high: fixture/low|fixture/low needs what only fixture/high defines[^\n]*symbols: 1[^\n]*\n +HighValue\\(\\)"
  "UnlistedFolderUsesNothing|Low|High|fixture/low:|fixture/high needs what only fixture/low defines"
  "Cycle|Low,LowNeedsHigh|High|fixture/low: fixture/high+fixture/high: fixture/low|a cycle of links: fixture/high <-> fixture/low"
  "CycleUnderOneName|Low,LowNeedsHigh|High|fixture: fixture|a cycle of links: fixture/high <-> fixture/low"
  "ClassInTwoFolders|Low,LowClass|High,HighDefinesLowMember|fixture/low:+fixture/high: fixture/low|members of TLowClass are defined in more than one folder: fixture/high \\(1\\), fixture/low \\(1\\)")
foreach(row ${cases})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 3 lines)
  list(GET row 4 expected)
  set(objects "")
  foreach(column 1 2)
    list(GET row ${column} sources)
    string(REPLACE "," ";" sources "${sources}")
    if(column EQUAL 1)
      string(APPEND objects "fixture/low")
    else()
      string(APPEND objects "fixture/high")
    endif()
    foreach(source ${sources})
      string(APPEND objects "\t$<TARGET_OBJECTS:qel_links_fixture_${source}>")
    endforeach()
    string(APPEND objects "\n")
  endforeach()
  string(REPLACE "+" "\n" lines "${lines}")
  file(WRITE ${qel_links_dir}/fixture/${name}.layers.txt "${lines}\n")
  file(GENERATE OUTPUT ${qel_links_dir}/fixture/${name}.objects.txt CONTENT "${objects}")
  add_test(NAME architecture.links.fixture.${name}
    COMMAND ${qel_links_check} ${qel_links_dir}/fixture/${name}.layers.txt
      ${qel_links_dir}/fixture/${name}.objects.txt)
  set_tests_properties(architecture.links.fixture.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${expected}")
endforeach()
