# Helpers shared by every target of the project.

set(PW_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter
  # GCC 12 reports false positives through std::optional and Qt containers.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)

# pw_library(<name> SOURCES ... [LIBS ...])
# One library target per source folder; dependencies point down.
function(pw_library name)
  cmake_parse_arguments(PW "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${PW_SOURCES})
  target_compile_options(${name} PRIVATE ${PW_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${PW_LIBS})
  target_compile_definitions(${name} PUBLIC
    PW_VERSION="${PROJECT_VERSION}" PW_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    PW_VERSION_MINOR=${PROJECT_VERSION_MINOR} PW_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endfunction()

# pw_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...])
# A Qt Test executable registered with CTest, run offscreen with a private
# runtime, configuration and program folder so tests never touch the user's.
function(pw_test name)
  cmake_parse_arguments(PW "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${PW_SOURCES})
  target_compile_options(${name} PRIVATE ${PW_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test pw_testsupport ${PW_LIBS})
  if(NOT PW_TIMEOUT)
    set(PW_TIMEOUT 300)
  endif()
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${name})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env
    QT_QPA_PLATFORM=offscreen
    XDG_RUNTIME_DIR=${scratch}/runtime
    XDG_CONFIG_HOME=${scratch}/config
    PAIRWEAVE_HOME=${scratch}/home
    PW_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    PW_PROGRAM_DIR=${PW_PROGRAM_DIR}
    PW_TEST_SCRATCH=${scratch}
    $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${PW_TIMEOUT} LABELS "${PW_LABELS}")
  file(MAKE_DIRECTORY ${scratch}/runtime ${scratch}/config ${scratch}/home)
  file(CHMOD ${scratch}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
