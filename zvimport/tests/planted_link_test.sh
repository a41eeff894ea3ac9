#!/usr/bin/env bash
# A company saved by zvimport's simulated product, with a link planted in
# the company's folder at the name a save would once have used for its
# temporary: the link's target must stay as it was, and the company must
# become a file of its own.
#   planted_link_test.sh WINE_RUN ZVIMPORT_EXE DOCUMENT SCRATCH_DIR
set -euo pipefail
wine_run=$1
zvimport=$2
document=$3
scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch/company"
target="$scratch/outside.txt"
printf 'a file outside the company folder\n' >"$target"
cp "$target" "$scratch/outside.expected"
ln -s "$target" "$scratch/company/C.zvw.saving"

fail() {
  echo "planted_link_test: $*" >&2
  exit 1
}

for run in 1 2; do
  # The first run makes the company, the second loads and replaces it.
  if ! "$wine_run" "$zvimport" import --simulate --company "Z:$scratch/company/C.zvw" \
    "Z:$document" >"$scratch/run$run.txt" 2>&1; then
    cat "$scratch/run$run.txt" >&2
    fail "run $run failed"
  fi
  cmp -s "$target" "$scratch/outside.expected" || fail "run $run wrote through the link"
  [ -L "$scratch/company/C.zvw.saving" ] || fail "run $run moved the link"
  [ "$(readlink "$scratch/company/C.zvw.saving")" = "$target" ] || fail "run $run changed the link"
  [ -f "$scratch/company/C.zvw" ] && [ ! -L "$scratch/company/C.zvw" ] ||
    fail "run $run did not leave the company as a file of its own"
  [ "$(head -n 1 "$scratch/company/C.zvw")" = "Zentavo simulator company 1" ] ||
    fail "run $run saved no company"
  records=$(grep -c '^R' "$scratch/company/C.zvw" || true)
  [ "$records" -eq $((25 * run)) ] || fail "run $run left $records records, not $((25 * run))"
  leftover=$(cd "$scratch/company" && ls -A | sort | tr '\n' ' ')
  [ "$leftover" = "C.zvw C.zvw.saving " ] || fail "run $run left '$leftover' in the folder"
done
rm -rf "$scratch"
echo "planted_link_test: the link's target is unchanged"
