# The Debian package: `cpack -G DEB` in the build folder (scripts/package)
# makes varnel_<version>_<arch>.deb of what `cmake --install` puts under
# /usr. dpkg-shlibdeps works out the libraries it depends on; the maintainer
# scripts of packaging/debian make the collectors' user.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_CONTACT "Varnel maintainers <varnel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts a telephone exchange's detailed billing files into text lines")
set(CPACK_PACKAGE_DESCRIPTION
  "Varnel reads the binary detailed billing file (TGCBR) of a digital telephone exchange, \
decodes every 48-byte call record and writes one delimited or fixed-width text line per record, \
into one file or one file per day section, or loads them into a database. The package holds the \
window program varnel, the command-line tool varnel-batch and the systemd service \
varnel-collector@, which keeps loading the files of one site into a database as the system user \
varnel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The postinst makes the user with adduser; dpkg-shlibdeps adds the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt draws its text with whatever fonts there are, and finds none without a
# font package. libpq is loaded only by a load into PostgreSQL, and libcurl
# only by a load into ClickHouse, so dpkg-shlibdeps sees neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, libpq5, libcurl4")
include(CPack)

# Making the package takes a few seconds; its file list is checked with the
# tests. Without dpkg's tools the test skips, and fails in CI.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VARNEL_BUILD_TESTS AND VARNEL_BUILD_WINDOW AND VARNEL_MAN_PAGES AND NOT CMAKE_CROSSCOMPILING)
  set(test PackageTest.HoldsTheProgramsTheirPagesTheServiceAndItsScripts)
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DOUT=${CMAKE_BINARY_DIR}/package-test -DCPACK=${CMAKE_CPACK_COMMAND} -DDPKG_DEB=${DPKG_DEB}
      -DDPKG_SHLIBDEPS=${DPKG_SHLIBDEPS} -P ${CMAKE_CURRENT_LIST_DIR}/check_package.cmake)
  set_tests_properties(${test} PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "Skipped: dpkg"
    FIXTURES_SETUP package)
  # The scripts of the package just made, run as root against a copy of /etc.
  set(test PackageTest.MakesTheUserVarnelAndKeepsIt)
  add_test(NAME ${test}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_maintainer_scripts.sh ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped: "
    FIXTURES_REQUIRED package)
endif()
