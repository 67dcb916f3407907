# zelto_include_root(<target> <INTERFACE|PUBLIC> <name> <folder>)
# Gives <target> an include root of its own that holds one link, <name> -> <folder>, so "<name>/X.h"
# finds the folder's headers only for targets that link <target>.
function(zelto_include_root target scope name folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# zelto_library(<name> [PUBLIC <targets>...] [PRIVATE <targets>...])
# One static library per source folder, made of every .cpp below it, its headers found as
# "<folder>/X.h" (for example "core/Text.h" or "platform/gpu/Device.h"). PUBLIC names what its headers
# include, PRIVATE what only its sources include; scripts/check-layers keeps both to the layer order.
function(zelto_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  zelto_include_root(${name} PUBLIC ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  # The fuzz build instruments every library.
  set_property(GLOBAL APPEND PROPERTY ZELTO_LIBRARIES ${name})
endfunction()

# How many times slower the sanitizers make the code: the time limits of the tests grow by as much.
set(ZELTO_TEST_SLOWDOWN 1)
if(ZELTO_SANITIZE)
  set(ZELTO_TEST_SLOWDOWN 2)
elseif(ZELTO_TSAN)
  set(ZELTO_TEST_SLOWDOWN 4)
endif()

# Test properties of the ThreadSanitizer build: what happens inside code built without the checker (Qt,
# the driver, the system libraries), whose locking it cannot see, is ignored in the test programs and in
# the editor that a test starts.
set(ZELTO_TSAN_TEST_PROPERTIES "")
if(ZELTO_TSAN)
  set(ZELTO_TSAN_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=set:ignore_noninstrumented_modules=1 suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()

# zelto_tests(<name> [OWN_MAIN] [SECONDS <n>] [DEPS <targets>...])
# One GoogleTest executable per test folder, made of every .cpp in it, run by CTest as one process: a
# process per test would pay the program's start (Qt, fonts, the Vulkan device) again for every test.
# DEPS names every library whose headers the tests include.
# OWN_MAIN: the folder brings its own main() (for example to start Qt).
# SECONDS: the time limit of the whole program (120 by default), grown by the sanitizers' slowdown.
function(zelto_tests name)
  cmake_parse_arguments(ARG "OWN_MAIN" "SECONDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set(main GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main "")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zelto_test_support GTest::gtest GTest::gmock ${main} Threads::Threads)
  target_compile_definitions(${name} PRIVATE ZELTO_TSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  # A program tries each plug-in library in the trial program beside it, as the editor does (app/
  # LibraryTrial.cpp); without one it starts itself again for each, which costs a whole start.
  add_custom_command(TARGET ${name} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
                     $<TARGET_FILE:zelto_library_trial> $<TARGET_FILE_DIR:${name}>)
  add_dependencies(${name} zelto_library_trial)
  set(seconds 120)
  if(ARG_SECONDS)
    set(seconds ${ARG_SECONDS})
  endif()
  math(EXPR timeout "${seconds} * ${ZELTO_TEST_SLOWDOWN}")
  add_test(NAME ${name} COMMAND ${name})
  # The longest programs are started first: they decide when a parallel run ends.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ZELTO_TSAN_TEST_PROPERTIES}
                                          TIMEOUT ${timeout} COST ${seconds})
endfunction()

# zelto_foreign_module(<name> <sources>...)
# A shared library for the tests that stands for foreign code (a plug-in, a codec): built without the
# sanitizers, whose own fault reports would come before the program's guard.
function(zelto_foreign_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  get_target_property(options ${name} COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "sanitize")
  set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "${options}")
  get_target_property(options ${name} LINK_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "sanitize")
    set_target_properties(${name} PROPERTIES LINK_OPTIONS "${options}")
  endif()
endfunction()
