#!/bin/sh
# The Debian package as make deb makes it, packed by CPack from this build's
# programs into a temporary directory (the staging and the package; the build
# keeps only CPack's install manifest): its control fields and dependencies,
# its contents (dpkg-deb -c), and the programs extracted from it (dpkg-deb -x;
# nothing is installed) answering --version.
# When lintian is installed, an error of lintian's fails the check.
# Usage: deb_check.sh BUILD_DIR. Skipped (77) without cpack, dpkg-deb,
# dpkg-shlibdeps or file (Debian packages cmake, dpkg-dev and file).
build="$1"
[ -f "$build/CPackConfig.cmake" ] || { echo "no CPackConfig.cmake in '$build'"; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir/out" >"$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
set -- "$dir"/out/tumbrix_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { cat "$dir/cpack.log"; echo "FAIL: not one package: $*"; exit 1; }
deb=$1
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tumbrix ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | sed -n 2p | grep -q . || fail "no extended description"

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$dir/contents"
for path in /usr/bin/tumbrx /usr/bin/tumbcfg \
  /usr/share/man/man1/tumbrx.1.gz /usr/share/man/man1/tumbcfg.1.gz \
  /usr/share/doc/tumbrix/README.md /usr/share/doc/tumbrix/HOSTS.md \
  /usr/share/doc/tumbrix/copyright /usr/share/doc/tumbrix/changelog.gz \
  /usr/share/doc/tumbrix/examples/README.md \
  /usr/share/doc/tumbrix/examples/board/PCBOARD.DAT /usr/share/doc/tumbrix/examples/board/TUMBRX.CNF \
  /usr/share/doc/tumbrix/examples/board/USERS; do
  grep -qxF "$path" "$dir/contents" || fail "the package lacks $path"
done
grep -v -e '^/usr/bin/' -e '^/usr/share/man/man1/' -e '^/usr/share/doc/tumbrix/' -e '/$' "$dir/contents" |
  grep . && fail "files outside the package's places (above)"
dpkg-deb -c "$deb" | grep -v '^[d-]r[w-]xr-xr-x root/root \|^-rw-r--r-- root/root ' | grep . &&
  fail "entries not root's or with unusual modes (above)"

dpkg-deb -x "$deb" "$dir/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for program in tumbrx tumbcfg; do
  file "$dir/root/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped: $(file "$dir/root/usr/bin/$program")"
  mkdir "$dir/run-$program"
  out=$(cd "$dir/run-$program" && "$dir/root/usr/bin/$program" --version </dev/null 2>&1)
  rc=$?
  [ "$rc" = 0 ] || fail "$program --version ended with $rc: $out"
  echo "$out" | grep -qxF "$program (Tumbrix v3.3)" || fail "$program --version: $out"
  echo "$out" | grep -qxF "door kit: Halvek 3.40 of 04-01-91" || fail "$program --version: $out"
  echo "$out" | grep -qx "build: $(field Version), commit [0-9a-f]*\(unknown\)\{0,1\}" ||
    fail "$program --version does not name the package's version $(field Version): $out"
  [ -z "$(ls -A "$dir/run-$program")" ] || fail "$program --version wrote files"
done
for page in tumbrx tumbcfg; do
  gzip -t "$dir/root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
done

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" 2>/dev/null >"$dir/lintian" || { cat "$dir/lintian"; fail "lintian reports errors"; }
  echo "lintian:"
  cat "$dir/lintian"
else
  echo "lintian is not installed: not run (make deb installs and runs it)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the Debian package holds the programs, manual pages and documents, and its programs run"
