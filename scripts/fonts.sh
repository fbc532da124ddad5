#!/usr/bin/env bash
# Places the ten embedded font faces in assets/fonts/ (git-ignored; the build embeds them from
# there). Inter comes from Debian's fonts-inter (static OpenType instances); Space Mono and Nunito
# come from pinned OFL packages of the npm registry. Every file is checked against its SHA-256 sum,
# so the embedded faces are the same on every machine. Fast when the faces are already in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fonts_dir="$root/assets/fonts"
inter_dir=/usr/share/fonts/opentype/inter

space_mono_package="@expo-google-fonts/space-mono@0.4.2"
space_mono_tarball_sum=70a908cc27d0194daaa70643238dc717b57eb670c6dc156185b0b818930fe2b2
nunito_package="@expo-google-fonts/nunito@0.4.2"
nunito_tarball_sum=0587c2bb273575fcd9238db5ea4405a65cb4f7ae8fcadfbef059c1b16ef8e773

# target file name, SHA-256, source ("inter:<file>" or "<package key>:<path in the tarball>")
faces=(
    "Inter-Regular.otf a7e791e8f5a0fb02b65663f7fca73e1d1ca9543f772ad480cbd76f4e3fe3f8cc inter:Inter-Regular.otf"
    "Inter-Medium.otf 99dab2bdcb613c4c8264000a94351d1227f74dc95a86d1249493aeee0c0179c4 inter:Inter-Medium.otf"
    "Inter-SemiBold.otf 8c1990b6012254ea2b487161697d107357dd0ee55811cfd91c8c11227bbef457 inter:Inter-SemiBold.otf"
    "Inter-Bold.otf 1e9dfd6a6e33ac63a8fe3b4ed7ae0df9eac2d0b25e444e8e7daef4ac77943fc1 inter:Inter-Bold.otf"
    "SpaceMono-Regular.ttf 508a2a382b46a55be24d9edb70ce7d59be695cd5808e641fda24c40864b0d5d2 spacemono:package/400Regular/SpaceMono_400Regular.ttf"
    "SpaceMono-Bold.ttf 35da133403a96d2972f91744f4e8dd3f3d0155e6b9aedbaf14266efa58c12d2d spacemono:package/700Bold/SpaceMono_700Bold.ttf"
    "Nunito-Regular.ttf b0885056b60511b29aa9f69198055fe3bad13e76ec8a9b9e37cd61da7b4ee1e5 nunito:package/400Regular/Nunito_400Regular.ttf"
    "Nunito-Medium.ttf 2590799f71eef8d473a63bf86f8f37729395faa3ac8552b7b93b2c03ccab110c nunito:package/500Medium/Nunito_500Medium.ttf"
    "Nunito-SemiBold.ttf c7fd194467c320db02afd5ebf09262ff900ab6065c61fc2eaa300f0236a48a74 nunito:package/600SemiBold/Nunito_600SemiBold.ttf"
    "Nunito-Bold.ttf ad443e47990c5fc4b263693b3018b7807868263b8c42ccb1115e030158931960 nunito:package/700Bold/Nunito_700Bold.ttf"
)

sum_of() { sha256sum "$1" | cut -d' ' -f1; }

face_in_place() {
    local file="$fonts_dir/$1" sum="$2"
    [[ -f "$file" && "$(sum_of "$file")" == "$sum" ]]
}

all_in_place=true
for entry in "${faces[@]}"; do
    read -r name sum _ <<<"$entry"
    face_in_place "$name" "$sum" || all_in_place=false
done
if $all_in_place; then
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fetches one pinned package tarball into $work/<key> and checks its sum.
fetch_package() {
    local key="$1" package="$2" expected="$3"
    [[ -d "$work/$key" ]] && return 0
    mkdir -p "$work/$key"
    local tarball
    tarball="$(cd "$work/$key" && npm pack --silent "$package" | tail -n 1)"
    local actual
    actual="$(sum_of "$work/$key/$tarball")"
    if [[ "$actual" != "$expected" ]]; then
        echo "fonts: $package has SHA-256 $actual, expected $expected" >&2
        exit 1
    fi
    tar -xzf "$work/$key/$tarball" -C "$work/$key"
}

mkdir -p "$fonts_dir"
for entry in "${faces[@]}"; do
    read -r name sum source <<<"$entry"
    face_in_place "$name" "$sum" && continue
    key="${source%%:*}"
    path="${source#*:}"
    case "$key" in
        inter) from="$inter_dir/$path" ;;
        spacemono) fetch_package spacemono "$space_mono_package" "$space_mono_tarball_sum"; from="$work/spacemono/$path" ;;
        nunito) fetch_package nunito "$nunito_package" "$nunito_tarball_sum"; from="$work/nunito/$path" ;;
    esac
    if [[ ! -f "$from" ]]; then
        echo "fonts: $from not found (is fonts-inter installed?)" >&2
        exit 1
    fi
    actual="$(sum_of "$from")"
    if [[ "$actual" != "$sum" ]]; then
        echo "fonts: $from has SHA-256 $actual, expected $sum" >&2
        exit 1
    fi
    cp "$from" "$fonts_dir/$name.part"
    mv "$fonts_dir/$name.part" "$fonts_dir/$name"
    echo "fonts: placed $name"
done

# The faces are under the SIL Open Font License; keep its text beside them.
for key in spacemono nunito; do
    if [[ -f "$work/$key/package/LICENSE_FONT" ]]; then
        cp "$work/$key/package/LICENSE_FONT" "$fonts_dir/LICENSE-$key.txt"
    fi
done
if [[ -f /usr/share/doc/fonts-inter/copyright ]]; then
    cp /usr/share/doc/fonts-inter/copyright "$fonts_dir/LICENSE-inter.txt"
fi
