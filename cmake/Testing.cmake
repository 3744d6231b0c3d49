# One test executable: our warnings, gtest with its main, the tests discovered by ctest before
# each run, and the build steps whose output the tests read.
#   zivrel_test(NAME
#     SOURCES file...
#     [APP]                the whole app library (its components register themselves)
#     [LIBS target...]
#     [DEFINES NAME=value...]
#     [DEPENDS target...]  built first (packs, deck, the app binary); missing ones are skipped
#     [PROPERTIES prop value...])  for the discovered tests

function(zivrel_test name)
  cmake_parse_arguments(PARSE_ARGV 1 _t "APP" "" "SOURCES;LIBS;DEFINES;DEPENDS;PROPERTIES")
  add_executable(${name} ${_t_SOURCES})
  if(_t_APP)
    target_link_libraries(${name} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,zivrel_app>)
  endif()
  target_link_libraries(${name} PRIVATE ${_t_LIBS} GTest::gtest GTest::gtest_main)
  if(_t_DEFINES)
    target_compile_definitions(${name} PRIVATE ${_t_DEFINES})
  endif()
  foreach(_dep ${_t_DEPENDS})
    if(TARGET ${_dep})
      add_dependencies(${name} ${_dep})
    endif()
  endforeach()
  zivrel_warnings(${name})
  if(_t_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_t_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
