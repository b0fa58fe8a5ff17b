#!/usr/bin/env bash
# Formats the C++ sources of the tree with the clang-format version that scripts/dev-tools.txt
# pins (the style is .clang-format's). Every *.cpp, *.hpp, *.h and *.cc file that git tracks or
# would track (nothing it ignores) is formatted, or only the files named.
#   bash scripts/format.sh [FILE...]           formats in place
#   bash scripts/format.sh --check [FILE...]   changes nothing; lists the files whose format
#                                              differs and fails when there is any
# scripts/test.sh runs the check.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/dev_tools.sh
. "$ROOT/scripts/dev_tools.sh"

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi

dev_tools_use clang-format
cd "$ROOT"

files=()
if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r f; do
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.cc' | sort -u)
else
    while IFS= read -r f; do
        files+=("$f")
    done < <(find src protector tests bench examples -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \
        -o -name '*.cc' \) 2>/dev/null | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "format.sh: no C++ files found" >&2
    exit 1
fi

if [ $check -eq 0 ]; then
    clang-format -i "${files[@]}"
    echo "Formatted ${#files[@]} files with $(clang-format --version)"
    exit 0
fi

drifted=()
for f in "${files[@]}"; do
    clang-format "$f" | cmp -s - "$f" || drifted+=("$f")
done
if [ ${#drifted[@]} -gt 0 ]; then
    echo "These files differ from their clang-format form ($(clang-format --version)):"
    printf '  %s\n' "${drifted[@]}"
    echo "Run: bash scripts/format.sh"
    exit 1
fi
echo "Format: ${#files[@]} files as clang-format writes them"
