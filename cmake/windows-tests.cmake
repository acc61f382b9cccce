# GoogleTest for the Windows cross build: there is no prebuilt mingw
# GoogleTest, so it is built here from Debian's source package
# (/usr/src/googletest, from libgtest-dev), with the same GTest:: targets
# that find_package(GTest) gives a native build.
set(APE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${APE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${APE_GOOGLETEST_SOURCE_DIR} (install libgtest-dev)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Our warning flags are not GoogleTest's business.
set(APE_SAVED_COMPILE_OPTIONS "")
get_directory_property(APE_SAVED_COMPILE_OPTIONS COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${APE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${APE_SAVED_COMPILE_OPTIONS}")
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t} AND NOT TARGET GTest::${t})
    add_library(GTest::${t} ALIAS ${t})
  endif()
endforeach()

# The test programs get M_PI and the few POSIX calls the shared fixtures use
# (tests/windows/posix_compat.h). Set here, after the libraries exist, so
# only targets made from now on (the tests) see it.
add_compile_options(-D_USE_MATH_DEFINES -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_compat.h)

# What cannot run on Windows, each with its reason.
# Whole test areas:
#  - host: loads libapeplugin.so and fake libMACDll.so with dlopen and
#    LD_LIBRARY_PATH;
#  - reliability: builds on the codec area's support library and loads the
#    plug-in with dlopen.
# What they cover is checked here by the apetool.exe round trips
# (scripts/windows/run_tests.sh) and tests/windows.
set(APE_WINDOWS_SKIPPED_TEST_AREAS host reliability)
# Single sources:
#  - PosixFileIo is not built for Windows (Win32FileIo is tested in
#    tests/windows);
#  - the apetool tests (also the command-line tests in tests/cli and the
#    address and sheet-against-audio tests in tests/cue) run the Linux
#    tool and read its exit status (the tag edit races also spawn and kill it);
#  - the WavPack cross-checks and the album images in other formats run
#    the Linux flac and WavPack tools;
#  - the encoder library's test loads libMACDll.so with dlopen (MACDll.dll
#    is loaded and called in tests/windows);
#  - the output tests of links, FIFOs, device nodes and signals are POSIX's,
#    and so is running the Linux tool on them (also on sheets naming such
#    nodes, and links planted in a split's output folder).
set(APE_WINDOWS_SKIPPED_TEST_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/container/file_io_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/container/apetool_info_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/codec/apetool_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/codec/apetool_reports_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/codec/stream_sniff_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/tag/apetool_tag_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/tag/apetool_tag_edit_race_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/tag/wavpack_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/codec/threads_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/codec/compress_api_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/output/posix_output_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/output/apetool_output_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/cli/cli_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/cue/address_tool_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/cue/sheet_nodes_tool_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/split/planted_link_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/cue/sheet_audio_tool_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/split/split_image_test.cpp)
# Single cases, per test program (gtest filter patterns):
#  - a folder opened as a CUE sheet fails at fopen on Windows, not in the
#    scanner;
#  - paths beyond 260 characters cannot be made on Windows;
#  - folders named "HTTP:" cannot exist on Windows;
#  - the recordings are decoded by running the Linux flac tool (the real
#    sheet's split also runs the Linux tool).
set(APE_WINDOWS_SKIPPED_CASES_test_cue
    Sheet.ScannerFailureIsReportedAndCleared Track.OverlongAudioFileNameIsRefused)
set(APE_WINDOWS_SKIPPED_CASES_test_container ByNameTest.StreamNamesDeferTheTag)
set(APE_WINDOWS_SKIPPED_CASES_test_legacy Amen/RecordingRoundTrip.*)
set(APE_WINDOWS_SKIPPED_CASES_test_split RealSheetSplitTest.*)

function(ape_windows_test_sources var)
  set(list ${${var}})
  foreach(skipped ${APE_WINDOWS_SKIPPED_TEST_SOURCES})
    foreach(src ${list})
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(abs STREQUAL skipped)
        list(REMOVE_ITEM list ${src})
      endif()
    endforeach()
  endforeach()
  set(${var} ${list} PARENT_SCOPE)
endfunction()

function(ape_windows_test_arguments name var)
  set(args "")
  if(APE_WINDOWS_SKIPPED_CASES_${name})
    list(JOIN APE_WINDOWS_SKIPPED_CASES_${name} ":" cases)
    set(args "--gtest_filter=-${cases}")
  endif()
  set(${var} ${args} PARENT_SCOPE)
endfunction()
