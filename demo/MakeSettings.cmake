# Writes the demo settings file: protects the demo server address with the
# deployer's tool (so it uses this build's key) and fills it into the template.
# Arguments: TOOL, ADDRESS, SELECTOR, INPUT, OUTPUT.
execute_process(
  COMMAND "${TOOL}" encode --selector "${SELECTOR}" "${ADDRESS}"
  OUTPUT_VARIABLE DEMO_BU
  ERROR_VARIABLE tool_messages
  RESULT_VARIABLE tool_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT tool_result EQUAL 0 OR DEMO_BU STREQUAL "")
  message(FATAL_ERROR "station-shell-config encode failed (${tool_result}): ${tool_messages}")
endif()
set(DEMO_SELECTOR "${SELECTOR}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
