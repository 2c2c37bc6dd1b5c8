# The Debian package (scripts/package runs cpack -G DEB): one package, ztcore, with the
# library, its header and development files, the software token and its p11-kit module
# file, zt with its man page and bash completion, the licence and the copyright file.
set(CPACK_PACKAGE_NAME ztcore)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ztcore developers")
set(CPACK_PACKAGE_CONTACT "The ztcore developers <ztcore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Prepares GOST PKCS#11 tokens for qualified electronic-signature certificates")
set(CPACK_PACKAGE_DESCRIPTION
  "libztcore makes GOST key containers and certificate requests on a PKCS#11 token and installs the issued certificate; zt is its command-line tool; libztpkcs11 is a software token registered with p11-kit.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The shared-library dependencies (libssl3, libsqlite3-0, libc6, libstdc++6) come from
# dpkg-shlibdeps (CPack needs the file program to find them); the GOST engine is loaded
# at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libengine-gost-openssl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "p11-kit")
set(CPACK_GENERATOR DEB)
include(CPack)
