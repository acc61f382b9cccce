#!/bin/sh
# The manual page `cmake --install` puts in share/man/man1: man renders it
# without a warning, and it holds every command's --help text (description
# and each option's line), the same words, so the two never disagree.
set -eu
build="$1"
scratch=$(mktemp -d "$build/Testing/manual-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
page="$scratch/prefix/share/man/man1/apetool.1"
test -f "$page"
# Wide enough that no line breaks (and no word is hyphenated).
LC_ALL=C MANWIDTH=10000 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/warnings.txt"
if [ -s "$scratch/warnings.txt" ]; then
  cat "$scratch/warnings.txt" >&2
  exit 1
fi
tool="$build/bin/apetool"
"$tool" --help >"$scratch/help.txt"
python3 - "$tool" "$scratch/page.txt" "$scratch/help.txt" <<'PY'
import re, subprocess, sys
tool, page_path, help_path = sys.argv[1:4]
def flat(text):
    return " ".join(text.split())
page = flat(open(page_path).read())
commands = re.findall(r"^  (\S+) ", open(help_path).read().split("commands:\n", 1)[1], re.M)
assert len(commands) >= 9, commands
missing = []
for command in commands:
    help_text = subprocess.run([tool, command, "--help"], capture_output=True, text=True, check=True).stdout
    description = help_text.split("\n\n", 1)[1].split("\noptions:\n", 1)[0]
    options = help_text.split("\noptions:\n", 1)[1].split("\nexample:\n", 1)[0]
    examples = help_text.split("\nexample:\n", 1)[1]
    pieces = [description] + [line.split(None, 1)[1] for line in options.splitlines() if len(line.split(None, 1)) == 2]
    pieces += [line.strip() for line in examples.splitlines() if line.strip()]
    if "apetool " + command not in page:
        missing.append(command + ": no section")
    for piece in pieces:
        if flat(piece) not in page:
            missing.append(command + ": " + flat(piece)[:100])
if missing:
    print("not in the manual page:\n" + "\n".join(missing), file=sys.stderr)
    sys.exit(1)
PY
echo "the manual page holds every command's help"
