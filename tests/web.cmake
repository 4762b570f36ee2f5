# The browser build's page tests: real headless Chromium driven over its
# DevTools protocol (tests/web/page_test.mjs), on the page that
# `scripts/web --build` makes in build/web/site (scripts/test builds it first).
# MD_SKIP_WEB=1 in the environment skips them (CTest shows them as skipped).
set(MD_WEB_SITE_DIR ${CMAKE_SOURCE_DIR}/build/web/site CACHE PATH "The browser build's page (scripts/web --build) that the page tests load")
find_program(MD_NODE NAMES node nodejs)
if(MD_NODE)
  # The stage and replay cases also run the desktop program (--native).
  foreach(_case "PlayReloadTouchScreenshot;play" "BotClearsStageOne;stage" "PhoneAndTabletShapes;shapes"
                "OfflineAfterAFirstVisit;offline" "NewBuildWaitsForTheNextLaunch;update"
                "CompressedCachedInstallable;transfer"
                "ContextLostMidStageAndRestored;lost" "LoadingBarOnASlowLink;loadbar"
                "DesktopReplayPlaysInThePage;native-to-browser" "PageReplayPlaysOnTheDesktop;browser-to-native")
    list(GET _case 0 _name)
    list(GET _case 1 _mode)
    add_test(NAME WebPage.${_name}
             COMMAND ${MD_NODE} --experimental-websocket ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.mjs
                     ${MD_WEB_SITE_DIR} ${_mode} --native $<TARGET_FILE:multidrop>)
    # Alone: Chromium rasterises on the CPU, and the real-time smoke tests
    # must not share the machine with it.
    set_tests_properties(WebPage.${_name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS web RUN_SERIAL TRUE)
  endforeach()
else()
  message(STATUS "node not found: the browser page tests are not registered")
endif()

# The tools that pack the page: the cut UI font keeps every character the
# game's texts use, and the packed scene files read the same (Debian's python,
# which has python3-fonttools).
find_program(MD_DEBIAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(MD_DEBIAN_PYTHON)
  add_test(NAME WebPack.FontAndScenes
           COMMAND ${MD_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web/test_subset_font.py ${CMAKE_SOURCE_DIR}
                   /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
endif()
