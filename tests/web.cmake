# The browser build's page test: real headless Chromium driven over its
# DevTools protocol (tests/web/page_test.mjs), on the page that
# `scripts/web --build` makes in build/web (scripts/test builds it first).
# MD_SKIP_WEB=1 in the environment skips it (CTest shows it as skipped).
set(MD_WEB_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "The browser build the page test loads")
find_program(MD_NODE NAMES node nodejs)
if(MD_NODE)
  add_test(NAME WebPage.BotStageReloadTouchScreenshot
           COMMAND ${MD_NODE} --experimental-websocket ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.mjs
                   ${MD_WEB_BUILD_DIR})
  set_tests_properties(WebPage.BotStageReloadTouchScreenshot PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
else()
  message(STATUS "node not found: the browser page test is not registered")
endif()
