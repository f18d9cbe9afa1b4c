# The game's layers, from the bottom up, and what each may use. An #include
# may only run down this table: each layer is built with the headers of the
# layers it uses and no others, so one that runs uphill fails to build
# (tests/uphill_includes.py proves it).
#
#   engine    nothing of ours: the 2D engine
#   replay    engine (headers only): the replay format; the scores service links it
#   app       engine, replay: the application, game state, screen base, sounds
#   play      app: the play fields and the popup between levels
#   screens   play: the menus and panels, and the screens by name
#   platform  screens: the front ends (command line, headless driver, window, page)
#   scores    replay: the scores service, which knows nothing of play
#
# Only the direct uses are listed; a layer sees whatever its uses see,
# but for what a layer uses privately (the replay format's sources include
# two of the engine's headers, its own headers none).
set(HUEMUNCH_LAYERS engine replay app play screens platform scores)
set(HUEMUNCH_LAYER_USES_engine "")
set(HUEMUNCH_LAYER_USES_replay "")
# What only a layer's own sources use: its headers include none of it, so
# its users don't see it.
set(HUEMUNCH_LAYER_PRIVATE_USES_replay engine)
set(HUEMUNCH_LAYER_USES_app engine replay)
set(HUEMUNCH_LAYER_USES_play app)
set(HUEMUNCH_LAYER_USES_screens play)
set(HUEMUNCH_LAYER_USES_platform screens)
set(HUEMUNCH_LAYER_USES_scores replay)

# Every header is included by its layer's folder ("app/GameState.h"). A
# layer's headers are found under a root of its own, build/layers/NAME/, that
# holds one link, NAME, to src/NAME: a layer built with the roots of what it
# uses can't find a header of any other layer (src/ itself is on no include
# path).
set(HUEMUNCH_LAYER_ROOTS "${CMAKE_BINARY_DIR}/layers")
foreach(layer ${HUEMUNCH_LAYERS})
  file(MAKE_DIRECTORY "${HUEMUNCH_LAYER_ROOTS}/${layer}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${layer}" "${HUEMUNCH_LAYER_ROOTS}/${layer}/${layer}" SYMBOLIC)
endforeach()

# The include roots that come with a layer: its own and those of every layer
# it uses, directly or not. (Its sources also see those of what it uses
# privately: huemunch_layer_private_roots.)
function(huemunch_layer_roots layer out)
  set(seen)
  set(todo ${layer})
  while(todo)
    list(POP_FRONT todo l)
    if(NOT l IN_LIST seen)
      list(APPEND seen ${l})
      list(APPEND todo ${HUEMUNCH_LAYER_USES_${l}})
    endif()
  endwhile()
  list(TRANSFORM seen PREPEND "${HUEMUNCH_LAYER_ROOTS}/")
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(huemunch_layer_private_roots layer out)
  set(roots)
  foreach(use ${HUEMUNCH_LAYER_PRIVATE_USES_${layer}})
    huemunch_layer_roots(${use} more)
    list(APPEND roots ${more})
  endforeach()
  set(${out} ${roots} PARENT_SCOPE)
endfunction()

# A layer's sources for this build. What only one of the native and the web
# build compiles lives in a folder of the layer named for it: src/LAYER/native/
# or src/LAYER/web/. Everything else both compile. The web build makes two
# executables of one compilation, the page's and the headless game's under
# node; what only one of them links lives in src/LAYER/web/browser/ or
# src/LAYER/web/node/: huemunch_layer_sources(LAYER out browser) gives those.
function(huemunch_layer_sources layer out)
  if(ARGC GREATER 2 AND NOT "${ARGV2}" STREQUAL "")
    set(globs "${CMAKE_SOURCE_DIR}/src/${layer}/web/${ARGV2}/*.cpp")
  elseif(EMSCRIPTEN)
    set(globs "${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${layer}/web/*.cpp")
  else()
    set(globs "${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${layer}/native/*.cpp")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The native build's library of a layer, huemunch_LAYER, of the given kind,
# built with the include roots of what it uses. The game's layers are object
# libraries linking those below them (for what those need of outside
# libraries): the game's shared library is all of them, and files that
# nothing in it calls (the Java host's entry points) must stay in it. The
# replay format and the scores service are archives; an archive takes the
# layers below it by their headers alone, as an object library's files would
# otherwise land in it.
function(huemunch_layer layer kind)
  huemunch_layer_sources(${layer} sources)
  list(FILTER sources EXCLUDE REGEX "/src/${layer}/main\\.cpp$")
  add_library(huemunch_${layer} ${kind} ${sources} ${ARGN})
  huemunch_layer_roots(${layer} roots)
  huemunch_layer_private_roots(${layer} private_roots)
  target_include_directories(huemunch_${layer} PUBLIC ${roots} PRIVATE ${private_roots})
  if(kind STREQUAL "OBJECT")
    foreach(use ${HUEMUNCH_LAYER_USES_${layer}})
      target_link_libraries(huemunch_${layer} PUBLIC huemunch_${use})
    endforeach()
  endif()
endfunction()
