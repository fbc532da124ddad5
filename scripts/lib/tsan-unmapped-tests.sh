#!/usr/bin/env bash
# Prints, one a line, the failed tests of the last ctest run in the given build folder whose output
# shows a process that could not map the thread sanitizer's memory as it started (the sanitizer's
# own allocation failure, errno 12 (ENOMEM), or its complaint about the address-space layout) and
# no sanitizer report: such a test never ran its checks, and is worth one more start. A test that
# shows a report is never listed.
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[[ -f "$log" ]] || exit 0

awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; unmapped = 0; reported = 0; next }
    /ThreadSanitizer failed to allocate .*(errno: 12|error code: 12)/ { unmapped = 1 }
    /ThreadSanitizer: unexpected memory mapping/ { unmapped = 1 }
    /WARNING: ThreadSanitizer:|ERROR: ThreadSanitizer: [a-z]|SUMMARY: ThreadSanitizer/ { reported = 1 }
    /^Test Failed\./ { if (name != "" && unmapped && ! reported) print name; name = "" }
    /^Test Passed\./ { name = "" }
' "$log"
