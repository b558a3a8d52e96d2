#!/usr/bin/env bash
# Applies .clang-format to the C++ files a change touches (against HEAD, or
# the revision given), or to every C++ file of the project with --all.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--all" ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  base=${1:-HEAD}
  mapfile -t files < <({ git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h';
                         git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
fi
[ ${#files[@]} -eq 0 ] || clang-format -i "${files[@]}"
