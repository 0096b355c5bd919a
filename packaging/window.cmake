# The window's package: included from CMakeLists.txt when the window is built.
vestrane_package_docs(gui vestrane)
vestrane_manpage(vestrane gui)

# ---------------------------------------------------------------------------
# The icon: the window's padlock drawn at every size
# ---------------------------------------------------------------------------
add_executable(vestrane-icons vestrane_icons.cpp)
target_link_libraries(vestrane-icons PRIVATE vestrane_ui vestrane_warnings)

set(VESTRANE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(icon_files)
foreach(size IN LISTS VESTRANE_ICON_SIZES)
  list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/${VESTRANE_APP_ID}.png)
endforeach()
# Leak checking is off for this build step: Qt keeps some allocations until exit.
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vestrane-icons> ${icon_dir} ${VESTRANE_APP_ID} ${VESTRANE_ICON_SIZES}
  DEPENDS vestrane-icons
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(vestrane-desktop-icons ALL DEPENDS ${icon_files})

# ---------------------------------------------------------------------------
# The metainfo, with links only where the project has published them
# (AppStream takes web addresses only, no paths into the package)
# ---------------------------------------------------------------------------
set(VESTRANE_METAINFO_LINKS "")
if(VESTRANE_HOMEPAGE)
  string(APPEND VESTRANE_METAINFO_LINKS "  <url type=\"homepage\">${VESTRANE_HOMEPAGE}</url>\n")
endif()
if(VESTRANE_SCREENSHOT_URL)
  string(APPEND VESTRANE_METAINFO_LINKS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The main window</caption>\n"
    "      <caption xml:lang=\"de\">Das Hauptfenster</caption>\n"
    "      <image>${VESTRANE_SCREENSHOT_URL}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${VESTRANE_APP_ID}.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${VESTRANE_APP_ID}.metainfo.xml @ONLY)

# ---------------------------------------------------------------------------
# Install rules of the window
# ---------------------------------------------------------------------------
# The Qt project setup gives the program a run path for bundled libraries; the
# package uses the system's.
set_target_properties(vestrane PROPERTIES INSTALL_RPATH "")
install(TARGETS vestrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
install(FILES ${VESTRANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT gui)
install(FILES ${VESTRANE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
install(FILES ${VESTRANE_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${VESTRANE_APP_ID}.xml COMPONENT gui)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VESTRANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
