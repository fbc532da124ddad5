#!/usr/bin/env bash
# Builds muparser, the equation parser, from Debian's source package and installs it under
# /opt/halvo/muparser, where the build finds it: a static, position-independent library built
# without OpenMP, its symbols hidden inside the module that links it. Debian's shared
# libmuparser2v5 is built with OpenMP, and OpenMP's runtime (libgomp) needs initial-exec TLS: a
# host whose static TLS surplus is spent by the libraries it loaded first could not load the
# plug-in. The equation parser never evaluates in bulk, so it loses nothing without OpenMP.
#
# The source comes from the Debian archive this machine's apt already uses, through a deb-src list
# of its own in a temporary folder (the machine's apt configuration is left as it is); apt checks
# it against the archive's signed index. Idempotent: with the library in place it fetches nothing.
# Needs cmake, ninja, g++ and dpkg-dev (scripts/setup.sh installs them first).
#
# The source version is pinned below. Once the archive no longer offers it, the newest 2.3.x it
# offers is built instead (the same series: the parser's interface and syntax the build expects,
# checked by muparser's own tests below), and the script says which and that the pin wants
# updating; with no 2.3.x in the archive it stops and names what the archive offers.
# HALVO_MUPARSER_PREFIX installs elsewhere (the script's test uses it).
set -euo pipefail

version=2.3.3-0.1
series=2.3
prefix="${HALVO_MUPARSER_PREFIX:-/opt/halvo/muparser}"
# Written last: its content names what the installed library was built from and how.
stamp="$prefix/halvo-build.txt"
how="static pic no-openmp hidden-symbols"
recipe="muparser $version $how"
# A library built from another source version in place of the pinned one says so in its stamp.
fallback_recipe() { echo "muparser $1 $how, in place of $version"; }

installed="$(cat "$stamp" 2>/dev/null || true)"
if [[ -f "$prefix/lib/libmuparser.a" && ( "$installed" == "$recipe" \
      || "$installed" =~ ^muparser\ $series\.[^\ ]+\ "$how, in place of $version"$ ) ]]; then
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The Debian archive's suites as this machine's apt lists them (main holds muparser).
debian_suites() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
        'Identifier: Packages' 'Origin: Debian' 'Component: main' | sort -u
}
suites="$(debian_suites)"
if [[ -z "$suites" ]]; then
    # A machine whose package lists were never fetched does not know the archive's origin yet.
    "${sudo_cmd[@]}" apt-get update -q
    suites="$(debian_suites)"
fi
if [[ -z "$suites" ]]; then
    echo "muparser: apt lists no suite of the Debian archive, so its source package cannot be fetched" >&2
    exit 1
fi

apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$work/source"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed_by=""
if [[ -f "$keyring" ]]; then
    signed_by="[signed-by=$keyring] "
fi
while read -r uri suite; do
    echo "deb-src ${signed_by}${uri} ${suite} main"
done <<<"$suites" >"$apt_dir/sources.list"

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    # Downloads into this user's temporary folder, which apt's own sandbox user cannot write.
    -o "APT::Sandbox::User=$(id -un)"
)
apt-get "${apt_options[@]}" update -q

# The source versions the archive offers, newest first.
mapfile -t offered < <(apt-cache "${apt_options[@]}" showsrc muparser 2>/dev/null \
    | sed -n 's/^Version: *//p' | sort -u | sort -r -V)
wanted="$version"
if [[ ! " ${offered[*]} " == *" $version "* ]]; then
    for candidate in "${offered[@]}"; do
        if [[ "$candidate" == "$series".* ]]; then
            wanted="$candidate"
            break
        fi
    done
    script="$(realpath "${BASH_SOURCE[0]}")"
    if [[ "$wanted" == "$version" ]]; then
        {
            echo "muparser: the Debian archive no longer offers the source package muparser $version, the version this script pins."
            if (( ${#offered[@]} == 0 )); then
                echo "muparser: it offers no muparser source package at all (apt-cache showsrc muparser lists none in: ${suites//$'\n'/, })."
            else
                echo "muparser: it offers ${offered[*]}, none of them a $series.x release: set version= in $script to one of them, check that the build and its tests still pass with it, and run scripts/setup.sh again."
            fi
        } >&2
        exit 1
    fi
    echo "muparser: the Debian archive no longer offers $version, the version this script pins;" \
        "building $wanted, the newest $series.x it offers (it offers ${offered[*]})." \
        "To pin it, set version=$wanted in $script." >&2
    recipe="$(fallback_recipe "$wanted")"
fi

echo "muparser: building $wanted from Debian's source package into $prefix"
(cd "$work/source" && apt-get "${apt_options[@]}" source -q "muparser=$wanted")

sources=("$work"/source/muparser-*/)
if [[ ${#sources[@]} -ne 1 || ! -f "${sources[0]}CMakeLists.txt" ]]; then
    echo "muparser: the source package did not unpack into one folder with a CMakeLists.txt" >&2
    exit 1
fi

# Debian's own compiler flags for its packages, plus hidden symbols: the module that links the
# library exports none of them, so a host's own muparser never binds in its place.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -fvisibility=hidden -fvisibility-inlines-hidden"
cmake -S "${sources[0]}" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$cxx_flags" \
    -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DENABLE_OPENMP=OFF \
    -DENABLE_SAMPLES=OFF \
    -DBUILD_TESTING=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib
cmake --build "$work/build" -j 3 # a handful of files
# muparser's own test of its parser, as Debian's package build runs it.
ctest --test-dir "$work/build" --output-on-failure

if nm -u "$work/build/libmuparser.a" | grep -Eq '\b(GOMP_|omp_)'; then
    echo "muparser: the library built still calls OpenMP's runtime" >&2
    exit 1
fi

# Installed into a fresh folder that then takes the place of the old one, the stamp written last.
DESTDIR="$work/staged" cmake --install "$work/build"
staged="$prefix.new"
"${sudo_cmd[@]}" rm -rf "$staged"
"${sudo_cmd[@]}" mkdir -p "$(dirname "$prefix")"
"${sudo_cmd[@]}" cp -R "$work/staged$prefix" "$staged"
echo "$recipe" | "${sudo_cmd[@]}" tee "$staged/halvo-build.txt" >/dev/null
"${sudo_cmd[@]}" rm -rf "$prefix"
"${sudo_cmd[@]}" mv "$staged" "$prefix"

if [[ ! -f "$prefix/lib/libmuparser.a" || ! -f "$prefix/lib/cmake/muparser/muparserConfig.cmake" \
      || "$(cat "$stamp" 2>/dev/null)" != "$recipe" ]]; then
    echo "muparser: the library did not reach $prefix" >&2
    exit 1
fi
echo "muparser: installed $wanted into $prefix"
