# Writes OUT, a CTest file with one test per GoogleTest suite of PROGRAM, named NAME.<suite>, with
# the LABEL, TIMEOUT and working DIRECTORY given. Included by CTest once the program is built.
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
    string(APPEND script "add_test([==[${NAME}.${suite}]==] [==[${PROGRAM}]==] --gtest_color=no "
                         "[==[--gtest_filter=${suite}.*]==])\n"
                         "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES LABELS ${LABEL} "
                         "TIMEOUT ${TIMEOUT} WORKING_DIRECTORY [==[${DIRECTORY}]==])\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
