# Installs the SDK component into a folder of its own and builds each example and ClashingNames.c
# against that header alone, as C11 with every warning an error and -fvisibility=hidden; each library
# must export its entry points and no other function.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component sdk --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
set(include ${WORK_DIR}/prefix/include/zelto2)
if(result OR NOT EXISTS ${include}/plugin/PluginInterface.h)
  message(FATAL_ERROR "the SDK header did not install into ${include}: ${errors}")
endif()

set(entries InitializePlugin UninitializePlugin RegisterPlugin GetFilterPluginTable GetInputPluginTable
            GetOutputPluginTable GetScriptModuleTable)
file(GLOB sources ${SOURCE_DIR}/sdk/examples/*.c)
list(APPEND sources ${CMAKE_CURRENT_LIST_DIR}/ClashingNames.c)
foreach(source ${sources})
  get_filename_component(name ${source} NAME_WE)
  set(library ${WORK_DIR}/${name}.so)
  execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror -fPIC -shared -fvisibility=hidden
                          -I${include} -o ${library} ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(result)
    message(FATAL_ERROR "${name} does not build against the installed header:\n${errors}")
  endif()
  execute_process(COMMAND ${NM} -D --defined-only ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  string(REGEX MATCHALL " T [A-Za-z_0-9]+" exported "${symbols}")
  if(result OR NOT exported)
    message(FATAL_ERROR "${name} exports no entry point:\n${symbols}")
  endif()
  foreach(symbol ${exported})
    string(SUBSTRING ${symbol} 3 -1 function)
    if(NOT function IN_LIST entries)
      message(FATAL_ERROR "${name} exports ${function}, which is no entry point")
    endif()
  endforeach()
  message(STATUS "${name}: ${exported}")
endforeach()
