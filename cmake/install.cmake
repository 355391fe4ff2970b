# What `cmake --install` and the Debian package put where (GNUInstallDirs, FHS under /usr):
#   bin/                      zevano, zevutil, zevano-newboard, zevano-door (the door's
#                             command line for a BBS), zevhost (a telnet host to try the door)
#   share/man/man1/           their manual pages
#   share/zevano/             the files of a new board's program directory, which
#                             zevano-newboard copies; language/ holds the door's language file
#   share/doc/zevano/         README, copyright, changelog and examples/ (systemd, cron,
#                             logrotate, the door's command lines)

set(ZEVANO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zevano)

install(PROGRAMS packaging/zevano-newboard packaging/zevano-door DESTINATION ${CMAKE_INSTALL_BINDIR})
# zevhost is installed by src/host/, beside the door.

install(DIRECTORY man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1")

# The program directory of a new board: settings, zone and holiday lists, statement template
# and the display files labelled for the default places of ZEVANO.CFG.
install(FILES
  sample/ZEVANO.CFG sample/CITY.KST sample/REGIO50.KST sample/REGIO200.KST
  sample/FEIERTAG.CTL sample/MESSAGE.TPL
  DESTINATION ${ZEVANO_DATA_DIR})
file(GLOB zevano_display_files ${PROJECT_SOURCE_DIR}/sample/display/*.ANS
  ${PROJECT_SOURCE_DIR}/sample/display/*.ASC ${PROJECT_SOURCE_DIR}/sample/display/*.AVT)
install(FILES ${zevano_display_files} DESTINATION ${ZEVANO_DATA_DIR})
# The door's texts in English, for a BBS whose LANGUAGE.RA names no language file of its own.
install(FILES sample/ENGLISH.RAL DESTINATION ${ZEVANO_DATA_DIR}/language)

# Debian keeps the licence as copyright and the changelog compressed.
file(ARCHIVE_CREATE OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  PATHS ${PROJECT_SOURCE_DIR}/packaging/changelog FORMAT raw COMPRESSION GZip)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY packaging/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
