# huemunch-scores (src/scores/): the scores service, beside the game and
# knowing nothing of its play; it replays games by running the huemunch
# executable, and shares the replay format (src/replay/) with it.
# Its libraries come with the web packages (tools/packages-web.txt): ./play
# alone builds the game without them.
find_package(Boost 1.74 QUIET)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBPQ QUIET IMPORTED_TARGET libpq)
if(NOT Boost_FOUND OR NOT LIBPQ_FOUND)
  message(STATUS "huemunch-scores is not built: it needs libboost-dev and libpq-dev (tools/packages-web.txt)")
  # Asked for by name all the same, it says what it needs.
  add_custom_target(huemunch-scores
    COMMAND ${CMAKE_COMMAND} -E echo "huemunch-scores needs libboost-dev and libpq-dev (tools/packages-web.txt): ./play --web installs them and builds it; by hand, configure again once they are in"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  install(CODE [[message(FATAL_ERROR "this build has no huemunch-scores: it needs libboost-dev and libpq-dev (tools/packages-web.txt)")]]
    COMPONENT scores EXCLUDE_FROM_ALL)
  return()
endif()

# The site's MIME types (tools/mime-types.txt), embedded.
set(HUEMUNCH_MIME_TABLE ${CMAKE_CURRENT_SOURCE_DIR}/tools/mime-types.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HUEMUNCH_MIME_TABLE})
file(READ ${HUEMUNCH_MIME_TABLE} HUEMUNCH_MIME_TEXT)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/MimeTypes.cpp CONTENT
  "namespace scores {\nextern const char* const kMimeTypes;\nconst char* const kMimeTypes = R\"mime(${HUEMUNCH_MIME_TEXT})mime\";\n}\n")

huemunch_layer(scores STATIC ${CMAKE_CURRENT_BINARY_DIR}/generated/MimeTypes.cpp)
target_link_libraries(huemunch_scores PUBLIC huemunch_replay ZLIB::ZLIB Boost::boost SQLite::SQLite3 PkgConfig::LIBPQ Threads::Threads)

add_executable(huemunch-scores src/scores/main.cpp)
target_link_libraries(huemunch-scores PRIVATE huemunch_scores)
# Not part of the game's own install: cmake --install DIR --component scores.
# The service replays games with the huemunch beside it, so the component
# brings that game too (its library and resources; not the desktop's entry
# and icons), and an installed service starts on its own.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)" COMPONENT scores EXCLUDE_FROM_ALL)
endif()
install(TARGETS huemunch-scores RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT scores EXCLUDE_FROM_ALL)
install(TARGETS huemunch huemunch_exe
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT scores EXCLUDE_FROM_ALL
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT scores EXCLUDE_FROM_ALL)
install(DIRECTORY ${HUEMUNCH_RESOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/huemunch
  COMPONENT scores EXCLUDE_FROM_ALL)

if(HUEMUNCH_TESTS)
  add_executable(ScoresTest tests/scores/ScoresTest.cpp)
  target_link_libraries(ScoresTest PRIVATE huemunch_scores GTest::gtest GTest::gtest_main)
  gtest_discover_tests(ScoresTest DISCOVERY_TIMEOUT 60)
  # The service over HTTP, on SQLite and on a PostgreSQL server the test
  # starts itself: the API, the service under abuse, and its periods and
  # commits.
  foreach(store sqlite postgresql)

    foreach(part api robust growth admin copies games)
      add_test(NAME scores_${part}_${store}
        COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scores/scores_${part}.py
          --service $<TARGET_FILE:huemunch-scores> --game $<TARGET_FILE:huemunch_exe>
          --resources ${HUEMUNCH_RESOURCE_DIR} --store ${store})
    endforeach()
  endforeach()
  # Two copies behind nginx on one PostgreSQL, one killed under load.
  add_test(NAME scores_nginx_postgresql
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scores/scores_nginx.py
      --service $<TARGET_FILE:huemunch-scores> --game $<TARGET_FILE:huemunch_exe> --store postgresql)
  # Installed alone, with the game it replays beside it.
  add_test(NAME scores_install
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/scores/scores_install.sh ${CMAKE_BINARY_DIR})
  # The door: limits per address, proxies, origins, HTTP refused (no store in it).
  add_test(NAME scores_door
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scores/scores_door.py
      --service $<TARGET_FILE:huemunch-scores> --game $<TARGET_FILE:huemunch_exe>)
endif()
