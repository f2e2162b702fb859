# Installs the build tree into a fresh prefix and checks that the program, its libraries, its resources,
# the built-in devices, the library patches, the desktop entry and the MIME types are there, and that the
# licences page names what the installed programs link.
# -DBUILD=<build tree> -DPREFIX=<empty folder to use> -DPYTHON=<python3> -DLICENCES_CHECK=<check_licences.py>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE result
  OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file
    bin/lattix-loft
    lib/libWorkbench.so
    lib/libGatepassWeb.so
    lib/libLattixLoftWeb.so
    share/applications/lattix-loft.desktop
    share/mime/packages/lattix-loft.xml
    share/icons/hicolor/scalable/apps/lattix-loft.svg
    share/lattix-loft/Devices/Phone.lattixdevice/info.json
    share/lattix-loft/Devices/DesktopWindow.lattixdevice/info.json
    share/lattix-loft/Credits.html
    share/lattix-loft/Licenses.html
    share/lattix-loft/Patches/Lattix/lattix.scroll.lattix
    share/lattix-loft/Patches/Lattix/lattix.kineticSwitch.lattix
    share/lattix-loft/Patches/Lattix/lattix.longPress.lattix
    share/lattix-loft/Patches/Lattix/lattix.doubleTap.lattix
    share/lattix-loft/Patches/Lattix/lattix.drag.lattix
    share/lattix-loft/html/documentation/index.html
    share/lattix-loft/html/documentation/keyboard-shortcuts.html
    share/lattix-loft/html/documentation/patches/index.html
    share/lattix-loft/html/documentation/patches/builtin.math.add.html
    share/lattix-loft/examples/tap_button/graph
    share/lattix-loft/examples/tap_button/input.jsonl
    share/lattix-loft/examples/layer_geometry/resources)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/lattix-loft.desktop entry)
foreach(type application/x-lattix application/x-kelvo application/x-lattix-system
    application/x-lattix-system-maker x-scheme-handler/lattix-docs x-scheme-handler/lattix-legal)
  if(NOT entry MATCHES "MimeType=[^\n]*${type};")
    message(FATAL_ERROR "the desktop entry does not name ${type}")
  endif()
endforeach()
# Each document type the entry names is declared, with the extensions that mark it.
file(READ ${PREFIX}/share/mime/packages/lattix-loft.xml types)
foreach(declared
    "application/x-lattix|*.lattix" "application/x-kelvo|*.kelvo" "application/x-kelvo|*.canvas-kelvo"
    "application/x-lattix-system|*.lattix-system" "application/x-lattix-system-maker|*.lattix-system-maker"
    "application/x-lattix-device|*.lattixdevice")
  string(REPLACE "|" ";" pair "${declared}")
  list(GET pair 0 type)
  list(GET pair 1 glob)
  string(FIND "${types}" "<mime-type type=\"${type}\">" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "the MIME types do not declare ${type}")
  endif()
  string(SUBSTRING "${types}" ${begin} -1 declaration)
  string(FIND "${declaration}" "</mime-type>" end)
  string(SUBSTRING "${declaration}" 0 ${end} declaration)
  string(FIND "${declaration}" "<glob pattern=\"${glob}\"/>" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the MIME type ${type} does not match ${glob}")
  endif()
endforeach()
# The installed licences page names every library the installed programs link.
file(GLOB elves ${PREFIX}/bin/* ${PREFIX}/lib/*.so)
execute_process(COMMAND ${PYTHON} ${LICENCES_CHECK} ${PREFIX}/share/lattix-loft/Licenses.html ${elves}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the licences page does not match the libraries the programs link")
endif()
file(REMOVE_RECURSE ${PREFIX})
