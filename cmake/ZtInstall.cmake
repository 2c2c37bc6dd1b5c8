# Installation: libztcore with its header, the software token in the PKCS#11 module folder
# with a p11-kit module file naming it, the zt tool with its man page and bash completion,
# a pkg-config file and a CMake package (find_package(ztcore) gives ztcore::ztcore), the
# licence. The fault proxy is never installed.
include(CMakePackageConfigHelpers)

install(TARGETS ztcore EXPORT ztcoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ztpkcs11 LIBRARY DESTINATION ${ZT_MODULE_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ztpkcs11_vendor.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET zt)
  install(TARGETS zt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The manual pages, English (docs/zt.1) and its translations (docs/<language>/zt.1, kept
# by hand beside it), are installed compressed where gzip is there, as Debian expects.
find_program(ZT_GZIP gzip)
file(GLOB zt_translated_man_pages RELATIVE ${PROJECT_SOURCE_DIR}/docs CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/docs/*/zt.1)
set(zt_compressed_man_pages)
foreach(page zt.1 ${zt_translated_man_pages})
  get_filename_component(language_folder ${page} DIRECTORY)
  set(destination ${CMAKE_INSTALL_MANDIR})
  if(language_folder)
    set(destination ${CMAKE_INSTALL_MANDIR}/${language_folder})
  endif()
  if(ZT_GZIP)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man/${language_folder}
      COMMAND ${ZT_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/${page} > ${compressed}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page} VERBATIM)
    list(APPEND zt_compressed_man_pages ${compressed})
    install(FILES ${compressed} DESTINATION ${destination}/man1)
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/docs/${page} DESTINATION ${destination}/man1)
  endif()
endforeach()
if(ZT_GZIP)
  add_custom_target(zt_man_page ALL DEPENDS ${zt_compressed_man_pages})
  # Built with zt, so that a build of only some targets that include zt installs.
  if(TARGET zt)
    add_dependencies(zt zt_man_page)
  endif()
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/zt/zt-completion.bash)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/zt/zt-completion.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zt)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(ZT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ztcore)
install(EXPORT ztcoreTargets NAMESPACE ztcore:: DESTINATION ${ZT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ztcoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ztcoreConfig.cmake INSTALL_DESTINATION ${ZT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ztcoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ztcoreConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ztcoreConfigVersion.cmake
  DESTINATION ${ZT_CMAKE_DIR})

# ztcore.pc and ztpkcs11.module are written at install time, from the prefix then in force
# (cmake --install --prefix P, or the Debian build's /usr); DESTDIR only stages them. The pkg-config
# folders follow ${prefix}; the module file names the module by its absolute path.
function(zt_below_prefix out_var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out_var} "${dir}" PARENT_SCOPE)
  else()
    set(${out_var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
zt_below_prefix(ZT_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
zt_below_prefix(ZT_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(ZT_INSTALL_TIME_DIR ${CMAKE_CURRENT_BINARY_DIR}/install-time)
install(CODE "
  set(ZT_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(ZT_PC_LIBDIR [[${ZT_PC_LIBDIR}]])
  set(ZT_PC_INCLUDEDIR [[${ZT_PC_INCLUDEDIR}]])
  set(ZT_VERSION \"${PROJECT_VERSION}\")
  set(ZT_MODULE_DIR \"${ZT_MODULE_INSTALL_DIR}\")
  if(NOT IS_ABSOLUTE \"\${ZT_MODULE_DIR}\")
    set(ZT_MODULE_DIR \"\${ZT_PREFIX}/\${ZT_MODULE_DIR}\")
  endif()
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/ztcore.pc.in\" \"${ZT_INSTALL_TIME_DIR}/ztcore.pc\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/ztpkcs11.module.in\" \"${ZT_INSTALL_TIME_DIR}/ztpkcs11.module\" @ONLY)
")
install(FILES ${ZT_INSTALL_TIME_DIR}/ztcore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${ZT_INSTALL_TIME_DIR}/ztpkcs11.module DESTINATION ${ZT_P11KIT_CONFIG_INSTALL_DIR})
