# Writes OUT, a CTest file with one test per GoogleTest suite of PROGRAM whose name matches the
# regex SUITES, named NAME.<suite>, that runs RUN (the same program, or another build of it) with
# the LABEL, TIMEOUT, working DIRECTORY given and, unless empty, the FIXTURE it requires. Included
# by CTest once the program is built.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suites start at the line's beginning and end with a dot; cases are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "${SUITES}")
      continue()
    endif()
    string(APPEND script "add_test([==[${NAME}.${suite}]==] [==[${RUN}]==] --gtest_color=no "
                         "[==[--gtest_filter=${suite}.*]==])\n"
                         "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES LABELS ${LABEL} "
                         "TIMEOUT ${TIMEOUT} WORKING_DIRECTORY [==[${DIRECTORY}]==])\n")
    if(FIXTURE)
      string(APPEND script "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES "
                           "FIXTURES_REQUIRED ${FIXTURE})\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
