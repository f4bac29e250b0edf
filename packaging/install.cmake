# Installation: the programs, the help site, the desktop entry, the icon, the manual pages, the
# AppStream metadata, and a Debian package that Debian's own checker (lintian) finds clean.
include(GNUInstallDirs)
install(TARGETS veltrane veltrane-batch veltrane-sweep veltrane-plot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The batch tool's text drawing, where the tool looks for it from its own folder (tools/batch).
install(TARGETS veltrane-text LIBRARY DESTINATION ${VELTRANE_TEXT_DIR})
install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrane/help)
install(FILES packaging/veltrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/veltrane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/com.oxvelda.veltrane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)
# The JSON Schemas of every record the programs write, and the script that checks a file's records
# against them offline.
file(GLOB record_schemas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/schema/*.json)
install(FILES ${record_schemas} DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrane/schema)
install(PROGRAMS docs/schema/validate.py DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrane/schema)

# The changelog and the manual pages, compressed as Debian wants them (gzip -9n: no name, no time).
set(doc_out ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${doc_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${doc_out}/changelog.gz
  DEPENDS packaging/changelog VERBATIM)
set(doc_files ${doc_out}/changelog.gz)
find_program(HELP2MAN help2man)
if(HELP2MAN)
  foreach(program IN ITEMS veltrane veltrane-batch veltrane-sweep veltrane-plot)
    if(program STREQUAL "veltrane")
      set(what "flux granules rising through a field of free granules")
    elseif(program STREQUAL "veltrane-batch")
      set(what "run the Veltrane simulation without a window")
    elseif(program STREQUAL "veltrane-sweep")
      set(what "run sweeps of Veltrane simulations on every core")
    else()
      set(what "draw charts of Veltrane series and sweeps")
    endif()
    # The page's NAME, SYNOPSIS, DESCRIPTION and OPTIONS from --help; EXIT STATUS, FILES, ENVIRONMENT,
    # EXAMPLES and SEE ALSO from packaging/man/PROGRAM.h2m.
    set(include ${CMAKE_SOURCE_DIR}/packaging/man/${program}.h2m)
    add_custom_command(OUTPUT ${doc_out}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --name ${what} --include ${include} --output ${doc_out}/${program}.1
              $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${doc_out}/${program}.1
      DEPENDS ${program} ${include} VERBATIM)
    list(APPEND doc_files ${doc_out}/${program}.1.gz)
    install(FILES ${doc_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(WARNING "help2man not found: no manual pages (scripts/deps.sh installs it)")
endif()
add_custom_target(docs ALL DEPENDS ${doc_files})
install(FILES ${doc_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrane)

set(VELTRANE_PACKAGE_CONTACT "Oxvelda Com <veltrane@oxvelda.com>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "Oxvelda Com")
set(CPACK_PACKAGE_CONTACT "${VELTRANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "granule simulator with flux granules rising through a field")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Up to 50,000 round granules move in a square world: flux granules rise as
a column through a field of free granules that drift sideways; every strike
is counted and the striking flux granule is deflected. The window draws the
field beside a control panel with the cycle count, the speed, the collisions
and the elapsed time; it fits small and high-DPI screens and works by
keyboard and screen reader.
.
The package also holds veltrane-batch, which runs the same simulation without
a window and reports, dumps or pictures the result; veltrane-sweep, which runs
parameter sweeps on every core (and in shards on a cluster); veltrane-plot,
which draws charts of time series and sweeps; and the Python module veltrane,
which runs the same simulation and sweeps from scripts and notebooks, its
granules as numpy arrays.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
set(CPACK_STRIP_PROGRAM "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/strip_notes.cmake)
# The libraries the programs and the module link, with the versions their symbols need, as
# dpkg-shlibdeps reads them from the files packaged; beside them what no linker sees: the charts' font
# (drawn into every PNG and PDF figure), numpy for the module (below). ffmpeg makes the movies and
# nothing else, so it is recommended, not required: without it --movie and Record say which package
# to install.
find_program(VELTRANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELTRANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-crosextra-carlito")
else()
  message(WARNING "dpkg-shlibdeps not found (dpkg-dev): the package's libraries are named by hand, without versions")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6svg6 (>= 6.4), libc6, libgcc-s1, libstdc++6, fonts-crosextra-carlito")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
# To read the records and tables from Python: DataFrames, figures, the records' schemas.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-matplotlib, python3-jsonschema")
if(VELTRANE_PYTHON_VERSION)
  # The module is built for this python3 and uses numpy.
  string(REPLACE "." ";" python_parts "${VELTRANE_PYTHON_VERSION}")
  list(GET python_parts 0 python_major)
  list(GET python_parts 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", python3 (>= ${VELTRANE_PYTHON_VERSION}), python3 (<< ${python_major}.${python_next}), python3-numpy")
endif()
include(CPack)
