# Debian packages made by CPack (scripts/package builds and checks them):
#   pelmar              the programs, their shipped data, menu entries, icons, manual pages
#   pelmar-fax-printer  the CUPS backend and the queue's PPD, with the scripts that add and
#                       remove the "Pelmar fax" queue
# Install with the prefix /usr; the programs find their data relative to themselves.

# The MIME type of fax documents (".pmx", magic "PLMR"); the desktop's MIME database is
# updated by the shared-mime-info trigger.
install(FILES ${PELMAR_PACKAGING_DIR}/mime/pelmar.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        COMPONENT pelmar)

# Each package's copyright (machine-readable) and changelog, compressed as Debian wants.
set(PELMAR_DEB_REVISION 1)
foreach(package pelmar pelmar-fax-printer)
  if(package STREQUAL pelmar)
    set(component pelmar)
  else()
    set(component faxprinter)
  endif()
  set(doc ${PROJECT_BINARY_DIR}/packaging/doc/${package})
  add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc}
    COMMAND gzip -n -9 -c ${PELMAR_PACKAGING_DIR}/debian/changelog > ${doc}/changelog.Debian.gz
    DEPENDS ${PELMAR_PACKAGING_DIR}/debian/changelog
    COMMENT "Compressing the changelog of ${package}")
  add_custom_target(${package}_changelog ALL DEPENDS ${doc}/changelog.Debian.gz)
  install(FILES ${PELMAR_PACKAGING_DIR}/debian/copyright ${doc}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  # lintian's overrides, each with its reason, where a package departs from the usual on purpose.
  if(EXISTS ${PELMAR_PACKAGING_DIR}/lintian/${package})
    install(FILES ${PELMAR_PACKAGING_DIR}/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pelmar developers <pelmar@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${PELMAR_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pelmar faxprinter)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PELMAR_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PELMAR_PACKAGE_NAME pelmar)
set(CPACK_DEBIAN_PELMAR_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt's platform plugins, the page header's font, Ghostscript
# (started as a program).
set(CPACK_DEBIAN_PELMAR_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, ghostscript")
set(CPACK_DEBIAN_PELMAR_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, libreoffice-calc-nogui")
# The first line is the summary; the rest is wrapped by hand (lintian wants under 80 columns).
set(CPACK_DEBIAN_PELMAR_DESCRIPTION "fax and voice messages through a modem
Pelmar sends and receives faxes and voice messages through a fax modem:
a console with an answering machine, timed sending, a phone book, a journal
of received and sent messages, a fax document editor, scanning, and the
pmfax command-line tool.")

set(CPACK_DEBIAN_FAXPRINTER_PACKAGE_NAME pelmar-fax-printer)
set(CPACK_DEBIAN_FAXPRINTER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FAXPRINTER_PACKAGE_DEPENDS
    "pelmar (= ${PROJECT_VERSION}-${PELMAR_DEB_REVISION}), cups-daemon, cups-client, cups-filters, ghostscript")
set(CPACK_DEBIAN_FAXPRINTER_DESCRIPTION "fax printer for Pelmar
Adds the printer Pelmar fax: whatever a program prints to it becomes a fax
document in the Pelmar console, ready to send.")
set(CPACK_DEBIAN_FAXPRINTER_PACKAGE_CONTROL_EXTRA
    ${PELMAR_PACKAGING_DIR}/debian/fax-printer/postinst
    ${PELMAR_PACKAGING_DIR}/debian/fax-printer/prerm)

include(CPack)
