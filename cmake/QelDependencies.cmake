# The libraries the engine links privately. The build and the installed
# package (QelPdfConfig.cmake includes this file) find the same ones; a
# target made already, by the user's project say, is kept.
if(NOT COMMAND qelpdf_find)
  macro(qelpdf_find)
    find_package(${ARGN} REQUIRED)
  endmacro()
endif()
qelpdf_find(PkgConfig)
qelpdf_find(ZLIB)
qelpdf_find(JPEG)

# Prefix, then pkg-config modules separated by commas.
set(QELPDF_PKG_MODULES
  FREETYPE freetype2
  FONTCONFIG fontconfig
  HARFBUZZ harfbuzz,harfbuzz-subset
  FRIBIDI fribidi
  LZ4 liblz4
  NETTLE nettle
  ICU icu-uc)
set(QELPDF_PKG_TARGETS "")
set(QELPDF_PKG_REQUIRES "")
set(_qelpdf_mods ${QELPDF_PKG_MODULES})
while(_qelpdf_mods)
  list(POP_FRONT _qelpdf_mods _qelpdf_prefix _qelpdf_spec)
  string(REPLACE "," ";" _qelpdf_spec "${_qelpdf_spec}")
  if(NOT TARGET PkgConfig::${_qelpdf_prefix})
    pkg_check_modules(${_qelpdf_prefix} REQUIRED IMPORTED_TARGET ${_qelpdf_spec})
  endif()
  list(APPEND QELPDF_PKG_TARGETS PkgConfig::${_qelpdf_prefix})
  list(APPEND QELPDF_PKG_REQUIRES ${_qelpdf_spec})
endwhile()
unset(_qelpdf_mods)
unset(_qelpdf_prefix)
unset(_qelpdf_spec)
