# Install layout (GNUInstallDirs) and the Debian package (`./dev package` runs cpack -G DEB).
# The program finds its data folder relative to its own place (see AppPaths), so the prefix can move.

set(VEXA_APP_ID "invalid.vexa.PcPlayer" CACHE STRING
    "Reverse-DNS id of the desktop entry and the AppStream component (the maker's domain, once known)")
# The AppStream data names its screenshots <page>/screenshots/<name>.png; the pictures to publish
# there are packaging/screenshots/<name>.png.
set(VEXA_HOMEPAGE "https://vexa.invalid/pc-player" CACHE STRING "Project page")
set(VEXA_ICON_NAME vexa-player)
# The package's maintainer, also the signer of its changelog entries.
set(VEXA_MAINTAINER "Vexa <dev@vexa.invalid>")
set(VEXA_ICON_SIZES 16 22 24 32 48 64 128 256)

# What the program needs to know of its installation: where its data folder lies from its bin
# folder, and the desktop entry it belongs to.
file(RELATIVE_PATH vexa_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/vexa-player)
target_compile_definitions(vexa_core PRIVATE VEXA_DATA_FROM_BIN="${vexa_data_from_bin}")
target_compile_definitions(vexa_app_ui PRIVATE VEXA_APP_ID="${VEXA_APP_ID}")

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(made ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging}/vexa-player.desktop.in ${made}/${VEXA_APP_ID}.desktop @ONLY)
include(${CMAKE_SOURCE_DIR}/cmake/AppStreamReleases.cmake)
configure_file(${packaging}/vexa-player.metainfo.xml.in ${made}/${VEXA_APP_ID}.metainfo.xml @ONLY)

install(TARGETS vexa-player vexa-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${made}/${VEXA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/${VEXA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${VEXA_ICON_SIZES})
    install(FILES ${packaging}/icons/${size}x${size}/${VEXA_ICON_NAME}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The data folder marks the install layout: an installed program never writes beside itself.
install(FILES ${packaging}/skin-README.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/vexa-player/skin RENAME README)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/vexa-player)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${docdir})
# Debian's machine-readable copyright (ours and Leaflet's, which travels inside the program).
install(FILES ${packaging}/copyright DESTINATION ${docdir})
install(FILES ${VEXA_MAN_DIR}/vexa-player.1.gz ${VEXA_MAN_DIR}/vexa-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian changelog, made from CHANGELOG.md, compressed as Debian policy asks (no name or time
# in the gzip header, so that a build makes the same bytes).
set(debian_changelog ${made}/changelog)
add_custom_command(OUTPUT ${debian_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md -DOUT=${debian_changelog}
            -DPACKAGE=vexa-player "-DMAINTAINER=${VEXA_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${debian_changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake VERBATIM)
add_custom_target(vexa_debian_changelog ALL DEPENDS ${debian_changelog}.gz)
install(FILES ${debian_changelog}.gz DESTINATION ${docdir})

# Debian package. Library dependencies come from dpkg-shlibdeps (Debian's web engine library brings
# its helper process, libqt6webenginecore6-bin, along); what the program loads by name at run time
# (GStreamer elements, fonts) is listed here.
set(CPACK_PACKAGE_NAME vexa-player)
set(CPACK_PACKAGE_VENDOR "Vexa")
set(CPACK_PACKAGE_CONTACT ${VEXA_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the recordings of dashboard cameras")
# Debian shows the description in 80 columns: no line longer than that.
set(CPACK_PACKAGE_DESCRIPTION
    "Vexa PC Player opens the SD card of a Vexa dashboard recorder (or its image)
and folders of other recorders' MP4, MOV and MPEG-TS footage, plays up to six
cameras with sound, shows the drive on a map with its speed and G-force graph
and every route on a drive map, keeps memos and bookmarks, saves clips, trips,
tracks, stills and reports, and exports evidence packages with blurred plates
and faces. vexa-tool makes demo cards and footage and works from the command
line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VEXA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Elements of the playback graph: avidemux, aacparse, videobalance, videoflip (good), h264parse
# (bad), the decoders (libav), appsink and the converters (base); the evidence summary's text font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, fonts-noto-cjk, fonts-liberation, fonts-dejavu-core")
# Sound output, the disk service that opens a card for a user, x264enc for `vexa-tool demo`,
# Qt's own translations, the Wayland platform and the face finder's cascades.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-pulseaudio | gstreamer1.0-alsa, udisks2, gstreamer1.0-plugins-ugly, qt6-translations-l10n, qt6-wayland, opencv-data")
include(CPack)
