# Read by CTest when it starts (tests/CMakeLists.txt names it, with the
# variables below): one test per case of the whole-program tests, listed
# now, so that a case added since the last configure runs too.
#   program_python, program_dir, program_skips, program_environment

execute_process(COMMAND "${program_python}" "${program_dir}/cases.py" list
                WORKING_DIRECTORY "${program_dir}"
                OUTPUT_VARIABLE program_cases ERROR_VARIABLE program_error
                RESULT_VARIABLE program_result)
if(NOT program_result EQUAL 0)
  # The listing's error, shown as a failed test rather than lost.
  add_test(program.list "${program_python}" "${program_dir}/cases.py" list)
  set_tests_properties(program.list PROPERTIES WORKING_DIRECTORY "${program_dir}"
                       LABELS program)
  return()
endif()
string(REPLACE "\n" ";" program_cases "${program_cases}")
foreach(program_line IN LISTS program_cases)
  # "<case> <threads>": a case that runs several search threads takes as
  # many of CTest's -j slots, so that such cases do not pile up.
  if(NOT program_line MATCHES "^([^ ]+) ([0-9]+)$")
    continue()
  endif()
  set(program_case ${CMAKE_MATCH_1})
  add_test(program.${program_case} "${program_python}" "${program_dir}/cases.py" run
           "${program_skips}" "${program_case}")
  set_tests_properties(program.${program_case} PROPERTIES
                       WORKING_DIRECTORY "${program_dir}"
                       ENVIRONMENT "${program_environment}"
                       PROCESSORS ${CMAKE_MATCH_2}
                       LABELS program TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()
