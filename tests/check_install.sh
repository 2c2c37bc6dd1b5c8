#!/usr/bin/env bash
# Installs a build into a temporary prefix (not the configured one) and checks the tree a
# packager gets: libztcore with the SONAME of the version's major number and no RUNPATH,
# the software token in the pkcs11/ module folder, a p11-kit module file naming it, a
# pkg-config file for that prefix whose flags compile a program of both headers, as the
# CMake package's target does, zt reporting the version and reaching the token module by
# its file name, the licence, the manual pages (English and Russian), zt's Russian
# catalogue where msgfmt built it (and the installed zt finding it), and the bash completion.
#   check_install.sh <build dir> <version>
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/ztcore-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check_install: $*" >&2; exit 1; }

library="$(find "$prefix" -name "libztcore.so.$version")"
[ -n "$library" ] || fail "no libztcore.so.$version"
libdir="$(dirname "$library")"
soname="$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
[ "$soname" = "libztcore.so.${version%%.*}" ] || fail "SONAME $soname"
[ "$(readlink "$libdir/libztcore.so")" = "$soname" ] || fail "libztcore.so does not link to $soname"
if readelf -d "$library" | grep -q RUNPATH; then fail "libztcore has a RUNPATH"; fi
[ -f "$libdir/pkcs11/libztpkcs11.so" ] || fail "no software token in $libdir/pkcs11"
[ ! -e "$libdir/libztpkcs11.so" ] || fail "the software token is in the public library folder"
grep -qx "module: $libdir/pkcs11/libztpkcs11.so" "$prefix/share/p11-kit/modules/ztpkcs11.module" ||
  fail "the p11-kit module file does not name the installed token"
pc="$libdir/pkgconfig/ztcore.pc"
[ -f "$pc" ] || fail "no $pc"
[ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=prefix ztcore)" = "$prefix" ] || fail "ztcore.pc prefix"
[ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion ztcore)" = "$version" ] || fail "ztcore.pc version"
# ztpkcs11_vendor.h includes p11-kit's PKCS#11 header: ztcore.pc's flags find it.
printf '#include <ztcore.h>\n#include <ztpkcs11_vendor.h>\nint main(void) { return 0; }\n' > "$work/consumer.c"
# shellcheck disable=SC2046 # the flags are separate words
cc -std=c11 -Wall -Wextra -Werror -c "$work/consumer.c" -o "$work/consumer.o" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags ztcore) || fail "ztcore.pc's flags do not compile a program of both headers"
# So does the CMake package's target ztcore::ztcore.
mkdir "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C)
find_package(ztcore REQUIRED)
add_library(consumer OBJECT ../consumer.c)
target_compile_options(consumer PRIVATE -Wall -Wextra -Werror)
target_link_libraries(consumer PRIVATE ztcore::ztcore)
PROJECT
{ cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
  cmake --build "$work/consumer/build" >/dev/null; } ||
  fail "the CMake package's ztcore::ztcore does not compile a program of both headers"
# A build for a system prefix (/usr) gives zt no RUNPATH; installed elsewhere, the loader is told.
if ! readelf -d "$prefix/bin/zt" | grep -q RUNPATH; then export LD_LIBRARY_PATH="$libdir"; fi
[ "$("$prefix/bin/zt" --version)" = "zt $version" ] || fail "zt --version"
# The token module given by file name is found in the pkcs11/ folder by token
# administration too, as libztcore finds it for the exports.
store="$work/store"
mkdir -m 700 "$store"
listed="$(ZTPKCS11_STORE="$store" ZTCORE_MODULE=libztpkcs11.so "$prefix/bin/zt" token list)" ||
  fail "zt token list with ZTCORE_MODULE=libztpkcs11.so"
grep -q "ztpkcs11 software slot" <<<"$listed" || fail "zt token list shows no software slot"
[ -f "$prefix/share/doc/ztcore/LICENSE" ] || fail "no licence"
compgen -G "$prefix/share/man/man1/zt.1*" >/dev/null || fail "no man page"
compgen -G "$prefix/share/man/ru/man1/zt.1*" >/dev/null || fail "no Russian man page"
# zt's Russian catalogue, found by the installed zt in the prefix it was installed to.
if command -v msgfmt >/dev/null; then
  [ -f "$prefix/share/locale/ru/LC_MESSAGES/zt.mo" ] || fail "no Russian catalogue of zt"
  if grep -qix 'ru_RU\.utf8' <<<"$(locale -a 2>/dev/null)"; then
    help="$(LANG=ru_RU.UTF-8 LANGUAGE='' LC_ALL='' LC_MESSAGES='' "$prefix/bin/zt" --help)"
    [[ "$help" == "Использование: zt "* ]] || fail "the installed zt does not find its Russian catalogue"
  fi
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
if [ -f "$source_dir/tools/zt/zt-completion.bash" ]; then
  [ -f "$prefix/share/bash-completion/completions/zt" ] || fail "no bash completion"
fi
echo "the installed tree in $prefix is complete"
