#!/usr/bin/env bash
# The catalogues keep up with the sources: po/update-pot made anew gives po/corvale.pot (but
# for its date), every message in it has a translation in each po/LANGUAGE.po of po/LINGUAS,
# none of them fuzzy, and web/i18n.js holds their translations of the page's texts: a text
# added to the game or the page without them would reach a Korean player in English.
# Usage: tests/po_catalogues_test.sh
set -euo pipefail

po=$(cd "$(dirname "$0")/../po" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

bash "$po/update-pot" "$scratch/corvale.pot"
undated() { grep -v '^"POT-Creation-Date: ' "$1"; }
if ! diff <(undated "$po/corvale.pot") <(undated "$scratch/corvale.pot") >"$scratch/diff"; then
    echo "FAIL: po/corvale.pot is not what the sources give (refresh it: the build's target corvale_pot):"
    head -20 "$scratch/diff"
    failures=$((failures + 1))
fi

while read -r lang; do
    case $lang in '' | '#'*) continue ;; esac
    if ! msgcmp "$po/$lang.po" "$scratch/corvale.pot" 2>"$scratch/cmp"; then
        echo "FAIL: po/$lang.po lacks a translation the sources ask for:"
        head -20 "$scratch/cmp"
        failures=$((failures + 1))
    fi
    if ! msgfmt --check --statistics -o /dev/null "$po/$lang.po" 2>"$scratch/stats" ||
        grep -q -E 'fuzzy|untranslated' "$scratch/stats"; then
        echo "FAIL: po/$lang.po: $(cat "$scratch/stats")"
        failures=$((failures + 1))
    fi
done <"$po/LINGUAS"

# The page's translations in web/i18n.js are those of po/.
mapfile -t pos < <(sed -n 's/^\([^#].*\)$/\1.po/p' "$po/LINGUAS")
if ! /usr/bin/python3 "$po/page-catalogue" --check "$po/../web/i18n.js" "${pos[@]/#/$po/}"; then
    echo "FAIL: web/i18n.js does not hold po/'s translations of the page (refresh it: the build's target corvale_page_texts)"
    failures=$((failures + 1))
fi

((failures == 0)) || exit 1
echo "po/corvale.pot is the sources', every catalogue translates all of it, web/i18n.js holds the page's"
