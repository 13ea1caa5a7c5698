#!/bin/sh
# Install the Debian packages the build and the tests need, only those that
# are missing. "install-deps.sh build" installs just what the native build
# needs. Runs as root (or through sudo).
set -eu

ALL="cmake ninja-build g++ libssl-dev clang libclang-rt-14-dev libgtest-dev python3 mingw-w64 wine wine32:i386 wine64 xvfb xdotool
imagemagick qpdf poppler-utils zlib1g-dev libdeflate-dev libz-mingw-w64-dev fonts-ipafont-gothic locales time"
# the command-line tests slow or fail the tool's system calls with strace
ALL="$ALL strace"
# the packaging check renders the manual page with groff and validates the
# desktop entry
ALL="$ALL groff-base desktop-file-utils"
# signed fixtures are made with mutool sign and openssl
ALL="$ALL mupdf-tools openssl"
# libcrypto (OpenSSL 3) is opened at run time for encrypted files (/e): the
# build needs none of its headers, but libssl-dev brings the library under
# the one name that every Debian release gives it (libssl3 or libssl3t64)
BUILD="cmake ninja-build g++ zlib1g-dev libdeflate-dev libssl-dev"

case "${1:-all}" in
  build) wanted=$BUILD ;;
  all) wanted=$ALL ;;
  *) echo "usage: $0 [all|build]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "install-deps: run as root to install: $missing" >&2; exit 1
  fi
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Japanese file names under Wine need a Japanese UTF-8 locale
japanese_locale() {
  [ "${1:-all}" = build ] && return 0
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  as_root localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8 || true
}

missing=""
for package in $wanted; do
  installed "$package" || missing="$missing $package"
done
if [ -z "$missing" ]; then
  japanese_locale "${1:-all}"
  exit 0
fi

case "$missing" in
  *:i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386 ;;
esac

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
# shellcheck disable=SC2086
as_root apt-get install -y -qq $missing >/dev/null
japanese_locale "${1:-all}"
