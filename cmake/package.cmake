# `cpack -G DEB` in the build directory: a Debian package of the programs with the layout of
# install.cmake under /usr. Its dependencies come from what the binaries link (dpkg-shlibdeps,
# from dpkg-dev; CPack also needs the `file` program).
set(CPACK_PACKAGE_NAME zevano)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZEVANO")
set(CPACK_PACKAGE_CONTACT "ZEVANO maintainers <maintainers@zevano.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "telephone costs of a RemoteAccess BBS's callers: door and utility")
set(CPACK_PACKAGE_DESCRIPTION
  "ZEVANO shows the callers of a German dial-up BBS what their call costs under the old
Deutsche Telekom tariff (the door zevano) and keeps a record of those costs per caller,
with monthly statements and statistics (the utility zevutil). It sits beside a
RemoteAccess-style BBS and shares its binary files. zevano-newboard lays out the program
directory of a new board from /usr/share/zevano; zevano-door is the door's command line
for a BBS, zevhost a telnet host for trying the door without one.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_GENERATOR DEB)
include(CPack)
