#!/usr/bin/env python3
"""Reads the real-time sanitizer's reports from a log of the host test and fails on any that the
suppressions file does not name. A report is the intercepted function and its stack; the stack
is compared without the frames of the C and C++ runtime libraries (operator new, std::mutex's
inlined calls) and ends at the host's own nonblocking call. A suppression line names the
intercepted function and the innermost frames, each a shell-style pattern, separated by " <- "."""
import fnmatch
import re
import sys

RUNTIME_MODULES = ("libstdc++.so", "libc.so", "libm.so", "libgcc_s.so", "ld-linux")
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (?P<func>.+?)(?: \((?P<module>[^()]*\+0x[0-9a-f]+)\)(?: \(BuildId: [0-9a-f]+\))?| (?P<file>/\S+:\d+(?::\d+)?))?$")


def read_reports(path):
    reports, current = [], None
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            if "ERROR: RealtimeSanitizer" in line:
                current = {"kind": line.split("RealtimeSanitizer:", 1)[1].strip(), "function": "?", "frames": []}
                reports.append(current)
            elif current is not None and current["function"] == "?" and "`" in line and not FRAME.match(line):
                match = re.search(r"`([^`]+)`", line)
                current["function"] = match.group(1) if match else "?"
            elif current is not None and line.startswith("SUMMARY:"):
                current = None
            elif current is not None:
                match = FRAME.match(line)
                if match:
                    current["frames"].append((match.group("func"), match.group("module") or match.group("file") or ""))
    for report in reports:
        frames = report["frames"][1:]  # frame 0 is the sanitizer's interceptor
        kept = []
        for func, where in frames:
            if "processInRealtime" in func:
                break
            if any(name in where for name in RUNTIME_MODULES):
                continue
            kept.append(func)
        report["stack"] = kept
    return reports


def read_suppressions(path):
    rules = []
    with open(path) as file:
        for line in file:
            line = line.strip()
            if line and not line.startswith("#"):
                parts = [part.strip() for part in line.split(" <- ")]
                rules.append((parts[0], parts[1:]))
    return rules


def suppressed(report, rules):
    for function, patterns in rules:
        if not fnmatch.fnmatchcase(report["function"], function) or len(report["stack"]) < len(patterns):
            continue
        if all(fnmatch.fnmatchcase(frame, pattern) for frame, pattern in zip(report["stack"], patterns)):
            return True
    return False


def main():
    log, suppressions = sys.argv[1], sys.argv[2]
    reports = read_reports(log)
    rules = read_suppressions(suppressions)
    unexpected = [report for report in reports if not suppressed(report, rules)]
    print(f"real-time sanitizer: {len(reports)} distinct report(s), {len(reports) - len(unexpected)} suppressed, "
          f"{len(unexpected)} unexpected")
    for report in unexpected:
        print(f"\n{report['kind']}: {report['function']}")
        for frame in report["stack"][:12]:
            print(f"    {frame}")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
