# Runs the checker on one fixture tree and compares its exit status and output.
execute_process(COMMAND ${PYTHON} ${CHECK} ${ROOT} ${ROOT}/layers.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; output:\n${output}")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "output does not match '${EXPECTED}':\n${output}")
endif()
