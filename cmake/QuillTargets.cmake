# Shared flags and helpers for the project's targets.

add_library(quill_warnings INTERFACE)
target_compile_options(quill_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUILL_WERROR)
  target_compile_options(quill_warnings INTERFACE -Werror)
endif()
# GCC 12's flow warnings fire inside libstdc++'s own string and optional code once it is inlined
# at -O2 (false positives fixed in later releases); they say nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quill_warnings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-restrict>)
endif()
set(QUILL_SANITIZERS "address,undefined" CACHE STRING "Sanitizers used when QUILL_SANITIZE is on")
if(QUILL_SANITIZE)
  target_compile_options(quill_warnings INTERFACE -fsanitize=${QUILL_SANITIZERS} -fno-omit-frame-pointer)
  target_link_options(quill_warnings INTERFACE -fsanitize=${QUILL_SANITIZERS})
endif()
target_compile_definitions(quill_warnings INTERFACE
  QT_NO_KEYWORDS
  $<$<CONFIG:Debug>:QUILL_DEVELOPMENT_BUILD>)

# Precompiled Qt and standard headers: most of a translation unit's time is spent parsing them.
option(QUILL_PCH "Precompile the common Qt and standard headers" ON)
set(QUILL_PCH_HEADERS <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QList> <QObject> <QString> <QStringList> <functional> <memory> <optional> <vector>)

# A target's moc umbrella source is empty unless one of its headers declares Q_OBJECT, Q_GADGET or
# Q_NAMESPACE; an empty one would still load the large precompiled header (seconds each). Runs at
# the end of the folder, once every target_sources() is in. A header that gains such a macro
# without a new configure only makes the umbrella compile without the header, never fail.
function(_quill_moc_umbrella_pch target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
    get_filename_component(ext "${path}" LAST_EXT)
    if(NOT ext MATCHES "^\\.(h|hh|hpp|hxx)$")
      # moc also reads the header beside a source that has its base name.
      get_filename_component(base "${path}" NAME_WLE)
      get_filename_component(folder "${path}" DIRECTORY)
      set(path "${folder}/${base}.h")
    endif()
    if(EXISTS "${path}")
      file(STRINGS "${path}" declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(declares)
        return()
      endif()
    endif()
  endforeach()
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# quill_add_library(<area-name> SOURCES ... DEPS ...)
# Creates the static library quill_<area-name> with src/ as its include root.
function(quill_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quill_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quill_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quill_${name} PUBLIC ${ARG_DEPS} PRIVATE quill_warnings)
  if(QUILL_PCH)
    target_precompile_headers(quill_${name} PRIVATE ${QUILL_PCH_HEADERS})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _quill_moc_umbrella_pch [[quill_${name}]])")
  endif()
endfunction()

# quill_add_test(<name> LABEL unit|e2e|desktop SOURCES ... DEPS ... [PROPERTIES <test properties>])
function(quill_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quill_test_main GTest::gmock quill_warnings)
  target_compile_definitions(${name} PRIVATE
    QUILL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QUILL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(QUILL_PCH)
    # Most test executables have one or two sources: one shared header build serves them all.
    target_precompile_headers(${name} REUSE_FROM quill_test_pch)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _quill_moc_umbrella_pch [[${name}]])")
  endif()
  if(ARG_LABEL STREQUAL "desktop")
    # Desktop cases each get their own process: they share an X server and its keyboard, and
    # a failed one is tried again on its own.
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES}
      DISCOVERY_TIMEOUT 60)
  else()
    _quill_add_suite_tests(${name} ${ARG_TIMEOUT}
      LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
  endif()
endfunction()

# One CTest test per gtest suite of <target>, found after each link (cmake/QuillSuiteTests.cmake).
# <timeout> is for one case (a suite gets more); the remaining arguments are test properties.
set(_QUILL_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QuillSuiteTests.cmake")
function(_quill_add_suite_tests target timeout)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${ctest_file}"
            -D "TEST_TIMEOUT=${timeout}"
            -D "TEST_PROPERTIES=${ARGN}"
            -D "TEST_DISCOVERY_TIMEOUT=60"
            -P "${_QUILL_SUITE_TESTS_SCRIPT}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
