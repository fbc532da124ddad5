#!/usr/bin/env bash
# How long the Standalone takes to quit in a session as a user has it: from the click on its
# window's close button (the moment the button is released) to the process's exit.
#
# Each run starts the app in a used session: signed in (a refresh token in a keyring on a session
# bus, the handle in its settings), with a community catalogue of the given number of rows synced
# from a live loopback service (the files a sync leaves, holding that service's rows). What is
# missing is started here: an X server, the session bus and its keyring, the loopback service.
# It waits until the window shows and the app has settled, clicks the close button and times it.
# "in-flight" makes the service hold every reply and records one row more than the catalogue file
# holds, so the app sets the file aside and starts a full sync at once: a sync is under way at
# the close (an idle used session sends nothing until its browser goes online).
# After each run it checks that the service heard nothing from the app after the click.
# Prints each run, the fastest and the median beside the machine's load (a time taken while other
# work ran is read against it). The target: under 300 ms.
#
# Usage: scripts/measure-quit-time.sh [build folder] [runs] [catalogue rows] [idle|in-flight|fresh]
#        ("fresh": an empty settings folder and no bus, as a first start)
# HALVO_QUIT_DEBUG=1 also prints each run's requests, settings folder and app output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
rows="${3:-2500}"
mode="${4:-idle}"
app="$build_dir/halvo_core_artefacts/Release/Standalone/Pellucite Vivuzedude"
[[ -x "$app" ]] || { echo "no Standalone at $app (build the halvo_core_Standalone target)" >&2; exit 1; }
[[ "$mode" == idle || "$mode" == in-flight || "$mode" == fresh ]] || { echo "mode: idle, in-flight or fresh" >&2; exit 2; }

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" "$0" "$build_dir" "$runs" "$rows" "$mode"
fi

# A session bus of our own with an unlocked keyring on it (never the desktop's own).
if [[ "$mode" != fresh && -z "${HALVO_QUIT_BUS:-}" ]]; then
    exec env HALVO_QUIT_BUS=1 dbus-run-session -- "$0" "$build_dir" "$runs" "$rows" "$mode"
fi

work="$(mktemp -d)"
server_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    [[ -n "${keyring_pid:-}" ]] && kill "$keyring_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [[ "$mode" != fresh ]]; then
    # The keyring daemon's own python bindings come with the system's python.
    export XDG_DATA_HOME="$work/data"
    mkdir -p "$XDG_DATA_HOME"
    eval "$(printf 'halvo-quit' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    keyring_pid="${GNOME_KEYRING_PID:-}"

    python3 "$root/tests/service/community/community_test_server.py" > "$work/server.out" 2>/dev/null &
    server_pid=$!
    for (( i = 0; i < 100; ++i )); do
        grep -q '^PORT ' "$work/server.out" 2>/dev/null && break
        sleep 0.1
    done
    port="$(awk '/^PORT / { print $2; exit }' "$work/server.out")"
    [[ -n "$port" ]] || { echo "the loopback service did not start" >&2; exit 1; }
    export HALVO_BASE_URL="http://127.0.0.1:$port"
fi

# The app's folder under the settings root, as the code names it.
vendor_folder="$(sed -n 's/.*vendorFolderName = "\(.*\)";.*/\1/p' "$root/service/AppDataPaths.h")"
[[ -n "$vendor_folder" ]] || { echo "no settings folder name in service/AppDataPaths.h" >&2; exit 1; }

# The service's catalogue, and the files a sync of it leaves in the settings folder.
prepare_session() {
    local settings="$1"
    python3 - "$HALVO_BASE_URL" "$rows" "$settings/$vendor_folder" "$mode" <<'PY'
import datetime, json, os, sys, urllib.request
from xml.sax.saxutils import quoteattr
base, count, folder, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
newest = datetime.datetime(2024, 5, 1, 21, 46, 40, tzinfo=datetime.timezone.utc)
def iso(t): return t.strftime("%Y-%m-%dT%H:%M:%S.000Z")
presets = []
for i in range(count):
    presets.append({"slug": "p%d" % i, "title": "Preset %d" % i, "author": "someone", "description": "a used session's row %d" % i,
                    "type": "preset" if i % 3 else "curve", "fileSize": 1234, "downloadCount": i % 97,
                    "createdAt": iso(newest - datetime.timedelta(days=30)),
                    "updatedAt": iso(newest - datetime.timedelta(seconds=i)), "status": "active", "tags": ["warm", "tape"]})
config = {"presets": presets, "liveCatalog": True, "validRefreshTokens": ["quit-refresh-token"], "accessExpiresIn": 3600}
def control(action, payload):
    request = urllib.request.Request(base + "/__control/" + action, data=json.dumps(payload).encode(), method="POST")
    urllib.request.urlopen(request, timeout=60).read()
control("reset", config)
if mode == "in-flight":
    control("faults", [{"path": p, "hang": True} for p in ("/api/me", "/api/auth/refresh", "/api/community/presets")])
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "community-catalog.xml"), "w", newline="") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CommunityCatalog>\r\n')
    for p in presets:
        out.write('<preset slug=%s title=%s author=%s description=%s tags=%s type=%s fileSize="%d" downloadCount="%d" createdAt=%s updatedAt=%s/>\r\n'
                  % (quoteattr(p["slug"]), quoteattr(p["title"]), quoteattr(p["author"]), quoteattr(p["description"]),
                     quoteattr("\n".join(p["tags"])).replace("\n", "&#10;"), quoteattr(p["type"]), p["fileSize"], p["downloadCount"],
                     quoteattr(p["createdAt"]), quoteattr(p["updatedAt"])))
    out.write("</CommunityCatalog>\r\n")
now = datetime.datetime.now(datetime.timezone.utc)
with open(os.path.join(folder, "community-catalog.meta.xml"), "w", newline="") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CommunityCatalogMeta schemaVersion="4" lastSyncIso="%s" lastPopularSyncIso="%s" rowCount="%d"/>\r\n'
              % (presets[0]["updatedAt"] if presets else "", iso(now), len(presets) + (1 if mode == "in-flight" else 0)))
with open(os.path.join(folder, "halvo-auth.xml"), "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name="installation_id" val="6f1c2d3e-0000-4000-8000-000000000001"/>\r\n'
              '  <VALUE name="user_handle" val="tester"/>\r\n</PROPERTIES>\r\n')
PY
    # The sign-in's refresh token, where the app keeps it.
    /usr/bin/python3 - <<'PY'
import gi
gi.require_version("Secret", "1")
from gi.repository import Secret
schema = Secret.Schema.new("com.halvoinstruments.Auth", Secret.SchemaFlags.NONE,
                           {"application": Secret.SchemaAttributeType.STRING, "key": Secret.SchemaAttributeType.STRING})
Secret.password_store_sync(schema, {"application": "halvo-auth", "key": "refresh_token"}, Secret.COLLECTION_DEFAULT,
                           "refresh_token", "quit-refresh-token", None)
PY
}

# Requests the service received after the given moment (milliseconds since 1970).
requests_after() {
    python3 - "$HALVO_BASE_URL" "$1" <<'PY'
import json, sys, urllib.request
received = json.load(urllib.request.urlopen(sys.argv[1] + "/__control/requests", timeout=30))
late = [r["method"] + " " + r["target"] for r in received if r.get("receivedMs", 0) > int(sys.argv[2])]
print("; ".join(late))
PY
}

# The app's top-level window once it is mapped: a window of that name that is not (yet) viewable
# is no target for a click.
find_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Pellucite Vivuzedude"/ { print $1 }'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Clicks the close button of the window given by id (JUCE draws the title bar itself: the button
# sits at its right end), through the X server's test extension, as a user's click arrives. An X
# error (the window went away in between) is reported and the click given up, never a crash.
click_close_button() {
    python3 - "$1" <<'PY'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
x.XGetGeometry.restype = ctypes.c_int
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
errors = []
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def on_error(_display, _event):
    errors.append(1)
    return 0
handler = HANDLER(on_error)
x.XSetErrorHandler(handler)
display = x.XOpenDisplay(None)
window = int(sys.argv[1], 0)
root = ctypes.c_ulong(); gx = ctypes.c_int(); gy = ctypes.c_int()
width = ctypes.c_uint(); height = ctypes.c_uint(); border = ctypes.c_uint(); depth = ctypes.c_uint()
ok = x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
left = ctypes.c_int(); top = ctypes.c_int(); child = ctypes.c_ulong()
x.XTranslateCoordinates(display, window, x.XDefaultRootWindow(display), 0, 0, ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
x.XSync(display, 0)
if not ok or errors:
    print("none")
    sys.exit(0)
px, py = left.value + width.value - 12, top.value + 12
xtst.XTestFakeMotionEvent(display, -1, px, py, 0)
x.XFlush(display); time.sleep(0.2)
xtst.XTestFakeButtonEvent(display, 1, 1, 0)
x.XFlush(display); time.sleep(0.05)
xtst.XTestFakeButtonEvent(display, 1, 0, 0)
x.XFlush(display)
print(time.time_ns() // 1000000)  # the click is complete: the close request is made
PY
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

times=()
late_requests=0
for (( run = 1; run <= runs; ++run )); do
    settings="$work/settings-$run"
    mkdir -p "$settings"

    if [[ "$mode" == fresh ]]; then
        XDG_CONFIG_HOME="$settings" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/halvo-quit-time" "$app" >/dev/null 2>&1 &
    else
        prepare_session "$settings"
        XDG_CONFIG_HOME="$settings" "$app" >"$work/app.log" 2>&1 &
    fi
    app_pid=$!

    # Up to three clicks: one that comes before the window takes input (or an X error as the
    # window changes) is given another try, never waited for without end.
    start="none"
    settled=0
    for (( attempt = 0; attempt < 3; ++attempt )); do
        window=""
        for (( i = 0; i < 300; ++i )); do
            sleep 0.1
            window="$(find_window || true)"
            [[ -n "$window" ]] && break
        done
        if [[ -z "$window" ]]; then
            echo "run $run: no window appeared" >&2
            exit 1
        fi
        # Let it settle: its start-up (the catalogue read, the sign-in restored) is over, or in
        # flight for good, when the close comes.
        if (( settled == 0 )); then
            sleep 3
            settled=1
        fi
        start="$(click_close_button "$window")"
        [[ "$start" == none ]] && continue
        # Returns within a few milliseconds of the app's exit.
        timeout 10 tail --pid="$app_pid" -s 0.005 -f /dev/null || true
        ended="$(now_ms)"
        kill -0 "$app_pid" 2>/dev/null || break
        echo "run $run: still running 10 s after a click; clicking again" >&2
        start="none"
    done
    if [[ "$start" == none ]]; then
        echo "run $run: the app could not be closed by its close button" >&2
        exit 1
    fi

    status=0
    wait "$app_pid" || status=$?
    took=$(( ended - start ))
    (( status == 0 )) || { echo "run $run: the app ended with status $status" >&2; tail -5 "$work/app.log" >&2 || true; }
    app_pid=""

    late=""
    if [[ "$mode" != fresh ]]; then
        late="$(requests_after "$start")"
        [[ -n "${HALVO_QUIT_DEBUG:-}" ]] && { echo "requests of the run: $(requests_after 0)"; ls -la "$settings/$vendor_folder"; cat "$work/app.log"; } >&2
        [[ -n "$late" ]] && late_requests=$(( late_requests + 1 ))
    fi

    times+=("$took")
    echo "run $run: quit in $took ms${late:+; sent after the click: $late}"
    rm -rf "$settings"
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "$mode session, $rows catalogue rows: fastest ${sorted[0]} ms, median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms," \
     "slowest ${sorted[$(( ${#sorted[@]} - 1 ))]} ms over $runs runs (target: under 300 ms);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
[[ "$late_requests" -eq 0 ]] || { echo "$late_requests run(s) sent requests after the close click" >&2; exit 1; }
