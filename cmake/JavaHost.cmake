# The Java host: org.huemunch.AppActivity in huemunch-host.jar, and the script
# huemunch-host next to the executable, which runs the game inside a Java VM
# against this build's libhuemunch.so, as the Android activity would.

# javac, java and the libjvm that the bridge test links must be one JDK: take
# the one whose headers the library was built with, unless told otherwise.
if(NOT DEFINED JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND JAVA_INCLUDE_PATH)
  get_filename_component(JAVA_HOME "${JAVA_INCLUDE_PATH}" DIRECTORY)
endif()
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all)
if(HUEMUNCH_WERROR)
  list(APPEND CMAKE_JAVA_COMPILE_FLAGS -Werror)
endif()

add_jar(huemunch_host_jar
  SOURCES host/org/huemunch/AppActivity.java
  OUTPUT_NAME huemunch-host
  OUTPUT_DIR ${CMAKE_BINARY_DIR}
  ENTRY_POINT org.huemunch.AppActivity)
get_target_property(HUEMUNCH_HOST_JAR huemunch_host_jar JAR_FILE)

# A sanitized library can only be loaded into java with the ASan runtime
# preloaded, and the VM's own use of SIGSEGV and its never-freed memory must
# be left to it.
set(HUEMUNCH_HOST_ENV "")
if("${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" MATCHES "-fsanitize=[^ ]*address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE HUEMUNCH_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(HUEMUNCH_HOST_ENV
    "export LD_PRELOAD='${HUEMUNCH_ASAN_RUNTIME}' ASAN_OPTIONS=\"handle_segv=0:detect_leaks=0:\${ASAN_OPTIONS:-}\"\n")
endif()

file(GENERATE OUTPUT $<TARGET_FILE_DIR:huemunch_exe>/huemunch-host
  CONTENT "#!/bin/sh
# Runs the game inside a Java VM through org.huemunch.AppActivity; takes the
# same command line as huemunch.
[ -f '${HUEMUNCH_HOST_JAR}' ] || { echo \"huemunch-host: no ${HUEMUNCH_HOST_JAR} yet: build it with cmake --build '${CMAKE_BINARY_DIR}' --target huemunch_host_jar (./play does)\" >&2; exit 1; }
${HUEMUNCH_HOST_ENV}exec '${Java_JAVA_EXECUTABLE}' '-Dhuemunch.library=$<TARGET_FILE:huemunch>' -cp '${HUEMUNCH_HOST_JAR}' org.huemunch.AppActivity \"$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The bridge test starts a VM of its own, with a counting stand-in for the
# host activity on its class path.
if(TARGET HostBridgeTest)
  add_jar(host_bridge_test_jar
    SOURCES tests/java/org/huemunch/AppActivity.java
    OUTPUT_NAME host-bridge-test
    OUTPUT_DIR ${CMAKE_BINARY_DIR})
  get_target_property(HUEMUNCH_TEST_HOST_JAR host_bridge_test_jar JAR_FILE)
  add_dependencies(HostBridgeTest host_bridge_test_jar)
  target_link_libraries(HostBridgeTest PRIVATE ${JAVA_JVM_LIBRARY})
  target_compile_definitions(HostBridgeTest PRIVATE HUEMUNCH_TEST_HOST_JAR="${HUEMUNCH_TEST_HOST_JAR}")
endif()
