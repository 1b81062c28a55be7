# The page-side bridge script is compiled into the program: page_bridge.js becomes a raw string in
# a generated header, and the configure step reruns whenever the script changes.
file(READ ${CMAKE_CURRENT_LIST_DIR}/page_bridge.js OMBRELUTE_PAGE_BRIDGE_JS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page_bridge.js)
file(WRITE ${PROJECT_BINARY_DIR}/generated/shell/page_bridge_js.h.new
  "#pragma once\n// Generated from src/shell/page_bridge.js; do not edit.\n"
  "inline constexpr char kPageBridgeSource[] = R\"ombrelute_bridge(${OMBRELUTE_PAGE_BRIDGE_JS})ombrelute_bridge\";\n"
  "inline constexpr char kPageBridgeVersion[] = \"${PROJECT_VERSION}\";\n")
file(COPY_FILE ${PROJECT_BINARY_DIR}/generated/shell/page_bridge_js.h.new
  ${PROJECT_BINARY_DIR}/generated/shell/page_bridge_js.h ONLY_IF_DIFFERENT)

ombrelute_library(shell_page_bridge SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_bridge.cpp DEPS shell_json)
ombrelute_test(shell_page_bridge_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_bridge_test.cpp DEPS shell_page_bridge)
