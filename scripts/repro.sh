#!/usr/bin/env bash
# Builds the Debian packages of one commit twice and compares them byte for
# byte: scripts/repro.sh [commit] (HEAD when none is given). The two builds
# differ in everything that must not reach the packages: the folder (and
# its depth), the time they run at, the umask, the time zone and the
# locale. diffoscope, when installed (Debian: diffoscope-minimal), shows
# what differs; else a listing of each package's files and sums does.
# Needs what the package build needs (apt-get build-dep ./). The tests are
# left out of both builds (nocheck): they do not change the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build <name> <folder inside $work> <umask> <time zone> <locale>
build() {
  local name=$1 dir="$work/$2" mask=$3 zone=$4 locale=$5
  mkdir -p "$dir"
  git archive --prefix=sortelka/ "$commit" | tar -x -C "$dir"
  echo "repro.sh: build $name in .../$2, umask $mask, TZ=$zone, LC_ALL=$locale, at $(date -u +%T)"
  (cd "$dir/sortelka" && umask "$mask" &&
    TZ=$zone LC_ALL=$locale DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
      dpkg-buildpackage -us -uc -b -Pnocheck) >"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; echo "repro.sh: build $name failed" >&2; exit 1; }
  mkdir "$work/$name"
  mv "$dir"/*.deb "$work/$name/"
}
build first a 022 UTC C.UTF-8
build second b/a/much/deeper/folder 077 Pacific/Kiritimati C

different=0
for deb in "$work"/first/*.deb; do
  name=$(basename "$deb")
  other="$work/second/$name"
  [[ -f "$other" ]] || { echo "repro.sh: $name comes out of the first build only"; different=1; continue; }
  if cmp -s "$deb" "$other"; then
    echo "repro.sh: $name: identical ($(sha256sum <"$deb" | cut -c1-16)...)"
    continue
  fi
  different=1
  echo "repro.sh: $name differs between the builds"
  if command -v diffoscope >/dev/null; then
    diffoscope "$deb" "$other" || true
  else
    listing() { dpkg-deb -c "$1"; dpkg-deb -I "$1"; mkdir "$2" && dpkg-deb -x "$1" "$2" && (cd "$2" && find . -type f -exec sha256sum {} + | sort -k2); }
    diff -u <(listing "$deb" "$work/x1") <(listing "$other" "$work/x2") || true
  fi
done
if ((different)); then
  echo "repro.sh: the two builds of $commit differ" >&2
  exit 1
fi
echo "repro.sh: the two builds of $commit give the same packages"
