# Writes apetool's manual page: the tool prints it from its own --help
# texts (cmake -DTOOL=apetool -DOUTPUT=apetool.1 -P write_manual.cmake).
execute_process(COMMAND ${TOOL} --man OUTPUT_FILE ${OUTPUT}.new RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "${TOOL} --man failed: ${result}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
