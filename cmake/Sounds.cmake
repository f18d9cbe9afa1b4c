# The game's sounds are synthesised at build time by our own generator from
# the recipes in src/app/SoundRecipes.cpp, into sounds/ of the resource folder.
add_executable(huemunch_sounds
  tools/SoundGenerator.cpp src/engine/Synth.cpp src/app/SoundRecipes.cpp)
target_include_directories(huemunch_sounds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

set(_sounds_stamp "${CMAKE_BINARY_DIR}/sounds.stamp")
add_custom_command(OUTPUT "${_sounds_stamp}"
  COMMAND huemunch_sounds "${HUEMUNCH_RESOURCE_DIR}/sounds"
  COMMAND ${CMAKE_COMMAND} -E touch "${_sounds_stamp}"
  DEPENDS huemunch_sounds
  COMMENT "Sounds into ${HUEMUNCH_RESOURCE_DIR}/sounds"
  VERBATIM)
add_custom_target(sounds ALL DEPENDS "${_sounds_stamp}")
