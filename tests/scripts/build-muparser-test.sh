#!/usr/bin/env bash
# scripts/lib/build-muparser.sh against a stand-in apt: which source version it asks for, what it
# says when the archive no longer offers the pinned one, and that an installed library is kept.
# Nothing is fetched or installed: the stand-in refuses every download.
set -uo pipefail
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/build-muparser.sh"
pinned="$(sed -n 's/^version=//p' "$script")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_LOG"
case " $* " in
    *" indextargets "*) echo "http://deb.debian.org/debian bookworm" ;;
    *" source "*) echo "stand-in apt: no download" >&2; exit 100 ;;
esac
exit 0
STUB
cat >"$work/bin/apt-cache" <<'STUB'
#!/usr/bin/env bash
echo "apt-cache $*" >>"$STUB_LOG"
for v in $STUB_OFFERED; do printf 'Package: muparser\nBinary: libmuparser-dev\nVersion: %s\n\n' "$v"; done
STUB
printf '#!/usr/bin/env bash\necho "sudo $*" >>"$STUB_LOG"; exit 1\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run <prefix> <offered versions>: sets rc, out (stdout and stderr) and log (the stand-in's calls).
run() {
    : >"$work/log"
    out="$(PATH="$work/bin:$PATH" STUB_LOG="$work/log" STUB_OFFERED="$2" HALVO_MUPARSER_PREFIX="$1" \
        bash "$script" 2>&1)"
    rc=$?
    log="$(cat "$work/log")"
}

# offered | source version asked for (none: stops before) | what the output must say
cases=(
    "$pinned 2.3.9-1|$pinned|"
    "2.3.4-1 2.3.5-1 2.4.0-1|2.3.5-1|no longer offers $pinned, the version this script pins;building 2.3.5-1;set version=2.3.5-1 in $script"
    "2.4.0-1 3.0.0-1|none|no longer offers the source package muparser $pinned;it offers 3.0.0-1 2.4.0-1;set version= in $script"
    "|none|no longer offers the source package muparser $pinned;offers no muparser source package at all"
)
for case in "${cases[@]}"; do
    IFS='|' read -r offered asked says <<<"$case"
    run "$work/empty-prefix" "$offered"
    if [[ "$asked" == none ]]; then
        (( rc == 1 )) || fail "offered '$offered': exit status $rc, not 1"
        [[ "$log" != *" source "* ]] || fail "offered '$offered': asked for a source package: $log"
    else
        [[ "$log" == *"source -q muparser=$asked"* ]] || fail "offered '$offered': did not ask for muparser=$asked: $log"
    fi
    IFS=';' read -r -a phrases <<<"$says"
    for phrase in "${phrases[@]}"; do
        [[ "$out" == *"$phrase"* ]] || fail "offered '$offered': the output does not say \"$phrase\": $out"
    done
done

# A library in place, built from the pinned version or from a newer one in its place, is kept:
# setup stays quick and offline.
mkdir -p "$work/installed/lib"
touch "$work/installed/lib/libmuparser.a"
for stamp in "muparser $pinned static pic no-openmp hidden-symbols" \
             "muparser 2.3.5-1 static pic no-openmp hidden-symbols, in place of $pinned"; do
    echo "$stamp" >"$work/installed/halvo-build.txt"
    run "$work/installed" "2.3.5-1"
    (( rc == 0 )) || fail "stamp '$stamp': exit status $rc: $out"
    [[ -z "$log" ]] || fail "stamp '$stamp': apt was asked: $log"
done

(( failures == 0 )) && echo "build-muparser.sh: every case passed"
exit $(( failures > 0 ))
