# The page in a real browser against this build's map220: skipped where Emscripten, Chromium or
# the npm packages are missing. It builds the web preset into build/web of the source tree. Not
# in the sanitizer build, whose map220 is no measure of the page's speed.
if(NOT MAP220_SANITIZE)
  add_test(NAME web.browser
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_browser_tests.sh ${PROJECT_SOURCE_DIR}
                   $<TARGET_FILE:map220> ${CMAKE_CURRENT_BINARY_DIR}/web-test)
  set_tests_properties(web.browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL ON)
endif()
