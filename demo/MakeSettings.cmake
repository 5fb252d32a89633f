# Writes the demo settings file: protects the demo server address with the
# deployer's tool (so it uses this build's key) and fills it into the template.
# Arguments: TOOL, ADDRESS, SELECTOR, INPUT, OUTPUT.
# The address goes in on standard input, as the tool's documentation shows.
set(address_file "${OUTPUT}.address")
file(WRITE "${address_file}" "${ADDRESS}\n")
execute_process(
  COMMAND "${TOOL}" encode --selector "${SELECTOR}" -
  INPUT_FILE "${address_file}"
  OUTPUT_VARIABLE DEMO_BU
  ERROR_VARIABLE tool_messages
  RESULT_VARIABLE tool_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE "${address_file}")
if(NOT tool_result EQUAL 0 OR DEMO_BU STREQUAL "")
  message(FATAL_ERROR "station-shell-config encode failed (${tool_result}): ${tool_messages}")
endif()
set(DEMO_SELECTOR "${SELECTOR}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
