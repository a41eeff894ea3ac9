#!/usr/bin/env bash
# Runs every case of a GoogleTest program alone, in a Wine prefix of its own
# whose server is restarted before each case: Wine 8 keeps the class
# registration of a killed local server until its server restarts.
#   run_each_case_alone.sh WINE_PREFIX_SCRIPT PREFIX PROGRAM
set -euo pipefail
prefix_script=$1
prefix=$2
program=$3

"$prefix_script" init "$prefix"
trap '"$prefix_script" stop "$prefix"' EXIT

cases=$("$prefix_script" exec "$prefix" "$program" --gtest_list_tests | tr -d '\r' |
  awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }')
failed=0
for name in $cases; do
  "$prefix_script" stop "$prefix"
  "$prefix_script" init "$prefix"
  if ! "$prefix_script" exec "$prefix" "$program" --gtest_filter="$name"; then
    failed=$((failed + 1))
  fi
done
if [ "$failed" -gt 0 ]; then
  echo "$failed of the cases failed"
  exit 1
fi
