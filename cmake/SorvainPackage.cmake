# The Debian package: `cpack -G DEB` in the build folder gives sorvain_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvain)
set(CPACK_PACKAGE_VENDOR "The Sorvain developers")
set(CPACK_PACKAGE_CONTACT "${SORVAIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control a USB optical sensor instrument")
set(CPACK_PACKAGE_DESCRIPTION [[
Sorvain drives a USB HID optical sensor instrument with up to four
image-sensor chips: it corrects every raw pixel with each chip's calibration,
shows frames as grey images and rows of numbers, runs timed kinetic series
with per-pixel averages, and logs and exports the data.
The package holds the desktop program sorvain, the command-line program
sorvain-cli, and a udev rule that lets the logged-in user open the instrument.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORVAIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin, which no linked library names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/postinst
  ${PROJECT_SOURCE_DIR}/resources/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
