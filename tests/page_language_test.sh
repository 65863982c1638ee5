#!/usr/bin/env bash
# The page's i18n.js as the build writes it (po/page-catalogue with this build's catalogues),
# run by tests/page_language_test.js in Node.
# Usage: tests/page_language_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
catalogues=()
for mo in "$build"/locale/*/LC_MESSAGES/corvale.mo; do
    lang=${mo#"$build/locale/"}
    catalogues+=("${lang%%/*}=$mo")
done
/usr/bin/python3 "$root/po/page-catalogue" "$scratch/i18n.js" "$root/web/i18n.js" "${catalogues[@]}"
node "$root/tests/page_language_test.js" "$scratch/i18n.js"
