# Builds TARGET in BUILD_DIR. EXPECT=builds: the build succeeds. EXPECT=fails: the build fails
# because HEADER, which exists in SOURCE_DIR, cannot be found from the target.
if(NOT EXISTS ${SOURCE_DIR}/${HEADER})
  message(FATAL_ERROR "${HEADER} is not in the sources: the case would prove nothing")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "an allowed include did not build:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} was reachable from ${TARGET}")
else()
  string(REGEX MATCH "${HEADER}'?: No such file|'${HEADER}' file not found" missing "${output}")
  if(NOT missing)
    message(FATAL_ERROR "the build failed for another reason than ${HEADER}:\n${output}")
  endif()
endif()
