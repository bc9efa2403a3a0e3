# The Debian package: `cpack` in the build tree writes lumatra_<version>_<arch>.deb.
# It installs under /usr, so the application folder is /usr: /usr/bin/lumatra,
# /usr/libexec/lumatra/{adb,scrcpy}, /usr/share/lumatra/...
set(LUMATRA_MAINTAINER "Lumatra developers <packages@lumatra.example>" CACHE STRING
    "The package maintainer: set it to the maker's name and address")
set(LUMATRA_LICENSE "Apache-2.0" CACHE STRING
    "Lumatra's own licence (a name under /usr/share/common-licenses)")

set(doc ${CMAKE_BINARY_DIR}/packaging/doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright ${doc}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${doc}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumatra.1 ${doc}/lumatra.1 @ONLY)
# Debian wants them compressed to the maximum, without a time stamp.
foreach(file changelog lumatra.1)
  execute_process(COMMAND gzip -9nf -k ${doc}/${file})
endforeach()
install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumatra)
install(FILES ${doc}/lumatra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumatra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${LUMATRA_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries it links: the tools it drives and what Qt needs at run time
# (qt6-wayland: Lumatra runs as a native client in Wayland sessions).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adb, avahi-daemon, qt6-qpa-plugins, qt6-wayland, libqt6svg6")
# scrcpy is recommended, not required: Debian 12 has none, and "Get scrcpy"
# (lumatra --install-tools) fetches the scrcpy project's own release instead.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "scrcpy, fonts-noto-cjk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show and control an Android phone over Wi-Fi")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumatra is a tray application that shows an Android phone's screen in a
window on the desktop and lets the computer's keyboard and mouse work the
phone. It pairs a phone with the wireless-debugging code, finds it on the
local network and brings the mirror back after sleep, network loss or a
display change. It drives adb and scrcpy 2.4 or later: the system's scrcpy
where the package was built with one, or else the scrcpy project's static
release, which \"Get scrcpy\" in the connection window (or lumatra
--install-tools) downloads, checks against its published SHA-256 and keeps
in ~/.local/share/Lumatra/tools with a matching adb that can pair.")
include(CPack)
