# The rules id: 12 hex characters of a SHA-256 over everything that decides
# what a recorded game scores when it is replayed, so that a game and a scores
# service built from different rules refuse each other instead of quietly
# disagreeing. The native and the web build of one commit hash the same files
# by the same relative names, so they carry the same id.
#
# What counts, and why:
# - src/play/: the play fields, their timers, catches, misses, Quick Run goals
#   and speeds, and the built-in player (a recording may switch it on).
# - src/app/: start-up (the first screen, the picture folder for the frame),
#   the game state, the stored keys and the Back-key rule.
# - src/screens/: the menus, the level chooser and the score panel a
#   recording taps through; where their buttons sit decides which game a tap
#   starts, and from which level.
# - src/engine/ but what only draws, sounds, stores or logs: the director's
#   step, the scheduler and actions (every fall and timer), input dispatch and
#   the view's mapping of screen pixels into the game, nodes, menus and
#   buttons (their hit boxes), resources and sprite sizes.
# - the script parser (whole and streamed), the recording's header, the
#   headless driver and the start-up of a run in src/platform/: how a
#   recording's lines become the run's start and input at given steps.
# - the size in pixels of every picture in every folder: a button's hit box is
#   its picture's size (colours and shapes inside don't count).
# - this file and the script that computes the id.
file(GLOB HUEMUNCH_RULES_FILES CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
  src/play/*.cpp src/play/*.h src/app/*.cpp src/app/*.h src/screens/*.cpp src/screens/*.h
  src/engine/*.cpp src/engine/*.h)
list(FILTER HUEMUNCH_RULES_FILES EXCLUDE REGEX
  "^src/engine/(Renderer|Screenshot|SoftwareCopy|SurfaceKey|PictureCache|FontLibrary|Label|ProgressBar|Synth|SoundPlayer|Store|Log|HostBridge|AppInfo|Process|Threads|TtfCalls|MixerCalls)\\.(cpp|h)$")
list(APPEND HUEMUNCH_RULES_FILES
  src/replay/Script.cpp src/replay/Script.h src/replay/Digits.h
  src/replay/RecordingHeader.cpp src/replay/RecordingHeader.h src/replay/GameModes.h
  src/platform/ScriptStream.cpp src/platform/ScriptStream.h
  src/platform/StartHeader.cpp src/platform/StartHeader.h
  src/platform/HeadlessDriver.cpp src/platform/HeadlessDriver.h
  src/platform/Session.cpp src/platform/Session.h
  cmake/Rules.cmake cmake/RulesId.cmake)
list(SORT HUEMUNCH_RULES_FILES)

# One input a line: a file to hash by its relative name, or "picture ..." as
# it is. Rewritten only when it changes, so an unchanged tree builds nothing.
set(_rules_inputs "")
foreach(f ${HUEMUNCH_RULES_FILES})
  string(APPEND _rules_inputs "${f}\n")
endforeach()
foreach(p ${HUEMUNCH_PICTURE_SIZES})
  string(APPEND _rules_inputs "picture ${p}\n")
endforeach()
set(_rules_list "${CMAKE_BINARY_DIR}/rules-inputs.txt")
file(CONFIGURE OUTPUT "${_rules_list}" CONTENT "${_rules_inputs}" @ONLY)

set(HUEMUNCH_RULES_SOURCE "${CMAKE_BINARY_DIR}/generated/RulesId.cpp")
list(TRANSFORM HUEMUNCH_RULES_FILES PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE _rules_paths)
add_custom_command(OUTPUT "${HUEMUNCH_RULES_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DINPUTS=${_rules_list}
    -DOUTPUT=${HUEMUNCH_RULES_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/RulesId.cmake
  DEPENDS ${_rules_paths} "${_rules_list}"
  COMMENT "Rules id"
  VERBATIM)
