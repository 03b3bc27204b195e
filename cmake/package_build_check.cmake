# Run by cpack before it packs: a package is made from a Release build without the sanitizers
# (scripts/package makes one), never from the test build.
if(CPACK_NAVIGOR_SANITIZE OR NOT CPACK_NAVIGOR_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "navigor: packages are made from a Release build without the sanitizers "
                      "(this one: ${CPACK_NAVIGOR_BUILD_TYPE}, sanitizers ${CPACK_NAVIGOR_SANITIZE}); "
                      "scripts/package makes one")
endif()
