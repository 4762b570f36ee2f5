# The browser build's page tests: real headless Chromium driven over its
# DevTools protocol (tests/web/page_test.mjs), on the page that
# `scripts/web --build` makes in build/web (scripts/test builds it first).
# MD_SKIP_WEB=1 in the environment skips them (CTest shows them as skipped).
set(MD_WEB_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "The browser build the page tests load")
find_program(MD_NODE NAMES node nodejs)
if(MD_NODE)
  # The replay cases also run the desktop program (--native).
  foreach(_case "PlayReloadTouchScreenshot;play" "BotClearsStageOne;stage"
                "DesktopReplayPlaysInThePage;native-to-browser" "PageReplayPlaysOnTheDesktop;browser-to-native")
    list(GET _case 0 _name)
    list(GET _case 1 _mode)
    add_test(NAME WebPage.${_name}
             COMMAND ${MD_NODE} --experimental-websocket ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.mjs
                     ${MD_WEB_BUILD_DIR} ${_mode} --native $<TARGET_FILE:multidrop>)
    # Alone: Chromium rasterises on the CPU, and the real-time smoke tests
    # must not share the machine with it.
    set_tests_properties(WebPage.${_name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS web RUN_SERIAL TRUE)
  endforeach()
else()
  message(STATUS "node not found: the browser page tests are not registered")
endif()
