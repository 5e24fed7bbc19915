# Builds one layering probe and checks the outcome: EXPECT=fail wants the build to
# stop because HEADER is not found (any other failure is a broken probe, not a
# proof), EXPECT=build wants it to compile.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "build")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "including ${HEADER} should build:\n${out}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "including ${HEADER} built, but the layer must not see it")
endif()
string(FIND "${out}" "'${HEADER}' file not found" clang_says)
string(FIND "${out}" "${HEADER}: No such file or directory" gcc_says)
if(clang_says EQUAL -1 AND gcc_says EQUAL -1)
  message(FATAL_ERROR "the build failed, but not for a missing ${HEADER}:\n${out}")
endif()
