#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own (hardening flags, the commit's date as
# SOURCE_DATE_EPOCH), checks its file list and its dependencies, runs lintian (any error fails),
# then unpacks it with dpkg -x, checks its systemd units with systemd-analyze and runs the
# unpacked vostrel on a copy of the sample board: its history must be the one the program
# built by scripts/test.sh writes.
# For another architecture (scripts/arm64.sh) it runs under `dpkg-architecture -a ARCH -c`, with
# PACKAGE_CMAKE_ARGS naming the toolchain file and PACKAGE_RUN the emulator that runs the
# unpacked programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${PACKAGE_BUILD_DIR:-build-deb}
reference=${REFERENCE_VOSTREL:-$root/build/analyser/vostrel}
read -r -a cmake_args <<<"${PACKAGE_CMAKE_ARGS:-}"
read -r -a run <<<"${PACKAGE_RUN:-}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DVOSTREL_TESTS=OFF -DVOSTREL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "${cmake_args[@]}" >/dev/null
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "expected one .deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Section Priority Depends Maintainer

failed=0
# Built for the machine it is meant for, and named for it as Debian names packages.
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
if [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ] ||
  [ "$(basename "$deb")" != "vostrel_$(dpkg-deb -f "$deb" Version)_$arch.deb" ]; then
  echo "$deb: not the package for $arch (Architecture: $(dpkg-deb -f "$deb" Architecture))"
  failed=1
fi
# The file list: exactly the expected files, nothing of the tests.
expected=$(mktemp)
actual=$(mktemp)
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-e2e-package.XXXXXX")
trap 'rm -rf -- "$expected" "$actual" "$work"' EXIT
{
  grep -v '^#' packaging/deb-files.txt
  for page in man/*.[1-8]; do
    name=$(basename "$page")
    echo "/usr/share/man/man${name##*.}/$name.gz"
  done
} | sort >"$expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$actual"
if ! diff -u "$expected" "$actual"; then
  echo "the package's files differ from packaging/deb-files.txt and man/ (- expected, + packaged)"
  failed=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  *libc6*) ;;
  *) echo "Depends lacks libc6 (shlibdeps did not run?): $depends"; failed=1 ;;
esac
# vostrel --archive hashes with libcrypto: the library's package must come with it.
case $depends in
  *libssl3*) ;;
  *) echo "Depends lacks libssl3 (libcrypto, for vostrel --archive): $depends"; failed=1 ;;
esac
case $depends in
  *gtest* | *gmock*) echo "Depends pulls in the test framework: $depends"; failed=1 ;;
esac

# lintian: errors fail, warnings and the rest are shown.
if ! lintian --fail-on error --display-level '>=info' --tag-display-limit 0 "$deb"; then
  echo "lintian reports errors"
  failed=1
fi

# The unpacked programs name the package's version, the project's.
dpkg -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
for program in vostrel vostedit; do
  said=$(timeout -k 5 60 "${run[@]}" "$work/root/usr/bin/$program" --version) || said="(status $?)"
  if [ "$said" != "$program $version" ]; then
    echo "$program --version says '$said', the package is version $version"
    failed=1
  fi
done

# The nightly script, unpacked, answers with the version of the vostrel unpacked beside it
# (which it runs itself, so only where that runs without an emulator).
if [ ${#run[@]} -eq 0 ]; then
  said=$(timeout -k 5 60 "$work/root/usr/bin/vostrel-nightly" --version) || said="(status $?)"
  if [ "$said" != "vostrel-nightly $version" ]; then
    echo "vostrel-nightly --version says '$said', the package is version $version"
    failed=1
  fi
fi

# The DOSBox loop is a command of the package, with its manual page, not only an example under
# /usr/share/doc (which minimal images strip).
if [ ! -x "$work/root/usr/bin/bbs-loop" ] ||
  ! timeout -k 5 60 "$work/root/usr/bin/bbs-loop" --help | grep -q '^Usage: bbs-loop '; then
  echo "/usr/bin/bbs-loop is missing, not executable or does not answer --help"
  failed=1
fi
if ! gzip -dc "$work/root/usr/share/man/man1/bbs-loop.1.gz" 2>/dev/null | grep -q '^\.TH BBS\\-LOOP 1 '; then
  echo "the package lacks the manual page bbs-loop(1)"
  failed=1
fi

# The systemd units as installed, with the script they start.
scripts/check-units.sh "$work/root" /usr || failed=1

# The unpacked program on a copy of the sample board writes the history the built one writes.
cp -r examples/board "$work/packaged"
cp -r examples/board "$work/built"
(cd "$work/packaged" && timeout -k 5 240 "${run[@]}" "$work/root/usr/bin/vostrel" >/dev/null 2>"$work/packaged.err") || {
  echo "the unpacked vostrel failed on the sample board:"
  cat "$work/packaged.err"
  failed=1
}
(cd "$work/built" && timeout -k 5 240 "$reference" >/dev/null 2>"$work/built.err") || {
  echo "$reference failed on the sample board:"
  cat "$work/built.err"
  failed=1
}
if ! cmp "$work/packaged/vostrel.hst" "$work/built/vostrel.hst"; then
  echo "the unpacked vostrel wrote another history than $reference"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "package: file list, dependencies, lintian and the unpacked vostrel are right"
exit "$failed"
