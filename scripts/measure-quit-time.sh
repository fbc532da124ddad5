#!/usr/bin/env bash
# How long the Standalone takes to quit in a session as a user has it: from the close request (the
# release of the click on its window's close button, or Alt+F4 through the window manager) to the
# process's exit.
#
# Each run starts the app in a used desktop session: a window manager, a sound server the app plays
# to through ALSA's pulse plugin, the Standalone's own settings as a used one has them (its audio
# device chosen and saved, its window where it was left), signed in (a refresh token in a keyring
# on a session bus, the handle in its settings), with a community catalogue of the given number of
# rows synced from a live loopback service (the files a sync leaves, holding that service's rows).
# Once it has settled, the user's last steps before quitting: 8x oversampling chosen while it
# plays, and the preset browser opened. What is missing is started here, each of our own (never
# the desktop's): an X server, a window manager, a PulseAudio server with a null sink, the session
# bus and its keyring, the loopback service. Their packages come from scripts/setup.sh
# --desktop-session.
# "in-flight" makes the service hold every reply and records one row more than the catalogue file
# holds, so the app sets the file aside and starts a full sync at once: a sync is under way at
# the close (an idle used session sends nothing until its browser goes online).
# "stuck-keyring" is an idle used session whose keyring does not answer from the app's start on
# (its daemon is stopped while the app runs), as a keyring waiting for a prompt or busy elsewhere.
# "storing-token" is a used session whose sign-in token is being stored at the close to a keyring
# that has stopped answering: its settings lack the user's handle, so "Manage Account..." asks the
# service for it, which refreshes the sign-in first; the service holds that reply until the keyring
# daemon is stopped, then hands out a new refresh token (it rotates them), which the app stores; the
# close comes while that write waits.
# "update-check" is a used session whose update check is in flight at the close: the user chose
# "Check for Updates..." from the menu, and the update service (the product's own address, which
# only the app's view of the hosts file sends to a loopback listener here) takes the connection
# and never answers.
# "silent-service" is a used session whose service does not answer at all: the app's every name
# lookup goes to a resolver that never answers (the service is given by name), so its sign-in,
# its online listing and an update check chosen before the close all wait in their lookup.
# "catalogue-write" is a used session whose catalogue is being written at the close: one row
# changed on the service since the last sync, so going online merges it and rewrites the whole
# file; the close comes the moment a temporary file of the catalogue appears. After the run the catalogue file must be whole (the old or the new one),
# and a temporary file the write left must be gone after the app's next start.
# "download" is a used session with a download under way at the close: the user clicks the second
# row's download icon in the online browser, and the service holds the reply.
# "stalled-write" is a used session on a disk that holds every write of the app's settings file for
# 4 s (a preloaded stand-in for write(2), built here): the user moves the window, whose place the
# app writes shortly after; while that write is held, picks 8x oversampling and moves the window
# again (each a change of the settings the app saves after a short delay), and the close comes
# 0.5 s after the second move, still during the held write. The process that was started ends
# while the writes are held (target: under 500 ms); the app's own process finishes them and ends
# then. This mode also times how soon the window leaves the X server and the sound server loses
# the app's stream after the close request (target: under 500 ms: a change during the held write
# must not have held the app up), and it checks that the settings file, once the app's own process
# has ended, holds the window's place after the second move (the newest settings, not the held
# write's).
# The last two of the first five run the app in a mount namespace of its own (as root: unshare, util-linux) whose
# hosts file and resolver list are the script's; nothing outside the app sees them.
# After each run it checks that the service heard nothing from the app after the close request,
# and that the sound server holds no stream of the app (the app closes its device as it quits).
# Prints each run, the fastest and the median beside the machine's load (a time taken while other
# work ran is read against it). The target: under 300 ms.
#
# Usage: scripts/measure-quit-time.sh [build folder] [runs] [catalogue rows]
#                                     [idle|in-flight|stuck-keyring|storing-token|update-check|silent-service|
#                                      catalogue-write|download|stalled-write|fresh]
#                                     [button|alt-f4|sigterm|sighup|sigint]
#        ("fresh": empty settings and no bus, as a first start; "alt-f4": the window manager's
#        close instead of the close button; "sigterm", "sighup", "sigint": that signal sent to the
#        app's process, as a logout, a service manager or a terminal's Ctrl+C ends it)
# HALVO_QUIT_DEBUG=1 also prints each run's requests, settings folder and app output, and the
# moments of the close request and of the exit;
# HALVO_QUIT_PICTURES=<folder> keeps a picture of each run's window just before the close;
# HALVO_QUIT_WRAPPER="<command>" starts the app under it (e.g. "strace -f -tt -o /tmp/quit.trace"),
# to see where a slow quit spends its time; HALVO_QUIT_STACKS=<file> appends the stacks of all the
# app's threads, taken with gdb 150 ms after each close request (when a quick quit is nearly done;
# the run's time then counts gdb's stop too, and a run whose app has ended by then adds none).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
rows="${3:-2500}"
mode="${4:-idle}"
close_by="${5:-button}"
app="$build_dir/halvo_core_artefacts/Release/Standalone/Pellucite Vivuzedude"
app_name="$(basename "$app")"
[[ -x "$app" ]] || { echo "no Standalone at $app (build the halvo_core_Standalone target)" >&2; exit 1; }
[[ "$mode" == idle || "$mode" == in-flight || "$mode" == stuck-keyring || "$mode" == storing-token || "$mode" == update-check \
   || "$mode" == silent-service || "$mode" == catalogue-write || "$mode" == download || "$mode" == stalled-write \
   || "$mode" == fresh ]] \
    || { echo "mode: idle, in-flight, stuck-keyring, storing-token, update-check, silent-service, catalogue-write, download, stalled-write or fresh" >&2; exit 2; }
[[ "$close_by" == button || "$close_by" == alt-f4 || "$close_by" == sigterm || "$close_by" == sighup || "$close_by" == sigint ]] \
    || { echo "close by: button, alt-f4, sigterm, sighup or sigint" >&2; exit 2; }

if [[ -z "${HALVO_QUIT_SET_UP:-}" ]]; then
    "$root/scripts/setup.sh" --desktop-session
    export HALVO_QUIT_SET_UP=1
fi

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" "$0" "$build_dir" "$runs" "$rows" "$mode" "$close_by"
fi

# A session bus of our own with an unlocked keyring on it (never the desktop's own).
if [[ "$mode" != fresh && -z "${HALVO_QUIT_BUS:-}" ]]; then
    exec env HALVO_QUIT_BUS=1 dbus-run-session -- "$0" "$build_dir" "$runs" "$rows" "$mode" "$close_by"
fi

work="$(mktemp -d)"
server_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "${app_process:-}" ]] && kill -KILL "$app_process" 2>/dev/null || true
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    [[ -n "${stopped_keyring:-}" ]] && kill -CONT "$stopped_keyring" 2>/dev/null || true
    [[ -n "${keyring_pid:-}" ]] && kill "$keyring_pid" 2>/dev/null || true
    [[ -n "${pulse_pid:-}" ]] && kill "$pulse_pid" 2>/dev/null || true
    [[ -n "${window_manager_pid:-}" ]] && kill "$window_manager_pid" 2>/dev/null || true
    [[ -n "${silent_pid:-}" ]] && kill "$silent_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A window manager, as a desktop has one (the app's window is reparented into its frame and Alt+F4
# reaches the app as the manager's close request). The display's own is used when it has one.
for (( i = 0; i < 100; ++i )); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    window_manager_pid=$!
    for (( i = 0; i < 200; ++i )); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
        || { echo "the window manager did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
fi

# A sound server of our own playing to a null sink, which the app reaches as a desktop app does:
# ALSA's default device, which the pulse plugin routes to the server named in PULSE_SERVER.
pulse_dir="$work/pulse"
mkdir -p "$pulse_dir"
cat >"$pulse_dir/default.pa" <<PA
load-module module-null-sink sink_name=speakers rate=48000
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native
set-default-sink speakers
PA
HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" pulseaudio -n -F "$pulse_dir/default.pa" --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --system=false >"$pulse_dir/log" 2>&1 &
pulse_pid=$!
export PULSE_SERVER="unix:$pulse_dir/native"
for (( i = 0; i < 100; ++i )); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start" >&2; tail -5 "$pulse_dir/log" >&2; exit 1; }
# The name JUCE lists ALSA's default device under (its description in ALSA's configuration).
alsa_default="$(aplay -L 2>/dev/null | awk 'found { sub(/^[ \t]+/, ""); print; exit } $0 == "default" { found = 1 }')"
[[ "$alsa_default" == *PulseAudio* ]] \
    || { echo "ALSA's default device does not go to the sound server (is libasound2-plugins installed?)" >&2; exit 1; }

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

# The app's own view of the network for the modes whose service stays silent: its hosts file and
# resolver list, bind-mounted in a mount namespace that only the app lives in.
update_host="$(sed -n 's|.*defaultBaseUrl = "https://\([^"/]*\)".*|\1|p' "$root/service/community/HalvoCommunityClient.h")"
[[ -n "$update_host" ]] || { echo "no service address in service/community/HalvoCommunityClient.h" >&2; exit 1; }
app_prefix=()
if [[ "$mode" == update-check || "$mode" == silent-service ]]; then
    [[ "$(id -u)" == 0 ]] || { echo "$mode: the app's own hosts file needs root (unshare --mount)" >&2; exit 1; }
    # Takes connections on 127.0.0.1:443 (and UDP queries on 127.0.0.1:53) and answers none; ends
    # by itself after ten minutes.
    python3 - "$mode" >"$work/silent.out" 2>&1 <<'PY' &
import socket, sys, threading, time
end = time.time() + 600
held = []
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(("127.0.0.1", 443)); tcp.listen(64); tcp.settimeout(1)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 53)); udp.settimeout(1)
def drain():
    while time.time() < end:
        try: udp.recvfrom(4096)
        except socket.timeout: pass
threading.Thread(target=drain, daemon=True).start()
print("LISTENING", flush=True)
while time.time() < end:
    try: held.append(tcp.accept()[0])
    except socket.timeout: pass
PY
    silent_pid=$!
    for (( i = 0; i < 100; ++i )); do
        grep -q '^LISTENING' "$work/silent.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^LISTENING' "$work/silent.out" || { echo "the silent listener did not start" >&2; cat "$work/silent.out" >&2; exit 1; }
    if [[ "$mode" == update-check ]]; then
        { echo "127.0.0.1 localhost"; echo "127.0.0.1 $update_host"; } >"$work/hosts"
        echo "nameserver 127.0.0.1" >"$work/resolv.conf"
    else
        echo "127.0.0.1 localhost" >"$work/hosts"
        echo "nameserver 127.0.0.1" >"$work/resolv.conf"
        # The service by a name the silent resolver is asked for; the script's own requests to it
        # go to the loopback address as before.
        app_base_url="http://halvo-service.invalid:$port"
    fi
    app_prefix=(unshare --mount sh -c 'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@"'
                sh "$work/hosts" "$work/resolv.conf")
fi

# A disk that holds every write of the app's settings file (and only that file's) for 4 s.
if [[ "$mode" == stalled-write ]]; then
    cat >"$work/hold-writes.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
ssize_t write (int fd, const void* data, size_t size)
{
    static ssize_t (*next) (int, const void*, size_t);
    if (next == NULL)
        next = (ssize_t (*) (int, const void*, size_t)) dlsym (RTLD_NEXT, "write");
    const char* held = getenv ("HALVO_HELD_FILE");
    char link[64], path[4096];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink (link, path, sizeof path - 1);
    if (held != NULL && length > 0)
    {
        path[length] = 0;
        if (strstr (path, held) != NULL)
        {
            const struct timespec hold = { 4, 0 };
            nanosleep (&hold, NULL);
        }
    }
    return next (fd, data, size);
}
C
    gcc -shared -fPIC -O2 -o "$work/hold-writes.so" "$work/hold-writes.c" -ldl \
        || { echo "the stand-in for write(2) did not build" >&2; exit 1; }
    app_prefix=(env LD_PRELOAD="$work/hold-writes.so" HALVO_HELD_FILE="/$app_name.settings")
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
if mode == "storing-token":
    control("faults", [{"path": "/api/auth/refresh", "hang": True}])
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "community-catalog.xml"), "w", newline="") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CommunityCatalog>\r\n')
    for p in presets:
        if mode == "catalogue-write" and p is presets[0]:
            # Changed on the service since the last sync: going online merges it and rewrites the file.
            p = dict(p, title=p["title"] + " (before)", updatedAt=iso(newest - datetime.timedelta(days=3)))
        out.write('<preset slug=%s title=%s author=%s description=%s tags=%s type=%s fileSize="%d" downloadCount="%d" createdAt=%s updatedAt=%s/>\r\n'
                  % (quoteattr(p["slug"]), quoteattr(p["title"]), quoteattr(p["author"]), quoteattr(p["description"]),
                     quoteattr("\n".join(p["tags"])).replace("\n", "&#10;"), quoteattr(p["type"]), p["fileSize"], p["downloadCount"],
                     quoteattr(p["createdAt"]), quoteattr(p["updatedAt"])))
    out.write("</CommunityCatalog>\r\n")
now = datetime.datetime.now(datetime.timezone.utc)
with open(os.path.join(folder, "community-catalog.meta.xml"), "w", newline="") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<CommunityCatalogMeta schemaVersion="4" lastSyncIso="%s" lastPopularSyncIso="%s" rowCount="%d"/>\r\n'
              % (presets[1 if mode == "catalogue-write" and len(presets) > 1 else 0]["updatedAt"] if presets else "", iso(now), len(presets) + (1 if mode == "in-flight" else 0)))
with open(os.path.join(folder, "halvo-auth.xml"), "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name="installation_id" val="6f1c2d3e-0000-4000-8000-000000000001"/>\r\n'
              + ('' if mode == "storing-token" else '  <VALUE name="user_handle" val="tester"/>\r\n') + '</PROPERTIES>\r\n')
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

# The keyring daemon serving the session bus's secrets (ours: the bus is this script's own).
secret_service_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ { print $2 }'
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

# Input as a user gives it, through the X server's test extension, to the window given by id:
#   click WINDOW top|bottom X Y   a press and release at X, Y from the window's left and its top or
#                                 bottom edge (a negative X counts from its right edge)
#   alt-f4 WINDOW                 Alt+F4, which the window manager turns into its close request
#   move WINDOW DX DY             asks for the window DX, DY further right and down
#   picture WINDOW FILE           a PNG of the window and what lies below it (its menus)
# Prints the moment the input is complete (milliseconds since 1970). An X error (the window went
# away in between) is reported as "none" and the input given up, never a crash.
cat >"$work/x-input.py" <<'PY'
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
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
errors = []
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def on_error(_display, _event):
    errors.append(1)
    return 0
handler = HANDLER(on_error)
x.XSetErrorHandler(handler)
display = x.XOpenDisplay(None)
command, window = sys.argv[1], int(sys.argv[2], 0)
root = ctypes.c_ulong(); gx = ctypes.c_int(); gy = ctypes.c_int()
width = ctypes.c_uint(); height = ctypes.c_uint(); border = ctypes.c_uint(); depth = ctypes.c_uint()
ok = x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
left = ctypes.c_int(); top = ctypes.c_int(); child = ctypes.c_ulong()
x.XTranslateCoordinates(display, window, x.XDefaultRootWindow(display), 0, 0, ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
x.XSync(display, 0)
if not ok or errors:
    print("none")
    sys.exit(0)
if command == "click":
    edge, dx, dy = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    px = left.value + (dx if dx >= 0 else width.value + dx)
    py = (top.value if edge == "top" else top.value + height.value) + dy
    xtst.XTestFakeMotionEvent(display, -1, px, py, 0)
    x.XFlush(display); time.sleep(0.2)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x.XFlush(display); time.sleep(0.05)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x.XFlush(display)
    print(time.time_ns() // 1000000)
elif command == "picture":
    import struct, zlib
    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                    ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    w, h = width.value, height.value + 160
    image = x.XGetImage(display, x.XDefaultRootWindow(display), left.value, top.value, w, h, 0xffffffff, 2).contents
    pixels = ctypes.string_at(image.data, image.bytes_per_line * h)
    rows = bytearray()
    for y in range(h):
        line = pixels[y * image.bytes_per_line : y * image.bytes_per_line + w * 4]
        rgb = bytearray(w * 3); rgb[0::3] = line[2::4]; rgb[1::3] = line[1::4]; rgb[2::3] = line[0::4]
        rows += b"\0" + rgb
    def chunk(kind, body): return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    with open(sys.argv[3], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
    print(time.time_ns() // 1000000)
elif command == "move":
    x.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
    x.XMoveWindow(display, window, left.value + int(sys.argv[3]), top.value + int(sys.argv[4]))
    x.XFlush(display)
    print(time.time_ns() // 1000000)
elif command == "alt-f4":
    alt = x.XKeysymToKeycode(display, x.XStringToKeysym(b"Alt_L"))
    f4 = x.XKeysymToKeycode(display, x.XStringToKeysym(b"F4"))
    xtst.XTestFakeKeyEvent(display, alt, 1, 0)
    x.XFlush(display); time.sleep(0.05)
    xtst.XTestFakeKeyEvent(display, f4, 1, 0)
    x.XFlush(display)
    pressed = time.time_ns() // 1000000  # the window manager acts on the press
    time.sleep(0.05)
    xtst.XTestFakeKeyEvent(display, f4, 0, 0)
    xtst.XTestFakeKeyEvent(display, alt, 0, 0)
    x.XFlush(display)
    print(pressed)
PY
x_input() { python3 "$work/x-input.py" "$@"; }

# The window's left edge on the screen, given its id.
window_x() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { print $4 }'; }

# The Standalone's own settings as a used one has them: the audio device chosen in its settings
# dialog (ALSA's default device, inputs and outputs, 48 kHz, 512 samples) and saved, its window
# where the user left it.
write_standalone_settings() {
    mkdir -p "$1/.config"
    cat >"$1/.config/$app_name.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="$alsa_default" audioInputDeviceName="$alsa_default"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="1"/>
  <VALUE name="windowX" val="694"/>
  <VALUE name="windowY" val="264"/>
</PROPERTIES>
XML
}

# What a user does before quitting, on the window given by id: picks 8x oversampling from the
# settings strip's selector while it plays, opens the preset browser from the preset strip and
# goes online in it (the catalogue's rows are listed, a delta is asked of the service). The places
# are the editor's at its initial size (the selector 33 pixels above the window's bottom, its
# menu's "8x" item 80 below it; the preset name 76 below the top, "Search Online" 152; the menu
# button 21 from the left, level with the preset name). In the modes with an update check, the
# user then chooses "Check for Updates..." from that menu.
menu_x=21
menu_y=76
# The second row of the online browser's list: its download icon, from the window's right edge and
# its top.
download_icon_from_right=40
download_icon_y=200
# Sends one control request to the loopback service.
service_control() {
    python3 - "$HALVO_BASE_URL" "$1" "$2" <<'PY'
import sys, urllib.request
request = urllib.request.Request(sys.argv[1] + "/__control/" + sys.argv[2], data=sys.argv[3].encode(), method="POST")
urllib.request.urlopen(request, timeout=30).read()
PY
}
use_the_app() {
    local window="$1"
    if [[ "$mode" == stalled-write ]]; then
        # The first move's place is written 0.25 s after it, and that write is held 4 s; the
        # oversampling switch and the second move come during the hold, and so does the close.
        start_x="$(window_x "$window")"
        [[ "$(x_input move "$window" 40 30)" != none ]] || return 1
        sleep 0.6
        [[ "$(x_input click "$window" bottom 81 -33)" != none ]] || return 1
        sleep 0.5
        [[ "$(x_input click "$window" bottom 111 80)" != none ]] || return 1
        sleep 0.3
        [[ "$(x_input move "$window" 40 30)" != none ]] || return 1
        sleep 0.3
        moved_to_x=$(( 694 + $(window_x "$window") - start_x ))
        sleep 0.2
        return 0
    fi
    [[ "$(x_input click "$window" bottom 81 -33)" != none ]] || return 1
    sleep 0.7
    [[ "$(x_input click "$window" bottom 111 80)" != none ]] || return 1
    sleep 0.5
    [[ "$(x_input click "$window" top 253 76)" != none ]] || return 1
    sleep 1
    [[ "$(x_input click "$window" top 60 152)" != none ]] || return 1
    # The catalogue's write starts now: the close waits for it rather than sleeping past it.
    [[ "$mode" == catalogue-write ]] && return 0
    sleep 1.5
    if [[ "$mode" == storing-token ]]; then
        # "Manage Account..." (the menu's fourth row) asks for the handle; the sign-in's refresh
        # waits on the service. The keyring stops answering, then the new token arrives and its
        # write waits on the keyring.
        [[ "$(x_input click "$window" top $menu_x $menu_y)" != none ]] || return 1
        sleep 0.7
        [[ "$(x_input click "$window" top $(( menu_x + 40 )) $(( menu_y + 12 + 3 * 28 + 14 )))" != none ]] || return 1
        sleep 1
        stopped_keyring="$(secret_service_pid)"
        [[ -n "$stopped_keyring" ]] || { echo "no keyring on the session bus" >&2; return 1; }
        kill -STOP "$stopped_keyring"
        service_control release '{}'
        sleep 0.7
    fi
    if [[ "$mode" == download ]]; then
        # From here on the service holds every reply; the second row's download icon (at the row's
        # right end) starts a download that stays under way.
        service_control faults '[{"path": "*", "hang": true, "times": 1000}]'
        [[ "$(x_input click "$window" top $(( -download_icon_from_right )) $download_icon_y)" != none ]] || return 1
        sleep 1
    fi
    if [[ "$mode" == update-check || "$mode" == silent-service ]]; then
        # The menu button at the top bar's left, its "Check for Updates..." (the third row) below it.
        [[ "$(x_input click "$window" top $menu_x $menu_y)" != none ]] || return 1
        sleep 0.7
        [[ "$(x_input click "$window" top $(( menu_x + 40 )) $(( menu_y + 12 + 2 * 28 + 14 )))" != none ]] || return 1
        sleep 1
    fi
}

# The app's streams on the sound server: a used session's app is playing when it is closed.
playing_streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }

# After a close request at $2 (ms): the milliseconds until the window $1 has left the X server
# and the sound server holds no stream of the app, or "none" within 20 s.
time_until_released() {
    local i
    for (( i = 0; i < 4000; ++i )); do
        if ! xwininfo -id "$1" >/dev/null 2>&1 && (( $(playing_streams) == 0 )); then
            echo $(( $(now_ms) - $2 ))
            return 0
        fi
        sleep 0.005
    done
    echo none
}

# Milliseconds since 1970, read by the shell itself: a `date` started for it takes tens of
# milliseconds on a loaded machine, which would count as the app's.
now_ms() { local t="${EPOCHREALTIME/[.,]/}"; echo $(( t / 1000 )); }

# Starts the app of a used session as this shell's child (see below); $! is its process.
launch_app() {
    HOME="$home" XDG_CONFIG_HOME="$settings" HALVO_BASE_URL="${app_base_url:-$HALVO_BASE_URL}" \
        "${app_prefix[@]}" ${HALVO_QUIT_WRAPPER:-} "$app" >>"$work/app.log" 2>&1 &
}

# Returns as soon as a temporary file of the catalogue exists: a write of it is under way.
wait_for_catalogue_write() {
    local i
    for (( i = 0; i < 12000; ++i )); do
        compgen -G "$settings/$vendor_folder/community-catalog.xml.*.tmp" >/dev/null && return 0
        sleep 0.005
    done
    return 1
}

# The catalogue file after a quit: its rows when it is a whole document, else "damaged".
catalogue_rows() {
    python3 - "$settings/$vendor_folder/community-catalog.xml" <<'PY'
import os, sys, xml.etree.ElementTree as ET
path = sys.argv[1]
if not os.path.exists(path):
    print("none")
else:
    try:
        print(len(ET.parse(path).getroot()))
    except ET.ParseError:
        print("damaged")
PY
}

# The temporary files the app's writes left in the folders it writes.
temporaries_left() {
    find "$settings/$vendor_folder" -maxdepth 3 -name '*.tmp' -printf '%P\n' 2>/dev/null | sort
}

# After a quit that left temporary files: the app's next start must clear them. Starts it, waits
# for its window and a few seconds more, looks, and ends it.
check_next_start_clears() {
    local left="$1" i name remaining=""
    : >"$work/app.log"
    launch_app
    app_pid=$!
    for (( i = 0; i < 300; ++i )); do
        sleep 0.1
        find_window >/dev/null && break
    done
    sleep 3
    while IFS= read -r name; do
        [[ -n "$name" && -e "$settings/$vendor_folder/$name" ]] && remaining+="$name "
    done <<<"$left"
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    echo "$remaining"
}

times=()
releases=()
slow_releases=0
lost_moves=0
exit_limit=10
exit_target="target: under 300 ms"
if [[ "$mode" == stalled-write ]]; then
    exit_limit=30
    exit_target="target: under 500 ms, the app's own process finishing the held writes after"
fi
late_requests=0
damaged_catalogues=0
temporaries_kept=0
ignored_requests=0
for (( run = 1; run <= runs; ++run )); do
    settings="$work/settings-$run"
    home="$settings/home"
    mkdir -p "$home"

    # The app must stay this shell's child: bash reaps it the moment it exits, so the wait below
    # ends then. An orphan is reaped by init whenever init gets to it (seconds late on some
    # machines), and a wait on it measures that instead of the app.
    if [[ "$mode" == fresh ]]; then
        HOME="$home" XDG_CONFIG_HOME="$settings" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/halvo-quit-time" \
            ${HALVO_QUIT_WRAPPER:-} "$app" >"$work/app.log" 2>&1 &
    else
        prepare_session "$settings"
        write_standalone_settings "$home"
        if [[ "$mode" == stuck-keyring ]]; then
            stopped_keyring="$(secret_service_pid)"
            [[ -n "$stopped_keyring" ]] || { echo "no keyring on the session bus" >&2; exit 1; }
            kill -STOP "$stopped_keyring"
        fi
        : >"$work/app.log"
        launch_app
    fi
    app_pid=$!

    # Up to three close requests: one lost to an X error as the window changes is given another
    # try; one the app ignored for 10 s is counted as a fault (a click that does nothing) and tried
    # again, never waited for without end.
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
            if [[ "$mode" != fresh ]]; then
                use_the_app "$window" || { echo "run $run: the window went away while in use" >&2; exit 1; }
            fi
            if [[ -n "${HALVO_QUIT_PICTURES:-}" ]]; then
                mkdir -p "$HALVO_QUIT_PICTURES"
                x_input picture "$window" "$HALVO_QUIT_PICTURES/$mode-run-$run.png" >/dev/null
            fi
            for (( i = 0; i < 50; ++i )); do
                (( $(playing_streams) > 0 )) && break
                sleep 0.1
            done
            (( $(playing_streams) > 0 )) || { echo "run $run: the app plays nothing to the sound server" >&2; exit 1; }
            # The process that was started supervises the app, which runs in a child of its own
            # (plugin/standalone/StandaloneSupervisor.h) and may outlive it to finish its writes.
            app_process="$(cut -d' ' -f1 "/proc/$app_pid/task/$app_pid/children" 2>/dev/null || true)"
            app_process="${app_process:-$app_pid}"
            settled=1
        fi
        stacks_pid=""
        if [[ -n "${HALVO_QUIT_STACKS:-}" ]]; then
            # Attaching takes seconds on a loaded machine: done before the close, the app then runs
            # on under gdb until the signal after it.
            : >"$work/stacks"
            gdb -p "$app_process" -batch -nx -ex "set pagination off" -ex "handle SIGINT stop nopass" -ex "echo attached\\n" -ex continue \
                -ex "thread apply all bt 30" -ex detach >"$work/stacks" 2>&1 &
            stacks_pid=$!
            for (( i = 0; i < 600; ++i )); do
                grep -q '^attached' "$work/stacks" && break
                sleep 0.1
            done
            grep -q '^attached' "$work/stacks" || { echo "run $run: gdb did not attach" >&2; exit 1; }
        fi
        if [[ "$mode" == catalogue-write && "$attempt" == 0 ]]; then
            wait_for_catalogue_write || { echo "run $run: the catalogue was not written within a minute" >&2; exit 1; }
        fi
        case "$close_by" in
            # JUCE draws the title bar itself: the close button sits at its right end.
            button) start="$(x_input click "$window" top -12 12)" ;;
            alt-f4) start="$(x_input alt-f4 "$window")" ;;
            *)      start="$(now_ms)"
                    kill -s "${close_by^^}" "$app_pid" 2>/dev/null || start=none ;;
        esac
        [[ "$start" == none ]] && continue
        release_pid=""
        if [[ "$mode" == stalled-write ]]; then
            time_until_released "$window" "$start" >"$work/released" &
            release_pid=$!
        fi
        if [[ -n "${stacks_pid:-}" ]]; then
            # gdb, attached before the close, stops the app on this signal (never passed on to it)
            # and prints the stacks.
            sleep 0.15
            echo "== $mode run $run, stopped $(( $(now_ms) - start )) ms after the close request" >>"$HALVO_QUIT_STACKS"
            kill -INT "$app_pid" 2>/dev/null || true
            wait "$stacks_pid" || true
            grep -E '^(Thread|#)' "$work/stacks" >>"$HALVO_QUIT_STACKS" || true
            stacks_pid=""
        fi
        # Returns within a few milliseconds of the app's exit.
        timeout "$exit_limit" tail --pid="$app_pid" -s 0.005 -f /dev/null || true
        ended="${EPOCHREALTIME/[.,]/}"
        ended=$(( ended / 1000 ))
        kill -0 "$app_pid" 2>/dev/null || break
        echo "run $run: still running $exit_limit s after a close request; trying again" >&2
        ignored_requests=$(( ignored_requests + 1 ))
        if [[ -n "${HALVO_QUIT_PICTURES:-}" ]]; then
            x_input picture "$window" "$HALVO_QUIT_PICTURES/$mode-run-$run-still-open-$attempt.png" >/dev/null || true
        fi
        start="none"
    done
    if [[ "$start" == none ]]; then
        echo "run $run: the app could not be closed" >&2
        exit 1
    fi

    if [[ -n "${stopped_keyring:-}" ]]; then
        kill -CONT "$stopped_keyring"
        stopped_keyring=""
    fi
    status=0
    wait "$app_pid" || status=$?
    # What the app still writes once the process that was started has ended (a write the disk
    # held) lands before the settings are read: its own process is waited for (gone, or a zombie).
    for (( i = 0; i < 600; ++i )); do
        [[ "$app_process" == "$app_pid" ]] && break
        state="$(sed 's/.*) //' "/proc/$app_process/stat" 2>/dev/null | cut -d' ' -f1)"
        [[ -z "$state" || "$state" == Z ]] && break
        sleep 0.05
    done
    app_process=""
    # The sound server is left clean: the app closes its stream as it quits.
    for (( i = 0; i < 50; ++i )); do
        (( $(playing_streams) == 0 )) && break
        sleep 0.1
    done
    (( $(playing_streams) == 0 )) || { echo "run $run: the sound server still holds the app's stream 5 s after its exit" >&2; exit 1; }
    took=$(( ended - start ))
    (( status == 0 )) || { echo "run $run: the app ended with status $status" >&2; tail -5 "$work/app.log" >&2 || true; }
    app_pid=""

    late=""
    if [[ "$mode" != fresh ]]; then
        late="$(requests_after "$start")"
        [[ -n "${HALVO_QUIT_DEBUG:-}" ]] && { echo "requests of the run: $(requests_after 0)"; ls -la "$settings/$vendor_folder"; cat "$work/app.log"; } >&2
        [[ -n "$late" ]] && late_requests=$(( late_requests + 1 ))
        if [[ "$mode" == storing-token ]] && ! requests_after 0 | grep -q "/api/auth/refresh"; then
            echo "run $run: the app asked for no refresh, so no token was being stored at the close" >&2
            exit 1
        fi
    fi

    [[ -n "${HALVO_QUIT_DEBUG:-}" ]] && echo "close request at $start ms, exit seen at $ended ms (since 1970)" >&2
    times+=("$took")
    after=""
    if [[ "$mode" == catalogue-write || "$mode" == download ]]; then
        rows_now="$(catalogue_rows)"
        [[ "$rows_now" == damaged ]] && damaged_catalogues=$(( damaged_catalogues + 1 ))
        left="$(temporaries_left)"
        after="; catalogue file: $rows_now rows; temporary files left: ${left:-none}"
        if [[ -n "$left" ]]; then
            still="$(check_next_start_clears "$left")"
            [[ -n "$still" ]] && temporaries_kept=$(( temporaries_kept + 1 ))
            after+="; after the next start: ${still:-all cleared}"
        fi
    fi
    if [[ -n "${release_pid:-}" ]]; then
        wait "$release_pid" || true
        released="$(cat "$work/released")"
        releases+=("$released")
        [[ "$released" == none ]] || (( released >= 500 )) && slow_releases=$(( slow_releases + 1 ))
        moved_x="$(sed -n 's/.*name="windowX" val="\([0-9-]*\)".*/\1/p' "$home/.config/$app_name.settings")"
        [[ "$moved_x" != "$moved_to_x" || "$moved_to_x" == 694 ]] && lost_moves=$(( lost_moves + 1 ))
        after+="; window and stream gone in $released ms; window's place on disk: x ${moved_x:-none} (moved to $moved_to_x)"
    fi
    echo "run $run: quit in $took ms${late:+; sent after the close request: $late}$after"
    rm -rf "$settings"
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "$mode session, $rows catalogue rows, closed by $close_by: fastest ${sorted[0]} ms, median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms," \
     "slowest ${sorted[$(( ${#sorted[@]} - 1 ))]} ms over $runs runs ($exit_target);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
if [[ "$mode" == stalled-write ]]; then
    echo "window and stream gone after the close request: ${releases[*]} ms (target: under 500 ms)"
    (( slow_releases == 0 )) || { echo "$slow_releases run(s) kept the window or the stream 500 ms or more" >&2; status=1; }
    (( lost_moves == 0 )) || { echo "$lost_moves run(s) ended without the window's newest place on disk" >&2; status=1; }
fi
(( ignored_requests == 0 )) || { echo "$ignored_requests close request(s) did nothing for 10 s" >&2; status=1; }
(( late_requests == 0 )) || { echo "$late_requests run(s) sent requests after the close request" >&2; status=1; }
(( damaged_catalogues == 0 )) || { echo "$damaged_catalogues run(s) left a damaged catalogue file" >&2; status=1; }
(( temporaries_kept == 0 )) || { echo "$temporaries_kept run(s) left temporary files the next start kept" >&2; status=1; }
exit "$status"
