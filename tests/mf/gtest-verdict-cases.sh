#!/usr/bin/env bash
# The cases of tests/support/gtest-verdict: a stand-in program prints a
# GoogleTest summary (and maybe a Wine report), then ends with a code or dies
# of a signal; the wrapper must keep every failure and pass only a signal
# death after a clean verdict.
set -uo pipefail
verdict=$(cd "$(dirname "$0")/../support" && pwd)/gtest-verdict
program=$(mktemp /tmp/gtest-verdict-case.XXXXXX)
trap 'rm -f "$program"' EXIT
cat >"$program" <<'PROGRAM'
#!/usr/bin/env bash
printf '%b' "$SUMMARY"
printf '%b' "$REPORT" >&2
[ -n "$SIGNAL" ] && kill -s "$SIGNAL" $$
exit "$CODE"
PROGRAM
chmod +x "$program"

passed='[==========] 2 tests from 1 test suite ran. (5 ms total)\n[  PASSED  ] 2 tests.\n'
failed='[  PASSED  ] 1 test.\n[  FAILED  ] 1 test, listed below:\n'
crash='wine: Unhandled page fault on read access to 0000000000000000 at address 00006FFFF\n'
failures=0
# expected exit | summary | Wine's report | signal | exit code | what
while IFS='|' read -r expected summary report signal code what; do
  output=$(SUMMARY=$summary REPORT=$report SIGNAL=$signal CODE=$code "$verdict" "$program" 2>&1)
  got=$?
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what: exit $got, expected $expected"
    printf '%s\n' "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $what (exit $got)"
  fi
done <<CASES
0|$passed|||0|passed and ended normally
1|$failed|||1|a failed test keeps its exit code
0|$passed||KILL|0|passed, then killed while ending
0|$passed||SEGV|0|passed, then a segmentation fault while ending
137|[ RUN      ] A.B\n||KILL|0|killed before any verdict
139|$failed||SEGV|0|a failed test, then a segmentation fault
139|$passed|$crash|SEGV|0|passed, but Wine reported an exception
143|$passed||TERM|0|another signal is never taken as the end
3|$passed|||3|passed but exited with an error code
CASES
[ "$failures" -eq 0 ]
