#!/usr/bin/env python3
"""Makes the folder to publish: the page alone, from the browser build's folder.

usage: publish.py TREE OUT --web WEB_SOURCES --icons ICONS

TREE is the browser build's own folder (corvale.js, corvale.wasm, corvale.data and the page
configured as index.html); WEB_SOURCES is the repository's web/ (the page's scripts and the
service worker); ICONS is the native build's icons/ (SIZE/apps/corvale.png). OUT gets only
what the page loads:

  index.html, sw.js, manifest.webmanifest      by their names (the addresses people keep)
  corvale.DIGEST.js, .wasm, .data, the icons    named by their content's digest
  touch.DIGEST.js, i18n.DIGEST.js, duel.DIGEST.js  the page's scripts, those that exist

so a new build replaces every file whose content changed, and a browser that kept a file by its
name never mixes two builds. index.html lists the game's three files with their SHA-256 and
size (it checks them before the game starts) and loads the scripts with their integrity; sw.js
lists every file for the browser to keep (offline on the next visit).

OUT is made anew each time, beside itself, and then put in its place: a folder that holds
anything else than an earlier page (or is no earlier browser build's folder) is left alone.
"""
import argparse
import hashlib
import base64
import json
import os
import re
import shutil
import sys
import tempfile

GENERATOR = '<meta name="generator" content="corvale-page">'
# The page's own scripts, loaded by index.html's <script src="NAME.js"> tags in this order;
# a tag whose script does not exist is taken out.
SCRIPTS = ["i18n.js", "duel.js", "touch.js"]
# The sizes of the desktop icons the page names: the tab's, the home screen's.
ICON_SIZES = [32, 128, 256]


def digest_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:16]}{ext}"


def packed_png(data):
    """The same PNG with its pixels deflated at zlib's best (the desktop icons are stored
    nearly uncompressed: 262 KB at 256 pixels, 5 KB so). Pixels and every other chunk stay."""
    import struct
    import zlib
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("an icon is no PNG")
    chunks, at = [], 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        if at + 12 + length > len(data):
            fail("an icon's PNG is cut short")
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    pixels = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    out = [data[:8]]
    for kind, body in chunks:
        if kind == b"IDAT":
            if out[-1] is None:
                continue
            body = zlib.compress(pixels, 9)
        out.append(struct.pack(">I", len(body)) + kind + body +
                   struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        if kind == b"IDAT":
            out.append(None)  # one IDAT holds them all
    return b"".join(part for part in out if part is not None)


def fail(text):
    sys.exit(f"publish: {text}")


def may_replace(out):
    """An earlier page, an empty folder, or the browser build's own folder of before."""
    if not os.path.exists(out):
        return True
    if not os.path.isdir(out):
        return False
    names = os.listdir(out)
    if not names:
        return True
    index = os.path.join(out, "index.html")
    if os.path.isfile(index):
        with open(index, encoding="utf-8", errors="replace") as f:
            if GENERATOR in f.read():
                return True
    cache = os.path.join(out, "CMakeCache.txt")
    if os.path.isfile(cache):
        with open(cache, encoding="utf-8", errors="replace") as f:
            return "CORVALE_WEB_PREFIX:" in f.read()
    return False


def main():
    parser = argparse.ArgumentParser(description="Makes the folder to publish.")
    parser.add_argument("tree")
    parser.add_argument("out")
    parser.add_argument("--web", required=True)
    parser.add_argument("--icons", required=True)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    tree = os.path.abspath(args.tree)
    if out == tree or tree.startswith(out + os.sep):
        fail(f"{out} is the build's own folder")
    if not may_replace(out):
        fail(f"{out} holds other files than a page: give another folder")

    files = {}  # name in OUT -> bytes

    def add(name, data):
        files[name] = data
        return name

    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError as e:
            fail(f"cannot read {path}: {e.strerror}")

    game = {}
    for kind in ["js", "wasm", "data"]:
        data = read(os.path.join(tree, f"corvale.{kind}"))
        name = add(digest_name(f"corvale.{kind}", data), data)
        game[kind] = {"name": name, "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}

    icons = {}
    for size in ICON_SIZES:
        data = packed_png(read(os.path.join(args.icons, f"{size}x{size}", "apps", "corvale.png")))
        icons[size] = add(digest_name(f"corvale-{size}.png", data), data)

    page = read(os.path.join(tree, "index.html")).decode("utf-8")
    if GENERATOR not in page:
        fail("the configured index.html lacks the page's generator line")
    for script in SCRIPTS:
        tag = re.compile(r'<script src="' + re.escape(script) + r'"></script>\n?')
        if not tag.search(page):
            fail(f"index.html has no tag for {script}")
        path = os.path.join(args.web, script)
        if not os.path.isfile(path):
            page = tag.sub("", page)
            continue
        data = read(path)
        name = add(digest_name(script, data), data)
        integrity = "sha256-" + base64.b64encode(hashlib.sha256(data).digest()).decode()
        page = tag.sub(lambda _: f'<script src="{name}" integrity="{integrity}"></script>\n', page)
    marker = "/*CORVALE_GAME_FILES*/null"
    if marker not in page:
        fail("index.html has no place for the game's files")
    page = page.replace(marker, json.dumps(game, sort_keys=True))
    page = page.replace('href="corvale-icon.png"', f'href="{icons[32]}"')
    page = page.replace('href="corvale-touch-icon.png"', f'href="{icons[256]}"')
    add("index.html", page.encode("utf-8"))

    manifest = {
        "name": "Corvale",
        "short_name": "Corvale",
        "description": "A turn-based artillery duel",
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "any",
        "background_color": "#000000",
        "theme_color": "#000000",
        "icons": [{"src": icons[s], "sizes": f"{s}x{s}", "type": "image/png", "purpose": "any"}
                  for s in ICON_SIZES],
    }
    add("manifest.webmanifest", (json.dumps(manifest, indent=2) + "\n").encode("utf-8"))

    # The service worker: every file by its digest, the three by their names; its build is the
    # digest of them all, so that each new build is a new worker with a store of its own.
    kept = sorted(n for n in files if n not in ("index.html", "manifest.webmanifest"))
    digests = {n: hashlib.sha256(files[n]).hexdigest() for n in kept}
    build = hashlib.sha256(json.dumps([digests, hashlib.sha256(files["index.html"]).hexdigest()],
                                      sort_keys=True).encode()).hexdigest()[:16]
    worker = read(os.path.join(args.web, "sw.js")).decode("utf-8")
    for marker, value in [("/*CORVALE_BUILD*/null", json.dumps(build)),
                          ("/*CORVALE_KEPT*/null", json.dumps(digests, sort_keys=True, indent=1))]:
        if marker not in worker:
            fail(f"sw.js has no {marker}")
        worker = worker.replace(marker, value)
    add("sw.js", worker.encode("utf-8"))

    # Made beside OUT, then put in its place.
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    fresh = tempfile.mkdtemp(prefix=".publish-", dir=parent)
    try:
        for name, data in files.items():
            with open(os.path.join(fresh, name), "wb") as f:
                f.write(data)
            os.chmod(os.path.join(fresh, name), 0o644)
        os.chmod(fresh, 0o755)
        old = None
        if os.path.exists(out):
            old = tempfile.mkdtemp(prefix=".old-", dir=parent)
            os.rename(out, os.path.join(old, "page"))
        os.rename(fresh, out)
        fresh = None
        if old:
            shutil.rmtree(old)
    finally:
        if fresh:
            shutil.rmtree(fresh, ignore_errors=True)
    total = sum(len(d) for d in files.values())
    print(f"publish: {len(files)} files, {total} bytes, in {out}")


if __name__ == "__main__":
    main()
