#!/usr/bin/env bash
# Installs what the build and the tests need and a fresh Debian machine may lack.
set -euo pipefail

missing=()
# A name without an architecture is the machine's own package (or one for all architectures):
# with the arm64 build of a library installed too, the bare name alone is ambiguous to dpkg.
native_arch=$(dpkg --print-architecture)
need() {
  case $1 in
    *:*) ;;
    *) dpkg -s "$1:$native_arch" >/dev/null 2>&1 && return ;;
  esac
  dpkg -s "$1" >/dev/null 2>&1 || missing+=("$1")
}
need cmake
need ninja-build
need g++
need libgtest-dev
need libgmock-dev
need tmux
need util-linux
need libbenchmark-dev
need time
# vostview draws its pictures with libansilove; the tests read them back with libpng.
need libansilove-dev
need libpng-dev
# vostrel --archive names the exact bytes of what it counted by SHA-256 (libcrypto).
need libssl-dev
# The DOSBox recipe in examples/dosbox is tested with Debian's own emulator, headless.
need dosbox
# The history's JSON form (vostedit --export, --import); the tests run the README's recipes
# through jq.
need nlohmann-json3-dev
need jq
# The fast scanner's reads are checked for unset memory by Valgrind's memcheck.
need valgrind
if [ "${VOSTREL_WANT_PACKAGING:-0}" = 1 ]; then
  # Checking the manual pages and building and checking the Debian package.
  need groff
  need mandoc
  need lintian
  need dpkg-dev
  need file
  # systemd-analyze verify on the packaged units (no running systemd needed).
  need systemd
fi
if [ "${VOSTREL_WANT_BROWSER:-0}" = 1 ]; then
  # The web page of vostview --html, looked at by a real browser and checked by an HTML
  # checker; a monospace font with the box-drawing characters for its screenshots.
  need chromium
  need tidy
  need fonts-dejavu-core
fi
if [ "${VOSTREL_WANT_CLANG:-0}" = 1 ]; then
  need clang
  need libclang-rt-14-dev
  need clang-tidy
fi

# The arm64 build (scripts/arm64.sh): the cross compiler, qemu-user to run its programs, and
# the arm64 builds of the libraries beside the native ones (multiarch). The header-only
# libraries serve both.
arm64_libraries=(libgtest-dev libgmock-dev libbenchmark-dev libansilove-dev libpng-dev libssl-dev)
if [ "${VOSTREL_WANT_ARM64:-0}" = 1 ]; then
  need g++-aarch64-linux-gnu
  need qemu-user
  need dpkg-dev
  need lintian
  need file
  for library in "${arm64_libraries[@]}"; do need "$library:arm64"; done
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if [ "${VOSTREL_WANT_ARM64:-0}" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
