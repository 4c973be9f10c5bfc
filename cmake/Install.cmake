# The installation: `cmake --install build` (prefix /opt by default) lays out the program folder
# "<prefix>/zarvo-pdf" that the update protocol and the patcher expect:
#   zarvo-pdf                the program
#   zarvo-pdf.exe            its version resource, from which the patcher reads the installed version
#   zarvo-patch              the update patcher
#   zarvo-reader-helper      the native reader's render helper, started by the program from its folder
#   zarvo-update-helper      the root side of an update's start (pkexec starts it by this path)
#   web-extension/           the web process extension of the descriptor carriage (src/app)
#   pdfium/bin/libpdfium.so  the PDF rendering library, loaded by the render helper
#   java/, veraPDF-1.30.3/, webview2-fixed/   the tool folders the build ships (when configured)
# and outside it the desktop entry "zarvo-pdf.desktop" (application/pdf) with its icons, and the
# uninstall record ("InstallLocation", "DisplayVersion") in the file-backed registry.
#
# With the default prefix /opt the desktop files go to /usr/local/share, where the desktop finds
# them, and the record to the system's registry folder; with any other prefix P they go to P/share
# and P/registry, so a trial installation touches nothing outside P. DESTDIR is honoured throughout.
# Only the programs above are installed, stripped: no test program has an install rule.
set(ZARVO_PROGRAM_FOLDER "zarvo-pdf")
set(ZARVO_PDFIUM_LIBRARY "${CMAKE_SOURCE_DIR}/third_party/pdfium/current/libpdfium.so" CACHE FILEPATH
    "The PDF rendering library installed beside the program")

# The version resource file, made from VERSION.
set(_version_resource "${CMAKE_BINARY_DIR}/generated/zarvo-pdf.exe")
add_custom_command(
  OUTPUT "${_version_resource}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND make_version_resource "${ZARVO_VERSION}" "${_version_resource}"
  DEPENDS make_version_resource "${CMAKE_SOURCE_DIR}/VERSION"
  COMMENT "Writing the version resource file"
  VERBATIM)
add_custom_target(zarvo_version_resource ALL DEPENDS "${_version_resource}")
# The install step runs the uninstall-record writer from the build tree.
add_custom_target(zarvo_install_tools ALL DEPENDS register_installation)

# The installed programs and the web process extension carry no debug information or symbol
# table (both stay in the build tree): every plain `cmake --install` strips the targets it
# installs, as `cmake --install --strip` would. The rules after this line (here and in
# src/app/CMakeLists.txt) all see it.
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
install(TARGETS zarvo-pdf zarvo-patch zarvo-reader-helper zarvo-update-helper RUNTIME DESTINATION "${ZARVO_PROGRAM_FOLDER}")
install(FILES "${_version_resource}" DESTINATION "${ZARVO_PROGRAM_FOLDER}")
install(FILES "${ZARVO_PDFIUM_LIBRARY}" DESTINATION "${ZARVO_PROGRAM_FOLDER}/pdfium/bin")
foreach(_tool JAVA:java PDFA:veraPDF-1.30.3 WEBVIEW:webview2-fixed)
  string(REPLACE ":" ";" _pair "${_tool}")
  list(GET _pair 0 _key)
  list(GET _pair 1 _folder)
  if(ZARVO_TOOL_FOLDER_${_key})
    install(DIRECTORY "${ZARVO_TOOL_FOLDER_${_key}}/" DESTINATION "${ZARVO_PROGRAM_FOLDER}/${_folder}"
            USE_SOURCE_PERMISSIONS)
  endif()
endforeach()

set(ZARVO_ICON_DIR "${CMAKE_SOURCE_DIR}/shell/icons")
set(ZARVO_REGISTER_INSTALLATION "$<TARGET_FILE:register_installation>")
configure_file("${CMAKE_SOURCE_DIR}/cmake/install_desktop.cmake.in" "${CMAKE_BINARY_DIR}/install_desktop.cmake.in" @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/install_desktop.cmake" INPUT "${CMAKE_BINARY_DIR}/install_desktop.cmake.in")
install(SCRIPT "${CMAKE_BINARY_DIR}/install_desktop.cmake")
