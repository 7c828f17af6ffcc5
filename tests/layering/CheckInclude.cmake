# Builds TARGET in BUILD_DIR. EXPECT=builds: the build succeeds. EXPECT=fails: the build fails
# because HEADER, which exists in SOURCE_DIR (or, named relative to the probe, from PROBE_DIR),
# cannot be found from the target. A library's header (<name.h>) is shown to exist by a case
# that builds.
string(REGEX REPLACE "^<(.*)>$" "\\1" file "${HEADER}")
if(file MATCHES "^\\.\\./")
  set(where ${PROBE_DIR}/${file})
else()
  set(where ${SOURCE_DIR}/${file})
endif()
if(NOT HEADER MATCHES "^<" AND NOT EXISTS ${where})
  message(FATAL_ERROR "${HEADER} is not at ${where}: the case would prove nothing")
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
  string(REPLACE "." "\\." pattern "${file}")
  string(REGEX MATCH "${pattern}'?: No such file|'${pattern}' file not found" missing "${output}")
  if(NOT missing)
    message(FATAL_ERROR "the build failed for another reason than ${HEADER}:\n${output}")
  endif()
endif()
