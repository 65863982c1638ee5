#!/usr/bin/env bash
# The page's texts as the template takes them (po/page-strings, then xgettext): every
# corvaleText("literal") of the scripts, past the code that loses xgettext's own JavaScript
# reader (a shift, then a template literal: every text after them is lost), regular
# expressions with quotes, and none from comments, calls without a literal, or the page
# outside its inline scripts.
# Usage: tests/page_strings_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src/web"

cat >"$scratch/src/web/page.js" <<'JS'
// corvaleText("from a comment") is no text; /* nor corvaleText("this") */
const quoted = /"[^"]*'/g, slash = a / b / c;
const detail = `${file.name}: ${e} ${{ a: "}" }.a} \` corvaleText("in a template")`;
const rot = (x, k) => (x >>> k) | (x << (32 - k));
if (lost) throw { kind: "network", detail: `${file.name}: ${e}` };
show(corvaleText("after a shift"));
show(corvaleText('single quoted'), corvaleText("two \"quotes\" and\ta tab"));
show(corvaleText( "spaced" ), window.corvaleText("through window"), corvaleText(name));
if (x) return /corvaleText("in a regex")/.test(s) || corvaleText("after a regex");
window.corvaleText ??= (s) => s;
show(corvaleText("\u2026 escaped"), corvaleText("Loading…"));
JS
cat >"$scratch/src/web/page.html" <<'HTML'
<p>corvaleText("in the page's text, don't")</p>
<script src="page.js">corvaleText("inside a src script")</script>
<script>
  show(corvaleText("inline"));
</script>
<p>it's</p><script type="module">show(corvaleText("second script"))</script>
HTML

(cd "$scratch/src" && /usr/bin/python3 "$root/po/page-strings" "$scratch/out" web/page.js web/page.html)
(cd "$scratch/out" && xgettext --from-code=UTF-8 --language=C -k --keyword=corvaleText \
    --no-location --no-wrap -o "$scratch/page.pot" web/page.js web/page.html)
grep "^msgid" "$scratch/page.pot" | grep -vx 'msgid ""' | LC_ALL=C sort >"$scratch/got"
LC_ALL=C sort >"$scratch/expected" <<'POT'
msgid "after a shift"
msgid "single quoted"
msgid "two \"quotes\" and\ta tab"
msgid "spaced"
msgid "through window"
msgid "after a regex"
msgid "… escaped"
msgid "Loading…"
msgid "inline"
msgid "second script"
POT
if ! diff -u "$scratch/expected" "$scratch/got"; then
    echo "FAIL: the page's texts found are not the expected ones (above: - expected, + found)"
    exit 1
fi
# Each text keeps its line, for the messages xgettext gives.
grep -q '^corvaleText("after a shift");$' <(sed -n 6p "$scratch/out/web/page.js") ||
    { echo "FAIL: a text moved from its line"; exit 1; }
echo "the page's texts are found, and only they"
