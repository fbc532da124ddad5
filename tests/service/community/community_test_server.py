#!/usr/bin/env python3
"""Loopback stand-in for the community web service, used by the community client tests.

Listens on 127.0.0.1 on an ephemeral port and prints "PORT <n>" on its first line of output.
Speaks the service's API (device sign-in and poll, token refresh with rotation, /api/me, the
preset listing with its query keys and paging, downloads with Content-Disposition, multipart
upload) and records every request so tests can check paths, query strings, headers and bodies.

Control endpoints (all under /__control/, never recorded):
  POST /__control/reset        back to the initial state (body: optional configuration)
  POST /__control/configure    merge configuration keys (see DEFAULT_CONFIG)
  POST /__control/faults       append misbehaviour rules (a JSON list, see Rule)
  POST /__control/release      let every hanging reply go
  GET  /__control/requests     the recorded requests, oldest first
  GET  /__control/state        the tokens the server currently accepts
  POST /__control/shutdown     stop the server

The server stops by itself when its parent process goes away or after MAX_LIFETIME_S.
"""

import base64
import copy
import datetime
import itertools
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# A bench that syncs a large catalogue many times may ask for longer.
MAX_LIFETIME_S = int(os.environ.get("HALVO_TEST_SERVER_MAX_LIFETIME_S", "600"))
GENERATED_EPOCH_MS = 1735689600000  # 2025-01-01T00:00:00Z
MAX_HANG_S = 60

DEFAULT_CONFIG = {
    "presets": [],                 # listing items, returned as given
    "downloads": {},               # slug -> {"content": text | "contentBase64": b64, "disposition": header or null}
    "accessExpiresIn": 3600,       # lifetime given by refresh and approved polls; null leaves the key out
    "handle": "tester",
    "intervalSeconds": 5,
    "pollSequence": ["pending", "approved"],
    "validRefreshTokens": [],
    "validAccessTokens": [],
    "ignoreOffset": False,
    "ignoreSince": False,          # list as if no since had been given
    "ignoreLimit": False,          # every page runs to the end of the listing
    # A large catalogue made on the fly instead of "presets" (for memory benches): {"count": n,
    # "round": r} lists n presets "g0".."g<n-1>", newest first, all changed in round r (a later
    # round changes every one of them again).
    "generated": None,
    "uploadSlug": "uploaded-preset",
    # A catalogue that lives like the real one: "newest" is ordered by update time, a removed
    # preset stays only as a tombstone that delta listings (with since) carry and full listings
    # leave out, and every change stamps the preset with the service's clock.
    "liveCatalog": False,
    # Changes made to the catalogue between listing requests (live catalogue only): each
    # {"afterListings": n, "remove": [slugs], "add": [presets], "touch": [slugs]} takes effect
    # once n listing requests have been answered.
    "changes": [],
}


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.release_hangs = threading.Event()
        self.reset({})

    def reset(self, config):
        with self.lock:
            self.config = copy.deepcopy(DEFAULT_CONFIG)
            self.config.update(config or {})
            self.refresh_tokens = set(self.config["validRefreshTokens"])
            self.access_tokens = set(self.config["validAccessTokens"])
            self.requests = []
            self.rules = []
            self.counter = 0
            self.polls = {}
            self.listings = 0
            self.generated_key, self.generated_page = None, None
            self.release_hangs.clear()

    def configure(self, config):
        with self.lock:
            self.config.update(config or {})
            if "validRefreshTokens" in (config or {}):
                self.refresh_tokens = set(config["validRefreshTokens"])
            if "validAccessTokens" in (config or {}):
                self.access_tokens = set(config["validAccessTokens"])

    def next_id(self):
        with self.lock:
            self.counter += 1
            return self.counter

    def issue_tokens(self):
        n = self.next_id()
        access, refresh = "access-%d" % n, "refresh-%d" % n
        with self.lock:
            self.access_tokens.add(access)
            self.refresh_tokens.add(refresh)
        reply = {"accessToken": access, "refreshToken": refresh}
        if self.config.get("accessExpiresIn") is not None:
            reply["accessExpiresIn"] = self.config["accessExpiresIn"]
        return reply

    def take_rule(self, method, path):
        """The first rule matching the request, with its remaining count lowered."""
        with self.lock:
            for rule in self.rules:
                if rule.get("path", "*") not in ("*", path):
                    continue
                if rule.get("method", "*") not in ("*", method):
                    continue
                times = rule.get("times", 1)
                if times == 0:
                    continue
                if times > 0:
                    rule["times"] = times - 1
                return dict(rule)
        return None


STATE = State()


def format_time(value):
    return value.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.") + \
        "%03dZ" % (value.microsecond // 1000)


def apply_catalog_changes():
    """Makes the changes due after the listings answered so far (call with STATE.lock held)."""
    presets = STATE.config["presets"]
    for change in STATE.config.get("changes", []):
        if change.get("afterListings") != STATE.listings:
            continue
        times = [parse_time(str(p.get("updatedAt", ""))) for p in presets if isinstance(p, dict)]
        clock = max([t for t in times if t is not None],
                    default=datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc))

        def stamp():
            nonlocal clock
            clock += datetime.timedelta(seconds=1)
            return format_time(clock)

        by_slug = {p.get("slug"): p for p in presets if isinstance(p, dict)}
        for slug in change.get("remove", []):
            if slug in by_slug:
                by_slug[slug]["status"] = "removed"
                by_slug[slug]["updatedAt"] = stamp()
        for slug in change.get("touch", []):
            if slug in by_slug:
                by_slug[slug]["updatedAt"] = stamp()
                by_slug[slug]["title"] = str(by_slug[slug].get("title", "")) + " (edited)"
        for added in change.get("add", []):
            added = dict(added)
            added["updatedAt"] = stamp()
            presets.append(added)


def live_order_key(preset):
    time_value = parse_time(str(preset.get("updatedAt", ""))) if isinstance(preset, dict) else None
    stamp = time_value.timestamp() if time_value is not None else 0.0
    return (-stamp, str(preset.get("slug", "")) if isinstance(preset, dict) else "")


def as_text(data):
    """Bytes as text for the JSON record; NUL becomes U+FFFD since some JSON readers stop at it."""
    return data.decode("utf-8", "replace").replace("\x00", "\ufffd")


def parse_multipart(body, content_type):
    boundary = None
    for piece in content_type.split(";"):
        piece = piece.strip()
        if piece.startswith("boundary="):
            boundary = piece[len("boundary="):].strip('"')
    if not boundary:
        return None
    parts = []
    delimiter = b"--" + boundary.encode()
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        if chunk.endswith(b"\r\n"):
            chunk = chunk[:-2]
        head, _, value = chunk.partition(b"\r\n\r\n")
        part = {"headers": {}}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, _, val = line.partition(":")
            part["headers"][key.strip().lower()] = val.strip()
        disposition = part["headers"].get("content-disposition", "")
        for item in disposition.split(";"):
            item = item.strip()
            if item.startswith("name="):
                part["name"] = item[5:].strip('"')
            elif item.startswith("filename="):
                part["filename"] = item[9:].strip('"')
        part["value"] = as_text(value)
        part["valueBase64"] = base64.b64encode(value).decode()
        parts.append(part)
    return {"boundary": boundary, "parts": parts}


def parse_time(text):
    """A service time stamp as an aware datetime, or None: a blank may stand for T, a missing
    zone means UTC, and the fraction may have any number of digits."""
    text = text.strip().replace(" ", "T")
    if text.endswith(("Z", "z")):
        text = text[:-1] + "+00:00"
    head, dot, rest = text.partition(".")
    if dot:
        digits = "".join(itertools.takewhile(str.isdigit, rest))
        text = head + "." + (digits + "000000")[:6] + rest[len(digits):]
    try:
        value = datetime.datetime.fromisoformat(text)
    except ValueError:
        return None
    return value if value.tzinfo else value.replace(tzinfo=datetime.timezone.utc)


def is_later(updated_at, since):
    """The listing's `since` filter: compared as times when both read as times, else as texts."""
    a, b = parse_time(updated_at), parse_time(since)
    if a is not None and b is not None:
        return a > b
    return updated_at > since


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "HalvoTestServer/1"

    def log_message(self, *args):
        pass

    # --- plumbing ---------------------------------------------------------------------------
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if body:
            self.wfile.write(body)
        self.close_connection = True

    def bearer(self):
        value = self.headers.get("Authorization", "")
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    def authorised(self):
        token = self.bearer()
        with STATE.lock:
            return token is not None and token in STATE.access_tokens

    def record(self, method, body):
        entry = {
            "method": method,
            "target": self.path,
            "path": urllib.parse.urlsplit(self.path).path,
            "query": urllib.parse.urlsplit(self.path).query,
            "client": self.client_address[0],
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": as_text(body),
            "bodyLength": len(body),
            "receivedMs": int(time.time() * 1000),
        }
        try:
            entry["json"] = json.loads(body) if body else None
        except ValueError:
            entry["json"] = None
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            entry["multipart"] = parse_multipart(body, content_type)
        with STATE.lock:
            STATE.requests.append(entry)

    # --- misbehaviour ------------------------------------------------------------------------
    def apply_rule(self, rule):
        """Returns True when the rule produced the whole reply."""
        if rule.get("delayMs"):
            time.sleep(rule["delayMs"] / 1000.0)

        if rule.get("hang"):
            STATE.release_hangs.wait(MAX_HANG_S)
            self.close_connection = True
            return True

        if rule.get("dribbleBytes"):
            # A reply that never stalls long enough for a stall limit, yet takes far longer than
            # any whole exchange may: one byte every intervalMs (until released or disconnected).
            size = int(rule["dribbleBytes"])
            interval = rule.get("intervalMs", 200) / 1000.0
            self.send_response(rule.get("status", 200))
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.send_header("Content-Disposition", 'attachment; filename="slow.plvpreset"')
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for _ in range(size):
                    self.wfile.write(b"a")
                    self.wfile.flush()
                    if STATE.release_hangs.wait(interval):
                        break
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return True

        if rule.get("cutHeaders"):
            # The connection ends while the reply's headers are still arriving.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disp")
            self.wfile.flush()
            self.close_connection = True
            return True

        if rule.get("closeEarly"):
            self.send_response(rule.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b'{"presets": [')
            self.wfile.flush()
            self.close_connection = True
            return True

        if rule.get("oversizeBytes"):
            size = int(rule["oversizeBytes"])
            self.send_response(rule.get("status", 200))
            self.send_header("Content-Type", "application/octet-stream")
            if rule.get("declareLength", True):
                self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"a" * 65536
            sent = 0
            try:
                while sent < size:
                    piece = chunk[: min(len(chunk), size - sent)]
                    self.wfile.write(piece)
                    sent += len(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return True

        if "status" in rule:
            if "json" in rule:
                body = json.dumps(rule["json"])
            elif "bodyBase64" in rule:
                body = base64.b64decode(rule["bodyBase64"])
            else:
                body = rule.get("body", "")
            self.reply(rule["status"], body, rule.get("contentType", "application/json"), rule.get("headers"))
            return True

        return False

    # --- dispatch ----------------------------------------------------------------------------
    def do_GET(self):
        self.dispatch("GET", b"")

    def do_POST(self):
        self.dispatch("POST", self.read_body())

    def do_PUT(self):
        self.dispatch("PUT", self.read_body())

    def do_DELETE(self):
        self.dispatch("DELETE", self.read_body())

    def dispatch(self, method, body):
        split = urllib.parse.urlsplit(self.path)
        if split.path.startswith("/__control/"):
            return self.control(method, split.path[len("/__control/"):], body)

        self.record(method, body)

        rule = STATE.take_rule(method, split.path)
        if rule is not None and self.apply_rule(rule):
            return

        routes = {
            ("POST", "/api/auth/refresh"): self.refresh,
            ("POST", "/api/auth/device"): self.device_start,
            ("POST", "/api/auth/device/poll"): self.device_poll,
            ("GET", "/api/me"): self.me,
            ("GET", "/api/community/presets"): self.presets,
            ("POST", "/api/upload"): self.upload,
        }
        handler = routes.get((method, split.path))
        if handler is not None:
            return handler(body, urllib.parse.parse_qs(split.query, keep_blank_values=True))
        if method == "GET" and split.path.startswith("/api/download/"):
            return self.download(urllib.parse.unquote(split.path[len("/api/download/"):]))
        self.reply(404, {"error": "not_found"})

    # --- service API -------------------------------------------------------------------------
    def json_body(self, body):
        try:
            value = json.loads(body or b"null")
            return value if isinstance(value, dict) else {}
        except ValueError:
            return {}

    def refresh(self, body, _query):
        token = self.json_body(body).get("refreshToken")
        with STATE.lock:
            valid = token in STATE.refresh_tokens
            if valid:
                STATE.refresh_tokens.discard(token)  # rotation: each token buys one refresh
        if not valid:
            return self.reply(401, {"error": "invalid_refresh_token"})
        self.reply(200, STATE.issue_tokens())

    def device_start(self, body, _query):
        if "clientName" not in self.json_body(body):
            return self.reply(400, {"error": "missing_client_name"})
        n = STATE.next_id()
        code = "device-%d" % n
        with STATE.lock:
            STATE.polls[code] = 0
        self.reply(200, {
            "deviceCode": code,
            "userCode": "USER-%04d" % n,
            "verificationUrl": "http://127.0.0.1:%d/device" % self.server.server_address[1],
            "expiresIn": 600,
            "intervalSeconds": STATE.config["intervalSeconds"],
        })

    def device_poll(self, body, _query):
        code = self.json_body(body).get("deviceCode")
        with STATE.lock:
            if code not in STATE.polls:
                index = None
            else:
                index = STATE.polls[code]
                STATE.polls[code] = index + 1
            sequence = STATE.config["pollSequence"]
        if index is None:
            return self.reply(400, {"error": "invalid_device_code"})
        word = sequence[min(index, len(sequence) - 1)]
        reply = {"status": word}
        if word == "approved":
            reply.update(STATE.issue_tokens())
        self.reply(200, reply)

    def me(self, _body, _query):
        if not self.authorised():
            return self.reply(401, {"error": "unauthorized"})
        self.reply(200, {"handle": STATE.config["handle"]})

    def generated_presets(self, generated, query, limit, offset):
        """A page of the generated catalogue: row i of round r was updated at the round's time
        less i milliseconds, so the rows later than a `since` are the first ones."""
        count, round_number = int(generated.get("count", 0)), int(generated.get("round", 0))
        newest_ms = GENERATED_EPOCH_MS + round_number * 3600000
        since = query.get("since", [""])[0]
        with STATE.lock:
            ignore_since = STATE.config.get("ignoreSince", False)
            ignore_limit = STATE.config.get("ignoreLimit", False)
            ignore_offset = STATE.config["ignoreOffset"]
        listed = count
        if since and not ignore_since:
            since_time = parse_time(since)
            if since_time is not None:
                since_ms = int(since_time.timestamp() * 1000)
                listed = max(0, min(count, newest_ms - since_ms))
        start = 0 if ignore_offset else offset
        stop = listed if ignore_limit else min(listed, start + limit)
        key = (count, round_number, listed, start, stop)
        with STATE.lock:
            cached = STATE.generated_page if STATE.generated_key == key else None
        if cached is None:
            words = ("Warm", "Cold", "Glass", "Tube", "Grit", "Velvet", "Razor", "Dust", "Amber", "Sub")
            rows = []
            for i in range(start, stop):
                stamp = datetime.datetime.fromtimestamp((newest_ms - i) / 1000.0, datetime.timezone.utc)
                rows.append('{"slug":"g%d","title":"%s %s %d r%d","author":"artist%d","description":"A %s shape r%d",'
                            '"tags":["%s","t%d"],"type":"%s","fileSize":%d,"downloadCount":%d,'
                            '"createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"%s","status":"active"}'
                            % (i, words[i % 10], words[(i // 10) % 10], i, round_number, i % 3000,
                               words[(i // 7) % 10].lower(), round_number, words[(i // 3) % 10].lower(), i % 16,
                               "curve" if i % 3 == 0 else "preset", 2000 + i % 5000, (i * 7919) % 100000,
                               format_time(stamp)))
            cached = ('{"presets":[' + ",".join(rows) + "]}").encode()
            with STATE.lock:
                STATE.generated_key, STATE.generated_page = key, cached
        with STATE.lock:
            STATE.listings += 1
        self.reply(200, cached)

    def presets(self, _body, query):
        def first(key, default=""):
            return query.get(key, [default])[0]

        try:
            limit = int(first("limit", "50"))
            offset = int(first("offset", "0"))
        except ValueError:
            return self.reply(400, {"error": "bad_paging"})
        if limit < 1 or offset < 0:
            return self.reply(400, {"error": "bad_paging"})

        with STATE.lock:
            generated = STATE.config.get("generated")
        if generated:
            return self.generated_presets(generated, query, limit, offset)

        with STATE.lock:
            items = copy.deepcopy(STATE.config["presets"])
            live = STATE.config.get("liveCatalog", False)
        if live and not first("since"):
            items = [p for p in items if isinstance(p, dict) and p.get("status", "active") == "active"]
        wanted_type = first("type")
        if wanted_type:
            items = [p for p in items if isinstance(p, dict) and p.get("type") == wanted_type]
        text = first("q").lower()
        if text:
            items = [p for p in items if isinstance(p, dict)
                     and text in (str(p.get("title", "")) + " " + str(p.get("description", ""))).lower()]
        for tag in query.get("tag", []):
            items = [p for p in items if isinstance(p, dict) and tag in (p.get("tags") or [])]
        since = first("since")
        if since and not STATE.config.get("ignoreSince", False):
            items = [p for p in items if isinstance(p, dict) and is_later(str(p.get("updatedAt", "")), since)]
        if live:
            items.sort(key=live_order_key)
        if first("sort", "newest") == "popular":
            items.sort(key=lambda p: -(p.get("downloadCount", 0) if isinstance(p, dict) else 0))
        if STATE.config["ignoreOffset"]:
            offset = 0
        page = items[offset:] if STATE.config.get("ignoreLimit", False) else items[offset:offset + limit]
        with STATE.lock:
            STATE.listings += 1
            if live:
                apply_catalog_changes()
        self.reply(200, {"presets": page})

    def download(self, slug):
        entry = STATE.config["downloads"].get(slug)
        if entry is None:
            return self.reply(404, {"error": "not_found"})
        if "contentBase64" in entry:
            content = base64.b64decode(entry["contentBase64"])
        else:
            content = entry.get("content", "").encode()
        headers = {}
        disposition = entry.get("disposition", 'attachment; filename="%s.plvpreset"' % slug)
        if disposition is not None:
            headers[entry.get("dispositionHeaderName", "Content-Disposition")] = disposition
        self.reply(200, content, "application/octet-stream", headers)

    def upload(self, body, _query):
        if not self.authorised():
            return self.reply(401, {"error": "unauthorized"})
        form = parse_multipart(body, self.headers.get("Content-Type", ""))
        if form is None:
            return self.reply(400, {"error": "not_multipart"})
        if not any(part.get("name") == "file" for part in form["parts"]):
            return self.reply(400, {"error": "missing_file"})
        self.reply(200, {"slug": STATE.config["uploadSlug"]})

    # --- control -----------------------------------------------------------------------------
    def control(self, method, action, body):
        payload = None
        if body:
            try:
                payload = json.loads(body)
            except ValueError:
                return self.reply(400, {"error": "bad_json"})
        if action == "reset":
            STATE.reset(payload or {})
            return self.reply(200, {"ok": True})
        if action == "configure":
            STATE.configure(payload or {})
            return self.reply(200, {"ok": True})
        if action == "faults":
            with STATE.lock:
                STATE.rules.extend(payload if isinstance(payload, list) else [payload])
            return self.reply(200, {"ok": True})
        if action == "release":
            STATE.release_hangs.set()
            return self.reply(200, {"ok": True})
        if action == "requests":
            with STATE.lock:
                return self.reply(200, list(STATE.requests))
        if action == "catalog":
            with STATE.lock:
                return self.reply(200, {"active": sorted(
                    p.get("slug") for p in STATE.config["presets"]
                    if isinstance(p, dict) and p.get("status", "active") == "active")})
        if action == "state":
            with STATE.lock:
                return self.reply(200, {"refreshTokens": sorted(STATE.refresh_tokens),
                                        "accessTokens": sorted(STATE.access_tokens)})
        if action == "shutdown":
            self.reply(200, {"ok": True})
            STATE.release_hangs.set()
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self.reply(404, {"error": "unknown_control"})


def watch_parent(server, parent):
    started = time.monotonic()
    while True:
        time.sleep(0.5)
        if os.getppid() != parent or time.monotonic() - started > MAX_LIFETIME_S:
            STATE.release_hangs.set()
            os._exit(0)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=watch_parent, args=(server, os.getppid()), daemon=True).start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        STATE.release_hangs.set()
        server.server_close()


if __name__ == "__main__":
    main()
