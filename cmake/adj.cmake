# adj_shared(PROG CONFIG_DIR): the console and link libraries built for one
# program. CONFIG_DIR holds that program's adj_config.h.
function(adj_shared prog config_dir)
  include(${CMAKE_SOURCE_DIR}/console/sources.cmake)
  include(${CMAKE_SOURCE_DIR}/link/sources.cmake)
  list(TRANSFORM CONSOLE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/console/)
  list(TRANSFORM LINK_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/link/)
  add_library(console_${prog} STATIC ${CONSOLE_SOURCES})
  target_include_directories(console_${prog} PUBLIC ${CMAKE_SOURCE_DIR} ${config_dir})
  target_link_libraries(console_${prog} PUBLIC adj_platform)
  add_library(link_${prog} STATIC ${LINK_SOURCES})
  target_include_directories(link_${prog} PUBLIC ${CMAKE_SOURCE_DIR} ${config_dir})
  target_link_libraries(link_${prog} PUBLIC console_${prog} adj_platform)
endfunction()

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
