# Installing and packaging. Included at the end of the top CMakeLists, once every target exists.
#
# Every install() names a COMPONENT, and every component is a Debian package of its own, named
# after the component: `cpack -G DEB` in a Release build (scripts/package makes one) writes
# navigor_VERSION_ARCH.deb for the component navigor, and the same for every other component
# registered below. So a second program joins with a section of its own here, install rules with
# its own COMPONENT and one navigor_package() call, and the packages already made keep their
# names, their contents and their dependencies (found from the binaries by dpkg-shlibdeps).
#
# The version is the project's (project(navigor VERSION ...) in the top CMakeLists). The tree has
# no licence file yet, so none is installed.
include(GNUInstallDirs)

# navigor_package(<component> SUMMARY <one line> DESCRIPTION <text> [SECTION <section>])
# registers the Debian package made of what the component installs: its name is the component's,
# its section "comm" unless another is given. The description is lines of up to 80 characters,
# an empty line between paragraphs.
function(navigor_package component)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUMMARY;DESCRIPTION;SECTION" "")
  if(NOT arg_SUMMARY OR NOT arg_DESCRIPTION)
    message(FATAL_ERROR "navigor_package(${component}) needs a SUMMARY and a DESCRIPTION")
  endif()
  if(NOT arg_SECTION)
    set(arg_SECTION comm)
  endif()
  # Kept as global properties, so that a package can be registered from any folder.
  set_property(GLOBAL APPEND PROPERTY navigor_packages ${component})
  # The first line of a Debian description is its summary.
  set_property(GLOBAL PROPERTY navigor_package_${component}_description
               "${arg_SUMMARY}\n${arg_DESCRIPTION}")
  set_property(GLOBAL PROPERTY navigor_package_${component}_section ${arg_SECTION})
endfunction()

# navigor_install_man_page(<component> <source>) installs a man page from the tree, compressed
# as Debian keeps them, in the section its name ends with (man/navigor.1 goes to man1).
function(navigor_install_man_page component source)
  get_filename_component(name ${source} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(man_${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endfunction()

# ---- The package navigor: the program and the stand-in BBS to try it on.

install(TARGETS navigor zentarium-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT navigor)
navigor_install_man_page(navigor man/navigor.1)
navigor_install_man_page(navigor man/zentarium-sim.6)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/navigor COMPONENT navigor)
navigor_package(navigor
  SUMMARY "terminal program for players of the Zentarium door game on BBSes"
  DESCRIPTION [[
Navigor is a full-screen terminal program for players of Zentarium, the
space-trading door game on dial-up bulletin boards. It dials a BBS through a
Hayes modem on a serial port, or through its built-in modem over telnet,
captures the incoming text and uploads text files. Inside the game it keeps a
hand-drawn hex map of sectors and fills it in from the sector displays, works
out counter-offers at the ports and acts on numbers clicked on the screen.

The package also holds zentarium-sim, a small telnet BBS with a playable game,
to try Navigor on one machine.]])

# ---- The package navigor-map: the map drawn as a picture. It has a package of its own, so that
# what it links (librsvg, cairo) never becomes a dependency of navigor.

install(TARGETS navigor-map RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT navigor-map)
navigor_install_man_page(navigor-map man/navigor-map.1)
navigor_package(navigor-map
  SUMMARY "draws a Navigor map file as an SVG or PNG picture"
  DESCRIPTION [[
navigor-map reads a map file of Navigor, the terminal program for players of
the Zentarium door game, exactly as Navigor loads it, and draws the whole map
as one picture: every cell of the hex grid as a hexagon with its sector number,
coloured by its port mark, with everything else drawn by hand at its place.
It writes SVG, or PNG through librsvg.]])

# ---- Other packages register here, each in a section like the ones above.

# ---- CPack: one Debian package per registered component.

get_property(navigor_packages GLOBAL PROPERTY navigor_packages)
foreach(component ${navigor_packages})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${component})
  get_property(CPACK_DEBIAN_${upper}_DESCRIPTION GLOBAL
               PROPERTY navigor_package_${component}_description)
  get_property(CPACK_DEBIAN_${upper}_PACKAGE_SECTION GLOBAL
               PROPERTY navigor_package_${component}_section)
endforeach()
# Only the registered components become packages; an install rule without a COMPONENT would
# fall into "Unspecified" and be left out, and the install test refuses it.
set(CPACK_COMPONENTS_ALL ${navigor_packages})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME navigor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Navigor developers <navigor@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A package is made from a Release build without the sanitizers; the check runs when cpack does.
set(CPACK_NAVIGOR_BUILD_TYPE ${CMAKE_BUILD_TYPE})
set(CPACK_NAVIGOR_SANITIZE ${NAVIGOR_SANITIZE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_build_check.cmake)
include(CPack)
