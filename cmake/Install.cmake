# What `cmake --install` puts under the prefix, and the Debian package built from it.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/resources/skylet.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/skylet.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/skylet-symbolic.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# PNG sizes for desktops that do not draw SVG icons, rendered from the SVG at build time.
add_executable(skylet_render_icon resources/RenderIcon.cpp)
target_link_libraries(skylet_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(skylet_icon_pngs)
foreach(size 48 64 128)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/skylet.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
        COMMAND skylet_render_icon ${PROJECT_SOURCE_DIR}/resources/skylet.svg ${size} ${png}
        DEPENDS skylet_render_icon ${PROJECT_SOURCE_DIR}/resources/skylet.svg
        COMMENT "Rendering the ${size} px app icon"
        VERBATIM)
    list(APPEND skylet_icon_pngs ${png})
    install(FILES ${png}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(skylet_icons ALL DEPENDS ${skylet_icon_pngs})

# Debian package: `scripts/package` runs cpack with this.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skylet)
set(CPACK_PACKAGE_VENDOR "Skylet")
set(CPACK_PACKAGE_CONTACT "Skylet maintainers <skylet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Your AWS account from the system tray")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows who you are signed in as, what the account spends and its resources, runs aws commands, browses S3 buckets and opens shells on EC2 instances, all through your own aws CLI.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps derives the dependencies from what the binary links, so they cannot drift.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "awscli, hicolor-icon-theme, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "session-manager-plugin")
include(CPack)
