#!/usr/bin/env bash
# Builds the Debian package tornelix_<version>_<arch>.deb: the program, its two
# helpers, the manual page and the README, with the libraries it needs as its
# dependencies. Install it with `sudo apt install ./tornelix_*.deb`.
# Usage: package.sh [-o output folder] [-b build folder]
# (defaults: the checkout, and build-package in it). Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top
build=$top/build-package
while getopts "o:b:" opt; do
  case $opt in
    o) out=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-o output folder] [-b build folder]" >&2; exit 2 ;;
  esac
done
. "$top/scripts/deps.sh"
install_missing g++ cmake ninja-build libncurses-dev dpkg-dev
check_build_dir "$build"

version=$(sed -n 's/^project(tornelix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "no version in $top/CMakeLists.txt" >&2; exit 1; }
# The date of the last commit, so that the same tree gives the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)}
# Who built it, as Debian's tools take it: DEBFULLNAME and DEBEMAIL, else the
# checkout's git identity, else the user on this host.
gitid() { git -C "$top" config "user.$1" 2>/dev/null || git -C "$top" log -1 --format="%a$2" 2>/dev/null || true; }
name=${DEBFULLNAME:-${NAME:-$(gitid name n)}}
email=${DEBEMAIL:-${EMAIL:-$(gitid email e)}}
maintainer="${name:-$(id -un)} <${email:-$(id -un)@$(hostname --fqdn 2>/dev/null || hostname)}>"

as_user cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORNELIX_TESTS=OFF >/dev/null
as_user cmake --build "$build"

stage=$(as_user mktemp -d "${TMPDIR:-/tmp}/tornelix-deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/root
as_user env DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
as_user strip --strip-unneeded "$root"/usr/bin/tornelix*
doc=$root/usr/share/doc/tornelix
as_user mkdir -p "$doc"
as_user gzip -9n "$root/usr/share/man/man1/tornelix.1"
as_user cp "$top/README.md" "$doc/README.md"
as_user gzip -9n "$doc/README.md"
as_user tee "$doc/copyright" >/dev/null <<EOF
Tornelix, a text-mode diskette duplicator, built from its source tree.

Copyright (C) $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y) the Tornelix developers.
The source tree states no licence: ask its authors before passing this
package on.
EOF
as_user tee "$stage/changelog" >/dev/null <<EOF
tornelix ($version) unstable; urgency=medium

  * Built from the source tree by scripts/package.sh.

 -- $maintainer  $(date -R -u -d "@$SOURCE_DATE_EPOCH")
EOF
as_user gzip -9n -c "$stage/changelog" | as_user tee "$doc/changelog.gz" >/dev/null

# dpkg-shlibdeps reads the package list of a source tree: a minimal one.
as_user mkdir -p "$stage/debian" "$root/DEBIAN"
as_user tee "$stage/debian/control" >/dev/null <<EOF
Source: tornelix

Package: tornelix
Architecture: any
EOF
depends=$(cd "$stage" && as_user dpkg-shlibdeps -O -e"$root"/usr/bin/tornelix -e"$root"/usr/bin/tornelix-format \
  -e"$root"/usr/bin/tornelix-command 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
as_user tee "$root/DEBIAN/control" >/dev/null <<EOF
Package: tornelix
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: otherosfs
Priority: optional
Description: text-mode diskette duplicator
 Tornelix reads a source folder into memory once and then, copy after copy,
 asks for a diskette, makes it ready (waits for the drive, formats, erases or
 overwrites after asking, checks the room) and writes the files with their
 dates and times, under pull-down menus in the terminal. It writes FAT
 diskette images, real USB floppy drives and removable media.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum | as_user tee DEBIAN/md5sums >/dev/null)

deb=$out/tornelix_${version}_${arch}.deb
as_user dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
