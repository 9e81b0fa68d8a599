#!/bin/sh
# The links of the README and the guides, and the link check itself:
#
#   docs     every link of README.md and doc/*.md leads to a file or a
#            heading that exists
#   catches  on small made-up pages, the check passes good links and fails
#            on each kind of broken one
#
#   link_check_test.sh docs|catches SOURCE_DIR
set -eu
mode=$1 src=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v python3 >/dev/null; then
  echo "skipped: no python3 to run tools/link-check with"
  exit 77
fi

case $mode in
docs)
  "$src/tools/link-check"
  ;;
catches)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir "$tmp/doc"
  cat >"$tmp/doc/guide.md" <<'EOF'
# A guide

## Once: the door list

## The `quorvel.lst` file

## Files

## Files
EOF
  : >"$tmp/tool"
  # A link on a page, and whether the check passes it.
  while IFS='|' read -r expected link; do
    printf '# Front\n\nSee %s.\n' "$link" >"$tmp/README.md"
    if "$src/tools/link-check" "$tmp/README.md" >"$tmp/out" 2>&1; then
      got=pass
    else
      got=fail
    fi
    [ "$got" = "$expected" ] || {
      cat "$tmp/out"
      fail "$link: the check should $expected, and it does not"
    }
  done <<'EOF'
pass|[the guide](doc/guide.md)
pass|[a heading](doc/guide.md#once-the-door-list)
pass|[code in a heading](doc/guide.md#the-quorvellst-file)
pass|[a second heading of a name](doc/guide.md#files-1)
pass|[a file](tool)
pass|[a folder](doc/)
pass|[a heading here](#front)
pass|[the web](https://example.com/missing.md)
pass|`[in code](missing.md)`
fail|[a missing file](doc/missing.md)
fail|[a missing heading](doc/guide.md#the-schedule)
fail|[a heading one too many](doc/guide.md#files-2)
fail|[a missing heading here](#back)
fail|[a heading in a file without headings](tool#top)
fail|![a missing picture](doc/report.png)
EOF
  # A missing file named in a reference, and a link in a code block.
  printf '# Front\n\nSee [it][1].\n\n[1]: doc/missing.md\n' >"$tmp/README.md"
  ! "$src/tools/link-check" "$tmp/README.md" >/dev/null ||
    fail "a reference to a missing file passes"
  printf '# Front\n\n    [code](missing.md)\n\n```\n[code](missing.md)\n```\n' \
    >"$tmp/README.md"
  "$src/tools/link-check" "$tmp/README.md" >/dev/null ||
    fail "a link in a code block is checked"
  echo "link check: good links pass, each kind of broken one fails"
  ;;
*) fail "unknown mode $mode" ;;
esac
