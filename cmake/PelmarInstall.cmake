# Installing the suite's programs: one call per program, so every program lands the same way in
# the packages (binaries in bin with their lower-case names, their menu entry, icons and manual
# page beside them in share).
include(GNUInstallDirs)
# An install() without a component belongs to the main package rather than to none.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME pelmar)
# Where the packages put everything (CPACK_PACKAGING_INSTALL_PREFIX): for the few files that
# must name an installed path (a systemd unit's ExecStart).
set(PELMAR_PACKAGE_PREFIX /usr)

# The menu entries, icons and manual pages live in packaging/, named after the program:
#   packaging/applications/<name>.desktop   menu entry (optional; NoDisplay=true for hidden ones)
#   packaging/icons/<name>.svg              our own icon; 48 and 256 px PNGs are made from it
#   packaging/man/<name>.1                  manual page (every program has one)
set(PELMAR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# PNG sizes of the icons are rendered from the SVG at build time; without rsvg-convert only the
# SVG is installed (scripts/package checks the full list, so a package never lacks them).
find_program(PELMAR_RSVG_CONVERT rsvg-convert)

# pelmar_install_program(<target> [COMPONENT <component>])
# Installs the program <target> (its OUTPUT_NAME, lower case, is the installed name) into bin,
# and whatever packaging/ holds under that name. COMPONENT defaults to "pelmar", the main
# package.
function(pelmar_install_program target)
  cmake_parse_arguments(P "" "COMPONENT" "" ${ARGN})
  if(NOT P_COMPONENT)
    set(P_COMPONENT pelmar)
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(TOLOWER "${name}" lower)
  if(NOT name STREQUAL lower)
    message(FATAL_ERROR "pelmar_install_program: program names are lower case (${target} is '${name}')")
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${P_COMPONENT})

  set(desktop ${PELMAR_PACKAGING_DIR}/applications/${name}.desktop)
  if(EXISTS ${desktop})
    install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT ${P_COMPONENT})
  endif()

  set(man ${PELMAR_PACKAGING_DIR}/man/${name}.1)
  if(EXISTS ${man})
    # Debian ships manual pages compressed; gzip -n keeps the package reproducible.
    set(man_gz ${PROJECT_BINARY_DIR}/packaging/man/${name}.1.gz)
    add_custom_command(OUTPUT ${man_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
      COMMAND gzip -n -9 -c ${man} > ${man_gz}
      DEPENDS ${man}
      COMMENT "Compressing the manual page ${name}.1")
    add_custom_target(${target}_man ALL DEPENDS ${man_gz})
    install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${P_COMPONENT})
  endif()

  set(svg ${PELMAR_PACKAGING_DIR}/icons/${name}.svg)
  if(EXISTS ${svg})
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            COMPONENT ${P_COMPONENT})
    if(PELMAR_RSVG_CONVERT)
      set(pngs)
      foreach(size 48 256)
        set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}/${name}.png)
        add_custom_command(OUTPUT ${png}
          COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}
          COMMAND ${PELMAR_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
          DEPENDS ${svg}
          COMMENT "Rendering the ${size} px icon of ${name}")
        list(APPEND pngs ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                COMPONENT ${P_COMPONENT})
      endforeach()
      add_custom_target(${target}_icons ALL DEPENDS ${pngs})
    endif()
  endif()
endfunction()
