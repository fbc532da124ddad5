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
set -euo pipefail

version=2.3.3-0.1
prefix=/opt/halvo/muparser
# Written last: its content names what the installed library was built from and how.
stamp="$prefix/halvo-build.txt"
recipe="muparser $version static pic no-openmp hidden-symbols"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$recipe" && -f "$prefix/lib/libmuparser.a" ]]; then
    exit 0
fi

echo "muparser: building $version from Debian's source package into $prefix"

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
(cd "$work/source" && apt-get "${apt_options[@]}" source -q "muparser=$version")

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
echo "muparser: installed $version into $prefix"
