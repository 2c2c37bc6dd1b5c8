# Where an installed tree keeps its parts, and the run-time search paths that follow.
#   ZT_MODULE_INSTALL_DIR       the software token: the pkcs11/ module folder of the library
#                               folder (lib/x86_64-linux-gnu/pkcs11 for a Debian /usr install)
#   ZT_P11KIT_CONFIG_INSTALL_DIR  p11-kit's module configuration folder (share/p11-kit/modules)
#   ZT_SYSTEM_MODULE_DIR        the system's PKCS#11 module folder libztcore also looks in
#   ZT_TOOL_INSTALL_RPATH       zt's RUNPATH to libztcore; empty when the library folder is
#                               one the loader searches anyway
set(ZT_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkcs11)
set(ZT_P11KIT_CONFIG_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/p11-kit/modules)

pkg_get_variable(ZT_SYSTEM_MODULE_DIR p11-kit-1 p11_module_path)
if(NOT ZT_SYSTEM_MODULE_DIR)
  set(ZT_SYSTEM_MODULE_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkcs11)
endif()

set(ZT_SYSTEM_LIBRARY_DIRS ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST ZT_SYSTEM_LIBRARY_DIRS)
  set(ZT_TOOL_INSTALL_RPATH "")
else()
  set(ZT_TOOL_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
