# adj_tests(PREFIX LIBS...): one test program per *_test.cc file of the
# calling directory, each test case run by CTest in its own process.
function(adj_tests prefix)
  if(NOT ADJ_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} adj_testsupport GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()

# adj_program(NAME DIR): a program built from the .cc files of its
# directory (all but main.cc and the tests, as one library so its tests
# link it too) on top of the shared libraries.
function(adj_program name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cc$")
  add_library(${name}_core STATIC ${sources})
  target_link_libraries(${name}_core PUBLIC adj_procedure adj_link adj_console adj_sim adj_platform)
  add_executable(${name} main.cc)
  # The whole program library goes in, so no procedure can be left out.
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_core>" adj_procedure adj_link
    adj_console adj_sim adj_platform)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  adj_tests(${name} ${name}_core)
endfunction()
