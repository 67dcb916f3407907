# zelto_library(<name> [DEPS <targets>...])
# One static library per source folder, made of every .cpp below it.
function(zelto_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zelto_tests(<name> [OWN_MAIN] [DEPS <targets>...])
# One GoogleTest executable per test folder, made of every .cpp in it.
# OWN_MAIN: the folder brings its own main() (for example to start Qt).
function(zelto_tests name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set(main GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zelto_test_support GTest::gtest GTest::gmock ${main} Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZELTO_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()
