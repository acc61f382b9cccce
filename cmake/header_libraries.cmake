# Header-only libraries from Debian used by apetool and the CUE tools:
# CLI11 (command-line parsing) and nlohmann-json (JSON output). A native
# build takes their CMake packages; a cross build cannot search /usr/include
# (it would pick up the host's C library headers), so the two header folders
# are copied into the build tree and offered under the same target names.
if(CMAKE_CROSSCOMPILING)
  set(APE_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
  foreach(dir CLI nlohmann)
    if(NOT EXISTS /usr/include/${dir})
      message(FATAL_ERROR "/usr/include/${dir} not found (install libcli11-dev and nlohmann-json3-dev)")
    endif()
    file(COPY /usr/include/${dir} DESTINATION ${APE_THIRD_PARTY_INCLUDE})
  endforeach()
  foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${APE_THIRD_PARTY_INCLUDE})
  endforeach()
else()
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
endif()
