# The game as a web page, built with Debian's emscripten. Everything to serve
# ends up in build/web/site/: the page, the game's JavaScript and WebAssembly,
# one package per resource folder, the web app manifest, the icons and the
# service worker. Every URL inside the site is relative, so it works from
# any origin and path.

# The C libraries, built to WebAssembly from Debian's source packages once per
# version into a cache outside the build tree (tools/web-deps.sh).
if(NOT HUEMUNCH_WEB_DEPS)
  message(STATUS "Web libraries: tools/web-deps.sh (the first run takes a few minutes)")
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/tools/web-deps.sh"
    OUTPUT_VARIABLE _web_deps OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _web_deps_rc)
  if(NOT _web_deps_rc EQUAL 0 OR NOT IS_DIRECTORY "${_web_deps}")
    message(FATAL_ERROR "tools/web-deps.sh could not build the web libraries")
  endif()
  set(HUEMUNCH_WEB_DEPS "${_web_deps}")
endif()
message(STATUS "Web libraries: ${HUEMUNCH_WEB_DEPS}")
file(WRITE "${CMAKE_BINARY_DIR}/web-deps.txt" "${HUEMUNCH_WEB_DEPS}\n")  # for bench/web-size.py
set(_web_lib "${HUEMUNCH_WEB_DEPS}/lib")
# SDL2_mixer (sound effects from WAV files) is built with the rest, for the
# headless game under node.
set(HUEMUNCH_WEB_SDL2_MIXER "${_web_lib}/libSDL2_mixer.a")

find_program(PYTHON3 python3 REQUIRED)
# The site's precompressed copies (tools/web-site.py).
find_program(BROTLI brotli REQUIRED)
set(HUEMUNCH_SITE_DIR "${CMAKE_BINARY_DIR}/site")

# --- the game --------------------------------------------------------------
# The game's layers (cmake/Layers.cmake): the files both builds share and the
# web's own (src/LAYER/web/), each built with the include roots of its own
# layer and what that may use, as the native build's layers are.
include(cmake/Layers.cmake)
# The page's own files and the headless game's (src/LAYER/web/browser/ and
# src/LAYER/web/node/) are held to the layers alike.
set(HUEMUNCH_SOURCES)
set(HUEMUNCH_BROWSER_SOURCES)
set(HUEMUNCH_NODE_SOURCES)
foreach(layer engine replay app play screens platform)
  huemunch_layer_roots(${layer} _roots)
  huemunch_layer_private_roots(${layer} _private_roots)
  foreach(part "" browser node)
    huemunch_layer_sources(${layer} _layer_sources ${part})
    set_source_files_properties(${_layer_sources} PROPERTIES INCLUDE_DIRECTORIES "${_roots};${_private_roots}")
    string(TOUPPER "${part}" _part)
    if(_part)
      string(APPEND _part "_")
    endif()
    list(APPEND HUEMUNCH_${_part}SOURCES ${_layer_sources})
  endforeach()
endforeach()
# In the order of their paths, as before the layers: the link's output
# follows the order of its inputs, and a new order alone would change the
# WebAssembly's bytes and size.
list(SORT HUEMUNCH_SOURCES)
huemunch_layer_roots(platform _roots)
set_source_files_properties(${HUEMUNCH_RULES_SOURCE} PROPERTIES INCLUDE_DIRECTORIES "${_roots}")

# Compiled once, linked twice: into the page and into the headless game for
# node (below).
add_library(huemunch_web_code OBJECT ${HUEMUNCH_SOURCES} ${HUEMUNCH_RULES_SOURCE})
# What only one of the two links (src/LAYER/web/browser/, src/LAYER/web/node/),
# so that the page's WebAssembly carries nothing its first frame doesn't
# need: the page's front end has no headless driver, nor the PNG writer of
# its screenshots; it reaches SDL2_ttf in a WebAssembly of its own that
# follows the first frame, as the main menu draws no letters; its sounds play
# in the browser's own mixer, without SDL's audio or SDL2_mixer; it reads its
# pictures without SDL_image.
add_library(huemunch_web_page_only OBJECT ${HUEMUNCH_BROWSER_SOURCES})
add_library(huemunch_web_node_only OBJECT ${HUEMUNCH_NODE_SOURCES})
foreach(code huemunch_web_code huemunch_web_page_only huemunch_web_node_only)
  target_include_directories(${code} PRIVATE
    "${HUEMUNCH_WEB_DEPS}/include/SDL2" "${HUEMUNCH_WEB_DEPS}/include")
  # Smallest code, optimised across the game's files at the link (the download
  # comes before the first frame): about 10 KiB less on the wire than -Os.
  # The same bytes from any folder and machine: no source or build path
  # reaches the wasm (the file names in assertions and the like).
  # Built without threads: a function's statics need no lock.
  target_compile_options(${code} PRIVATE -Oz -flto -fno-threadsafe-statics
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
  target_compile_definitions(${code} PRIVATE
    HUEMUNCH_BUILD_RESOURCES="/resources"
    HUEMUNCH_INSTALL_RESOURCES="/resources"
    HUEMUNCH_VERSION="${PROJECT_VERSION}")
endforeach()
target_link_libraries(huemunch_web_code PUBLIC
  "${_web_lib}/libpng16.a" "${_web_lib}/libz.a" "${_web_lib}/libSDL2.a")
target_link_libraries(huemunch_web_node_only PUBLIC
  "${HUEMUNCH_WEB_SDL2_MIXER}" "${_web_lib}/libSDL2_image.a" "${_web_lib}/libpng16.a" "${_web_lib}/libSDL2_ttf.a" "${_web_lib}/libfreetype.a" "${_web_lib}/libz.a" "${_web_lib}/libSDL2.a")

add_executable(huemunch_web)
set_target_properties(huemunch_web PROPERTIES
  OUTPUT_NAME huemunch SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${HUEMUNCH_SITE_DIR}")
target_link_libraries(huemunch_web PRIVATE huemunch_web_code huemunch_web_page_only)
set(_web_runtime_methods
  UTF8ToString stringToUTF8 addRunDependency removeRunDependency FS_createPath FS_createDataFile)
string(REPLACE ";" "," _web_runtime_methods "${_web_runtime_methods}")
target_link_options(huemunch_web PRIVATE
  -Oz -flto
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  # The smaller allocator: the game allocates little per frame.
  -sMALLOC=emmalloc
  # Binaryen's size passes again until they find nothing more.
  -sBINARYEN_EXTRA_PASSES=--converge
  # Less of emscripten's JavaScript: every browser the game runs in has
  # TextDecoder, and SDL's renderer doesn't ask WebGL for its errors.
  -sTEXTDECODER=2
  -sGL_TRACK_ERRORS=0
  "-sEXPORTED_RUNTIME_METHODS=[${_web_runtime_methods}]"
  -sMINIFY_HTML=0
  # function names for bench/web-size.py; tools/web-site.py moves them out of the site
  --emit-symbol-map)
add_dependencies(huemunch_web pictures fonts sounds huemunch_text)

# --- the text library, loaded by the page after the first frame ------------------
# SDL2_ttf and FreeType behind a few calls (src/platform/web/text/), in a
# module of its own with its own memory; src/engine/web/TextModule.cpp is
# the game's side. Only what drawing text asks of SDL comes along.
add_executable(huemunch_text src/platform/web/text/TextLibrary.cpp)
set_target_properties(huemunch_text PROPERTIES
  OUTPUT_NAME huemunch-text SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${HUEMUNCH_SITE_DIR}")
target_include_directories(huemunch_text PRIVATE "${HUEMUNCH_WEB_DEPS}/include/SDL2" "${HUEMUNCH_WEB_DEPS}/include")
target_compile_options(huemunch_text PRIVATE -Oz -flto
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
target_link_libraries(huemunch_text PRIVATE
  "${_web_lib}/libSDL2_ttf.a" "${_web_lib}/libfreetype.a" "${_web_lib}/libSDL2.a")
target_link_options(huemunch_text PRIVATE
  -Oz -flto
  -sENVIRONMENT=web
  -sMODULARIZE=1
  -sEXPORT_NAME=HueMunchText
  -sALLOW_MEMORY_GROWTH=1
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=[_malloc,_free]
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString]
  --no-entry)

# --- the headless game under node ---------------------------------------------
# The same WebAssembly as the page's, run by node with the machine's own files
# (NODERAWFS): `node huemunch-node.js --headless --resources DIR --script FILE`
# takes the native executable's options, so a recording can be replayed in
# both and the two compared.
add_executable(huemunch_node)
set_target_properties(huemunch_node PROPERTIES OUTPUT_NAME huemunch-node SUFFIX ".js")
target_link_libraries(huemunch_node PRIVATE huemunch_web_node_only huemunch_web_code)
target_link_options(huemunch_node PRIVATE
  -flto
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  # Compiled at once from the file beside it: node's own fetch() can't
  # stream a file path, which the loader would otherwise try.
  -sWASM_ASYNC_COMPILATION=0)

# --- the floor of bench/web-bench.mjs: a plain SDL program, not served ---------
add_executable(sdl_floor_web "${CMAKE_SOURCE_DIR}/bench/SdlFloor.cpp")
set_target_properties(sdl_floor_web PROPERTIES
  OUTPUT_NAME SdlFloor SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/floor")
target_include_directories(sdl_floor_web PRIVATE "${HUEMUNCH_WEB_DEPS}/include/SDL2" "${HUEMUNCH_WEB_DEPS}/include")
target_link_libraries(sdl_floor_web PRIVATE
  "${_web_lib}/libSDL2_image.a" "${_web_lib}/libpng16.a" "${_web_lib}/libz.a" "${_web_lib}/libSDL2.a")
# Built as the game is: -Oz with link-time optimisation, so the two differ
# only in their code.
target_compile_options(sdl_floor_web PRIVATE -Oz -flto)
target_link_options(sdl_floor_web PRIVATE -Oz -flto -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1)

# --- one package per resource folder --------------------------------------------
# FOLDER.data holds the folder's files, FOLDER.json where each lies in it and
# the pictures' sizes. The page fetches the first screen's pictures one by one
# (the picture folders are also in the site file by file), and the rest of its
# folder, the fonts and the sounds after the first frame.
set(_packages)
foreach(folder sd hd1 hd2 fonts sounds)
  set(_files_too)
  if(folder STREQUAL "fonts")
    set(_folder_files ${_font_outputs})
  elseif(folder STREQUAL "sounds")
    set(_folder_files "${HUEMUNCH_SOUNDS_STAMP}")
  else()
    set(_folder_files ${_pngs})
    list(FILTER _folder_files INCLUDE REGEX "/resources/${folder}/")
    set(_files_too --files)
  endif()
  add_custom_command(
    OUTPUT "${HUEMUNCH_SITE_DIR}/${folder}.data" "${HUEMUNCH_SITE_DIR}/${folder}.json"
    COMMAND ${PYTHON3} "${CMAKE_SOURCE_DIR}/tools/web-pack.py"
      --folder "${HUEMUNCH_RESOURCE_DIR}/${folder}" --name ${folder} --site "${HUEMUNCH_SITE_DIR}" ${_files_too}
    DEPENDS ${_folder_files} "${CMAKE_SOURCE_DIR}/tools/web-pack.py"
    COMMENT "Package ${folder}"
    VERBATIM)
  list(APPEND _packages "${HUEMUNCH_SITE_DIR}/${folder}.data")
endforeach()

# --- what the page must know before the game loads, from the game's code ------
# Built with this machine's compiler (see Sounds.cmake), run at build time.
set(_page_facts_tool "${CMAKE_BINARY_DIR}/host/huemunch_page_facts")
set(_page_facts "${HUEMUNCH_SITE_DIR}/game-facts.js")
add_custom_command(OUTPUT "${_page_facts}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host" "${HUEMUNCH_SITE_DIR}"
  COMMAND "${HUEMUNCH_HOST_CXX}" -std=c++20 -O1 -Wall -Wextra -I "${CMAKE_SOURCE_DIR}/src"
    "${CMAKE_SOURCE_DIR}/tools/PageFacts.cpp" -o "${_page_facts_tool}"
  COMMAND "${_page_facts_tool}" "${_page_facts}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/PageFacts.cpp" "${CMAKE_SOURCE_DIR}/src/app/ResourceFolders.h"
    "${CMAKE_SOURCE_DIR}/src/engine/View.h" "${CMAKE_SOURCE_DIR}/src/platform/CommandLine.h"
  COMMENT "Page facts from the game's code"
  VERBATIM)

# --- the pictures each screen draws first, from the game itself ---------------
# The page fetches them beside the WebAssembly (tools/web-first-pictures.py).
set(_first_pictures "${CMAKE_BINARY_DIR}/first-pictures.json")
add_custom_command(OUTPUT "${_first_pictures}"
  COMMAND ${PYTHON3} "${CMAKE_SOURCE_DIR}/tools/web-first-pictures.py"
    --node-game "$<TARGET_FILE:huemunch_node>" --resources "${HUEMUNCH_RESOURCE_DIR}" --out "${_first_pictures}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/web-first-pictures.py" huemunch_node ${_pngs}
  COMMENT "The pictures each screen draws first"
  VERBATIM)

# --- the page, manifest, icons and service worker ------------------------------
file(GLOB _page_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/web/page/*")
add_custom_command(
  OUTPUT "${HUEMUNCH_SITE_DIR}/index.html" "${HUEMUNCH_SITE_DIR}/sw.js"
  COMMAND ${PYTHON3} "${CMAKE_SOURCE_DIR}/tools/web-site.py"
    --page "${CMAKE_SOURCE_DIR}/src/platform/web/page"
    --icon "${CMAKE_SOURCE_DIR}/assets/icon/huemunch.svg"
    --rsvg "${RSVG_CONVERT}"
    --site "${HUEMUNCH_SITE_DIR}"
    --brotli "${BROTLI}"
    --first-pictures "${_first_pictures}"
  DEPENDS ${_page_files} "${CMAKE_SOURCE_DIR}/tools/web-site.py" ${_packages} "${_page_facts}" "${_first_pictures}"
    huemunch_web
  COMMENT "Web site in ${HUEMUNCH_SITE_DIR}"
  VERBATIM)
add_custom_target(site ALL DEPENDS "${HUEMUNCH_SITE_DIR}/index.html" ${_packages})

# --- the same replay natively and under node ------------------------------------
# $HUEMUNCH_NATIVE is the native executable ./test has just built.
if(HUEMUNCH_TESTS)
  enable_testing()
  add_test(NAME web_node_replay
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/web/node_replay.sh" "$<TARGET_FILE:huemunch_node>" "${HUEMUNCH_RESOURCE_DIR}")
  set_tests_properties(web_node_replay PROPERTIES TIMEOUT 300)
  # The web's own files are held to the layers too.
  add_test(NAME web_uphill_includes COMMAND python3 "${CMAKE_SOURCE_DIR}/tests/uphill_includes.py"
    --build "${CMAKE_BINARY_DIR}" --source "${CMAKE_SOURCE_DIR}")
endif()

# --- browser tests (tests/web/) -------------------------------------------------
option(HUEMUNCH_BROWSER_TESTS "Run the browser tests (Debian's chromium, playwright-core)" ON)
if(HUEMUNCH_TESTS AND HUEMUNCH_BROWSER_TESTS)
  enable_testing()
  file(GLOB _web_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/web/*.test.mjs")
  foreach(t ${_web_tests})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME web_${name} COMMAND node --test ${t})
    set_tests_properties(web_${name} PROPERTIES
      ENVIRONMENT "HUEMUNCH_SITE=${HUEMUNCH_SITE_DIR};HUEMUNCH_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      TIMEOUT 300)
  endforeach()
endif()
# --- the page's modules on their own, under node (tests/web/page/) -------------
if(HUEMUNCH_TESTS)
  enable_testing()
  file(GLOB _page_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/web/page/*.test.mjs")
  foreach(t ${_page_tests})
    get_filename_component(name ${t} NAME_WE)
    add_test(NAME web_page_${name} COMMAND node --test ${t})
    set_tests_properties(web_page_${name} PROPERTIES TIMEOUT 60)
  endforeach()
endif()
if(HUEMUNCH_TESTS)
  enable_testing()
  # Builds the game's wasm a second time from a copy of the sources.
  add_test(NAME web_reproducible COMMAND bash "${CMAKE_SOURCE_DIR}/tests/web/reproducible.sh"
    "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}" "${HUEMUNCH_WEB_DEPS}")
  set_tests_properties(web_reproducible PROPERTIES TIMEOUT 600)
endif()
