// The page in a real browser: Debian's chromium, headless, driven with keys as a player would.
//
// usage: node e2e.js URL SHOTS_DIR DATA_DIR REFERENCE_DIR [MEASURE_SECONDS]
//
// URL serves the browser build; DATA_DIR is the native build's data (the logo the page must
// show); REFERENCE_DIR holds the native program's frames, from corvale-sim: intro1.bmp (the
// stage intro's first frame with the quick camera) and battle.bmp (the player's first turn).
// Screenshots of each moment go into SHOTS_DIR. Prints what it measured; any fault fails with
// one line saying what was seen. With MEASURE_SECONDS, the player's idle turn is also held that
// long and the browser's CPU over it measured (docs/PERFORMANCE.md).
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [url, shots, dataDir, refDir, measureArg] = process.argv.slice(2);
const measureSeconds = Number(measureArg || 0);
if (!refDir) {
  console.error("usage: node e2e.js URL SHOTS_DIR DATA_DIR REFERENCE_DIR");
  process.exit(2);
}
fs.mkdirSync(shots, { recursive: true });
const W = 640;
const H = 480;
const TRACE = "/tmp/corvale.trace";
const started = Date.now();

function note(text) {
  console.log(`web e2e: ${text}`);
}
class Fault extends Error {}
function check(ok, text) {
  if (!ok) throw new Fault(text);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- Pictures: RGB565, top row first, as the game's back buffer holds them -------------------

// A 24-bit BMP (what corvale-sim dumps and assetgen writes) as RGB565 values.
function readBmp565(file) {
  const b = fs.readFileSync(file);
  check(b.toString("latin1", 0, 2) === "BM", `${file} is no BMP`);
  const offset = b.readUInt32LE(10);
  const w = b.readInt32LE(18);
  const hRaw = b.readInt32LE(22);
  const h = Math.abs(hRaw);
  check(b.readUInt16LE(28) === 24 && w === W && h === H, `${file} is no 640 x 480 24-bit BMP`);
  const stride = (3 * w + 3) & ~3;
  const out = new Uint16Array(w * h);
  for (let y = 0; y < h; y++) {
    const row = offset + (hRaw > 0 ? h - 1 - y : y) * stride;
    for (let x = 0; x < w; x++) {
      const bl = b[row + 3 * x], g = b[row + 3 * x + 1], r = b[row + 3 * x + 2];
      out[y * w + x] = ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3);
    }
  }
  return out;
}

function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// A PNG of RGB565 pixels, each channel to the nearest of 256 levels (as F12 saves them).
function writePng565(file, px) {
  const raw = Buffer.alloc((W * 3 + 1) * H);
  for (let y = 0; y < H; y++) {
    raw[y * (W * 3 + 1)] = 0;
    for (let x = 0; x < W; x++) {
      const n = px[y * W + x];
      const o = y * (W * 3 + 1) + 1 + 3 * x;
      raw[o] = Math.floor((((n >> 11) & 31) * 255 + 15) / 31);
      raw[o + 1] = Math.floor((((n >> 5) & 63) * 255 + 31) / 63);
      raw[o + 2] = Math.floor(((n & 31) * 255 + 15) / 31);
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

// A screenshot's pixels: the browser's PNG (8 bits, RGB or RGBA, not interlaced), unfiltered.
function readPng(bytes) {
  const b = Buffer.from(bytes);
  check(b.readUInt32BE(0) === 0x89504e47, "the screenshot is not a PNG");
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at + 8 <= b.length) {
    const len = b.readUInt32BE(at);
    const type = b.toString("latin1", at + 4, at + 8);
    const body = b.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      check(body[8] === 8 && (body[9] === 2 || body[9] === 6) && body[12] === 0,
        `a screenshot of depth ${body[8]}, colour type ${body[9]}, interlace ${body[12]}`);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      idat.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = px.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? px.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0;
      const u = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = u;
      else if (filter === 3) p = (a + u) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(u - c), pb = Math.abs(a - c), pc = Math.abs(a + u - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? u : c;
      } else check(filter === 0, `a PNG row filter ${filter}`);
      row[i] = (src[i] + p) & 255;
    }
  }
  return { width, height, at: (x, y, ch) => px[y * stride + x * channels + ch] };
}

// Hard edges of a frame: 2 pixels of one colour, then 2 of another far from it (in 8 bits,
// at least 64 apart in a channel), the same in the rows above and below, and the same in
// every frame given (nothing moved there meanwhile). Each is [x, y, channel]: the edge lies
// between x and x + 1.
function hardEdges(frames) {
  const [px] = frames;
  const rgb = (v) => [(v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3];
  const edges = [];
  for (let y = 1; y < H - 1; y++) {
    for (let x = 1; x < W - 2; x++) {
      const a = px[y * W + x], b = px[y * W + x + 1];
      if (a === b) continue;
      const ca = rgb(a), cb = rgb(b);
      const diffs = ca.map((v, i) => Math.abs(v - cb[i]));
      const channel = diffs.indexOf(Math.max(...diffs));
      if (diffs[channel] < 64) continue;
      let flat = true;
      for (const f of frames) {
        for (let dy = -1; dy <= 1 && flat; dy++) {
          for (let dx = -1; dx <= 2 && flat; dx++) {
            flat = f[(y + dy) * W + x + dx] === (dx <= 0 ? a : b);
          }
        }
      }
      if (flat) edges.push([x, y, channel]);
    }
  }
  return edges;
}

// Pixels that differ in a region [x0, y0, x1, y1), outside the masked rectangles.
function differing(a, b, region = [0, 0, W, H], masks = []) {
  let n = 0;
  for (let y = region[1]; y < region[3]; y++) {
    for (let x = region[0]; x < region[2]; x++) {
      if (masks.some(([mx0, my0, mx1, my1]) => x >= mx0 && x < mx1 && y >= my0 && y < my1)) continue;
      if (a[y * W + x] !== b[y * W + x]) n++;
    }
  }
  return n;
}

// The box [x0, y0, x1, y1] around the pixels that differ, as text, for a fault's message.
function whereDiffering(a, b, region = [0, 0, W, H], masks = []) {
  let box = null;
  for (let y = region[1]; y < region[3]; y++) {
    for (let x = region[0]; x < region[2]; x++) {
      if (masks.some(([mx0, my0, mx1, my1]) => x >= mx0 && x < mx1 && y >= my0 && y < my1)) continue;
      if (a[y * W + x] === b[y * W + x]) continue;
      box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x + 1), Math.max(box[3], y + 1)]
        : [x, y, x + 1, y + 1];
    }
  }
  return box ? `[${box.join(", ")}]` : "nowhere";
}

// Pixels of fire (the explosion's orange and yellow) in the playfield, above the panel.
function firePixels(px) {
  let n = 0;
  for (let y = 20; y < 382; y++) {
    for (let x = 0; x < W; x++) {
      const v = px[y * W + x];
      const r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
      if (r >= 200 && g >= 70 && g <= 230 && b <= 100) n++;
    }
  }
  return n;
}

// ---- What the test watches in the page, set up before the page's own scripts --------------
// Every frame the game draws reaches the canvas through one draw: a 2D canvas's putImageData,
// or a WebGL draw, whose drawing buffer is then kept (preserveDrawingBuffer); so the frame on
// the canvas can be read back at any moment, as RGB565; right after each draw it is also read into `ring` (the last few frames) or
// `grabbed` when asked. The sound's output buffers are watched for their loudest sample. With
// `watchOnly`, nothing is kept or read: the page runs as a player's does, its draws counted.
function pageHook(watchOnly, fireSource) {
  // The test's own rule for the explosion's pixels (firePixels above, as its source text).
  const W = 640;
  const firePixels = eval(`(${fireSource})`);
  const cap = {
    draws: 0, firstDrawAt: null, lastDrawAt: 0, gl: null, ctx2d: null,
    grab: 0, grabbed: [], ringSize: 0, ring: [], peak: 0, copies: 0, copyMs: 0,
    fireMost: -1, firePx: null,
  };
  window.__cap = cap;
  cap.read = function () {
    if (cap.ctx2d) {
      const c = cap.ctx2d.canvas;
      const rgba = cap.ctx2d.getImageData(0, 0, c.width, c.height).data;
      const px = new Uint16Array(640 * 480);
      for (let y = 0; y < 480; y++) {
        const sy = Math.floor((y + 0.5) * c.height / 480);
        for (let x = 0; x < 640; x++) {
          const o = 4 * (sy * c.width + Math.floor((x + 0.5) * c.width / 640));
          px[y * 640 + x] = ((rgba[o] >> 3) << 11) | ((rgba[o + 1] >> 2) << 5) | (rgba[o + 2] >> 3);
        }
      }
      return px;
    }
    const gl = cap.gl;
    let w, h, rgba;
    if (gl) {
      w = gl.drawingBufferWidth;
      h = gl.drawingBufferHeight;
      rgba = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    } else {
      // No WebGL (a headless Firefox): SDL draws into a 2D canvas, top row first.
      const canvas = document.getElementById("canvas");
      w = canvas.width;
      h = canvas.height;
      const top = canvas.getContext("2d").getImageData(0, 0, w, h).data;
      rgba = new Uint8Array(w * h * 4);
      for (let y = 0; y < h; y++) rgba.set(top.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
    }
    // The drawing buffer's rows run bottom up; a larger buffer is sampled at pixel centres.
    const px = new Uint16Array(640 * 480);
    for (let y = 0; y < 480; y++) {
      const sy = h - 1 - Math.floor((y + 0.5) * h / 480);
      for (let x = 0; x < 640; x++) {
        const o = 4 * (sy * w + Math.floor((x + 0.5) * w / 640));
        px[y * 640 + x] = ((rgba[o] >> 3) << 11) | ((rgba[o + 1] >> 2) << 5) | (rgba[o + 2] >> 3);
      }
    }
    return px;
  };
  function afterDraw() {
    const now = performance.now();
    cap.draws++;
    if (cap.firstDrawAt === null) cap.firstDrawAt = now;
    cap.lastDrawAt = now;
    if (cap.ringSize === 0 && cap.grab === 0) return;
    const px = cap.read();
    if (cap.grab > 0) {
      cap.grabbed.push(px);
      cap.grab--;
    }
    if (cap.ringSize > 0) {
      cap.ring.push(px);
      while (cap.ring.length > cap.ringSize) cap.ring.shift();
      // And the frame with the most fire in it so far, however long the test takes to look:
      // on a loaded machine the ring may have turned past the explosion by then.
      const fire = firePixels(px);
      if (fire > cap.fireMost) {
        cap.fireMost = fire;
        cap.firePx = px;
      }
    }
  }
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attrs) {
    const isGl = /webgl/.test(type);
    if (isGl && !watchOnly) attrs = Object.assign({}, attrs, { preserveDrawingBuffer: true });
    const gl = getContext.call(this, type, attrs);
    if (gl && type === "2d" && this.id !== "canvas" && !gl.__watched) {
      // Another canvas of the page (the picture shown sharp by whole steps): its copies of the
      // game's frame are counted and timed, never read as the game's.
      gl.__watched = true;
      const drawImage = gl.drawImage;
      gl.drawImage = function (...args) {
        const t0 = performance.now();
        const r = drawImage.apply(this, args);
        cap.copies++;
        cap.copyMs += performance.now() - t0;
        return r;
      };
    }
    if (gl && (isGl || type === "2d") && !gl.__watched) {
      gl.__watched = true;
      if (isGl) cap.gl = gl; else cap.ctx2d = gl;
      for (const name of isGl ? ["drawArrays", "drawElements"] : ["putImageData"]) {
        const draw = gl[name];
        gl[name] = function (...args) {
          const r = draw.apply(this, args);
          if (!watchOnly) afterDraw(); else { cap.draws++; cap.lastDrawAt = performance.now();
            if (cap.firstDrawAt === null) cap.firstDrawAt = cap.lastDrawAt; }
          return r;
        };
      }
    }
    return gl;
  };
  // SDL's sound fills a script processor's output in its onaudioprocess handler: the handler
  // is run as set, then its output is looked at.
  const createScriptProcessor = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = createScriptProcessor.apply(this, args);
    Object.defineProperty(node, "onaudioprocess", {
      configurable: true,
      set: (handler) => {
        node.addEventListener("audioprocess", (e) => {
          handler.call(node, e);
          for (let c = 0; c < e.outputBuffer.numberOfChannels; c++) {
            const d = e.outputBuffer.getChannelData(c);
            for (let i = 0; i < d.length; i++) cap.peak = Math.max(cap.peak, Math.abs(d[i]));
          }
        });
      },
    });
    return node;
  };
}

function fromBase64(s) {
  const b = Buffer.from(s, "base64");
  return new Uint16Array(b.buffer, b.byteOffset, b.length / 2);
}
const toBase64InPage = "(px) => { let s = ''; const b = new Uint8Array(px.buffer);" +
  " for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));" +
  " return btoa(s); }";

// CPU time (user and system, in clock ticks) of a process and all its descendants, in all and
// by the kind of process (chromium's --type: renderer, gpu-process, utility; the browser's own).
function treeTicks(rootPid) {
  const parent = new Map();
  const ticks = new Map();
  const kinds = {};
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${name}/stat`, "latin1"); } catch (e) { continue; }
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parent.set(Number(name), Number(f[1]));
    ticks.set(Number(name), Number(f[11]) + Number(f[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) || 0) {
      if (p !== rootPid) continue;
      total += t;
      let kind = "browser";
      try {
        const m = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, "latin1"));
        if (m) kind = m[1];
      } catch (e) { /* gone */ }
      kinds[kind] = (kinds[kind] || 0) + t;
      break;
    }
  }
  return { total, kinds };
}
const kTicksPerSecond = 100;

// A new page with the test's hook, and the test's ways of looking at it.
async function openPage(browser, watchOnly) {
  const problems = [];
  const page = await browser.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console error: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`failed request: ${r.url()}`));
  const t = { page, problems, bytes: 0, layout: null };
  page.on("response", (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`);
    // (The loader the page has checked runs from a blob: of its own, no download.)
    if (!r.url().startsWith("blob:")) t.bytes += Number(r.headers()["content-length"] || 0);
  });
  await page.evaluateOnNewDocument(pageHook, watchOnly, firePixels.toString());
  t.cap = (expr) => page.evaluate(expr);
  t.latest = async () => fromBase64(await page.evaluate(
    `(${toBase64InPage})(window.__cap.read())`));
  t.trace = async () => {
    const text = await page.evaluate((f) => {
      try { return Module.FS.readFile(f, { encoding: "utf8" }); } catch (e) { return ""; }
    }, TRACE);
    return text.split("\n").filter((l) => l.trim() !== "").map((l) => JSON.parse(l));
  };
  t.waitFor = async (what, seconds, test) => {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      check(problems.length === 0, problems.join("; "));
      const got = await test();
      if (got) return got;
      check(Date.now() < deadline, `${what} did not happen within ${seconds} s`);
      await sleep(50);
    }
  };
  t.waitForEvent = (what, seconds, match) => t.waitFor(what, seconds, async () =>
    (await t.trace()).find(match));
  t.savePage = (name) => page.screenshot({ path: path.join(shots, `${name}.png`) });
  // The browser hands the page whole CSS pixels: the first whole one inside the pixel.
  t.pointAt = async (x, y) => {
    if (t.layout === null) {
      t.layout = await page.evaluate(() => {
        const r = document.getElementById("canvas").getBoundingClientRect();
        return { x: r.x, y: r.y, w: r.width, h: r.height };
      });
    }
    const l = t.layout;
    await page.mouse.move(Math.ceil(l.x + x * l.w / W), Math.ceil(l.y + y * l.h / H));
  };
  return t;
}

// The figures of docs/PERFORMANCE.md, in a page as a player's (nothing read back): the bytes
// sent, the time to the logo's first frame, the logo's frames, and the browser's CPU over an
// idle turn of the player (nothing pressed, the pointer in the picture).
async function measure(browser, seconds) {
  // A first visit: everything comes from the server (already compressed by it, as a static
  // host has it), nothing from the browser's cache, and no service worker of an earlier visit
  // (a context of its own has none).
  const context = await browser.createBrowserContext();
  const t = await openPage(context, true);
  await t.page.setCacheEnabled(false);
  await t.page.goto(`${url}?quick-camera&trace=${TRACE}`, { waitUntil: "load" });
  await t.waitFor("the game's first frame", 60, () => t.cap("window.__cap.firstDrawAt !== null"));
  note(`measured: first frame ${Math.round(await t.cap("window.__cap.firstDrawAt"))} ms after the page was opened`);
  await t.pointAt(320, 240);
  await t.waitForEvent("the stage intro", 60, (e) => e.event === "mode" && e.mode === "GM_STAGE_INTRO");
  const logo = await t.page.evaluate(() => ({
    draws: window.__cap.draws, ms: window.__cap.lastDrawAt - window.__cap.firstDrawAt }));
  note(`measured: the logo drawn in ${logo.draws} frames over ${(logo.ms / 1000).toFixed(2)} s`);
  const intro0 = await t.cap("window.__cap.draws");
  await sleep(1500);
  note(`measured: the stage intro drawn at ${(((await t.cap("window.__cap.draws")) - intro0) / 1.5).toFixed(1)} frames a second`);
  await t.waitForEvent("the player's turn", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
  await sleep(1000);
  const pid = browser.process().pid;
  const draws0 = await t.cap("window.__cap.draws");
  const t0 = Date.now();
  const ticks0 = treeTicks(pid);
  await sleep(seconds * 1000);
  const ticks1 = treeTicks(pid);
  const elapsed = (Date.now() - t0) / 1000;
  const draws = (await t.cap("window.__cap.draws")) - draws0;
  const percent = (a, b) => (100 * ((a || 0) - (b || 0)) / kTicksPerSecond / elapsed).toFixed(1);
  const byKind = Object.keys(ticks1.kinds).map((k) =>
    `${k} ${percent(ticks1.kinds[k], ticks0.kinds[k])}`).join(", ");
  note(`measured: idle turn, chromium ${percent(ticks1.total, ticks0.total)} % of a core (${byKind}) over ${elapsed.toFixed(1)} s, ${(draws / elapsed).toFixed(1)} frames drawn a second`);
  note(`measured: ${t.bytes} bytes sent to the page (compressed as the server sends them)`);
  check(t.problems.length === 0, t.problems.join("; "));
  await t.page.close();
  await context.close();
}

// What the picture sharp by whole steps costs where it is used: a tablet's idle turn, upright,
// at 3 device pixels to a CSS pixel (3.75 to a game pixel: sharp by 3, then smooth, each
// present copied into the second picture) and at 3.2 (4: a whole step, the canvas itself).
async function measureTablet(browser, seconds) {
  for (const dpr of [3, 3.2]) {
    const context = await browser.createBrowserContext();
    const t = await openPage(context, true);
    await t.page.emulate({ userAgent: puppeteer.KnownDevices["Pixel 5"].userAgent,
      viewport: { width: 800, height: 1280, deviceScaleFactor: dpr, isMobile: true, hasTouch: true } });
    await t.page.goto(`${url}?no-logo&quick-camera&trace=${TRACE}`, { waitUntil: "load" });
    await t.waitForEvent("the tablet's first turn", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
    await sleep(1000);
    const pid = browser.process().pid;
    const count = () => t.page.evaluate(() => [window.__cap.draws, window.__cap.copies,
      document.getElementById("picture").hidden ? "none" : `${document.getElementById("picture").width} x ${document.getElementById("picture").height}`]);
    const [draws0, copies0] = await count();
    const t0 = Date.now();
    const ticks0 = treeTicks(pid);
    await sleep(seconds * 1000);
    const ticks1 = treeTicks(pid);
    const elapsed = (Date.now() - t0) / 1000;
    const [draws1, copies1, shown] = await count();
    note(`measured: a tablet's idle turn at ${(800 * dpr / W).toFixed(2)} device pixels a pixel (the second picture: ${shown}), ` +
      `chromium ${(100 * (ticks1.total - ticks0.total) / kTicksPerSecond / elapsed).toFixed(1)} % of a core over ${elapsed.toFixed(1)} s, ` +
      `${((draws1 - draws0) / elapsed).toFixed(1)} frames drawn and ${((copies1 - copies0) / elapsed).toFixed(1)} copied a second`);
    check(t.problems.length === 0, t.problems.join("; "));
    await t.page.close();
    await context.close();
  }
}

// The game's pace is its own, not the display's: the stage intro (the camera pans, so every
// frame is drawn) beside the browser's animation frames, in a browser whose frames are not
// held to 60 a second (as a 120 or 144 Hz screen would have them).
async function measurePace(args) {
  const fast = await puppeteer.launch({
    executablePath: findChromium(), headless: true,
    args: args.concat(["--disable-frame-rate-limit", "--disable-gpu-vsync"]),
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 60000,
  });
  launched.push(fast);
  try {
    const t = await openPage(fast, true);
    await t.page.evaluateOnNewDocument(() => {
      window.__frames = 0;
      const tick = () => { window.__frames++; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    await t.page.goto(`${url}?no-logo&trace=${TRACE}`, { waitUntil: "load" });
    await t.waitForEvent("the stage intro", 60, (e) => e.event === "mode" && e.mode === "GM_STAGE_INTRO");
    await t.pointAt(320, 240);
    await sleep(1000);
    const count = () => t.page.evaluate(() => [window.__cap.draws, window.__frames, performance.now()]);
    const a = await count();
    await sleep(2000);
    const b = await count();
    const seconds = (b[2] - a[2]) / 1000;
    note(`measured: the browser's frames unlimited (${((b[1] - a[1]) / seconds).toFixed(1)} a second), the stage intro drawn at ${((b[0] - a[0]) / seconds).toFixed(1)} frames a second`);
    check(t.problems.length === 0, t.problems.join("; "));
  } finally {
    await fast.close();
  }
}


// ---- A server of the test's own, for the visits it must control --------------------------
// Serves the published page (PAGE_DIR) under /NAME/ for each variant: a variant may change a
// file's bytes as they are sent (a download cut short, a data file broken at build time). It
// can be closed, as a network goes away.
const http = require("http");
const kTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".png": "image/png", ".webmanifest": "application/manifest+json", ".data": "application/octet-stream" };
function startServer(pageDir, variants) {
  const server = http.createServer((req, res) => {
    const m = /^\/([a-z-]+)\/([^?]*)/.exec(req.url);
    const variant = m && variants[m[1]];
    const name = m ? (m[2] === "" ? "index.html" : m[2]) : "";
    let bytes = null;
    if (variant && /^[A-Za-z0-9.-]+$/.test(name)) {
      try { bytes = fs.readFileSync(path.join(pageDir, name)); } catch (e) { bytes = null; }
    }
    if (bytes === null) {
      res.writeHead(404);
      res.end();
      return;
    }
    const sent = variant(name, bytes) || bytes;
    const partial = sent.partial !== undefined;
    res.writeHead(200, { "Content-Type": kTypes[path.extname(name)] || "application/octet-stream",
      "Content-Length": partial ? bytes.length : sent.length, "Cache-Control": "no-cache" });
    if (!partial) {
      res.end(sent);
      return;
    }
    // A download that stops half way: the connection is lost after part of what was promised.
    res.write(sent.partial, () => setTimeout(() => res.destroy(), 100));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
  })));
}
// The game's three files as the published page lists them.
function gameFiles(pageDir) {
  const page = fs.readFileSync(path.join(pageDir, "index.html"), "utf8");
  const m = /const kGameFiles = (\{.*?\});/.exec(page);
  check(m, "the published index.html lists no game files");
  return JSON.parse(m[1]);
}
const cut = (bytes) => bytes.subarray(0, Math.floor(bytes.length / 2));

// ---- Damaged downloads and browsers that cannot: one sentence and a Reload button ---------
async function faults(browser, pageDir) {
  const files = gameFiles(pageDir);
  const crypto = require("crypto");
  let lost = 0;
  const server = await startServer(pageDir, {
    "data-cut": (name, bytes) => (name === files.data.name ? cut(bytes) : null),
    "wasm-cut": (name, bytes) => (name === files.wasm.name ? cut(bytes) : null),
    // The first download of the data is lost half way; the next comes whole.
    "data-lost": (name, bytes) => (name === files.data.name && lost++ === 0 ? { partial: cut(bytes) } : null),
    // A page built with a broken data file (its digest and size listed as they are): the game
    // starts and shows its own message boxes for the files it cannot read.
    "data-broken": (name, bytes) => {
      if (name !== "index.html") return name === files.data.name ? cut(bytes) : null;
      const data = cut(fs.readFileSync(path.join(pageDir, files.data.name)));
      return Buffer.from(bytes.toString("utf8")
        .replace(files.data.sha256, crypto.createHash("sha256").update(data).digest("hex"))
        .replace(`"size": ${files.data.size}`, `"size": ${data.length}`));
    },
    "plain": () => null,
  });
  try {
    const cases = [
      { what: "the data file cut in half", at: "data-cut", says: /arrived damaged or incomplete/ },
      { what: "the program cut in half", at: "wasm-cut", says: /arrived damaged or incomplete/ },
      { what: "the connection lost half way through the data", at: "data-lost",
        says: /arrived damaged or incomplete/, reload: true },
      { what: "a browser without WebAssembly", at: "plain", says: /has no WebAssembly/,
        before: () => { delete window.WebAssembly; } },
      { what: "a program the browser cannot compile", at: "plain", says: /could not start the game's program/,
        before: () => {
          WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError("test: no"));
          WebAssembly.instantiateStreaming = WebAssembly.instantiate;
        } },
    ];
    for (const c of cases) {
      const page = await browser.newPage();
      if (c.before) await page.evaluateOnNewDocument(c.before);
      let dialogs = 0;
      page.on("dialog", (d) => { dialogs++; d.dismiss(); });
      await page.goto(`${server.url}${c.at}/?no-logo`, { waitUntil: "load" });
      const deadline = Date.now() + 30000;
      let shown = null;
      while (Date.now() < deadline) {
        shown = await page.evaluate(() => {
          const box = document.getElementById("notice");
          const button = box.querySelector(".action");
          return box.hidden || !button ? null : { text: box.querySelector(".text").textContent,
            button: button.textContent, status: document.getElementById("status").textContent };
        });
        if (shown) break;
        await sleep(100);
      }
      await page.screenshot({ path: path.join(shots, `fault-${c.at}.png`) });
      check(shown, `${c.what}: the page said nothing`);
      check(c.says.test(shown.text) && shown.button === "Reload" && dialogs === 0,
        `${c.what}: the page said ${JSON.stringify(shown)} (${dialogs} dialogs)`);
      check(shown.text.split(/[.!?](\s|$)/).filter((x) => x && x.trim()).length === 1,
        `${c.what}: more than one sentence: ${shown.text}`);
      note(`${c.what}: "${shown.text}" with a Reload button`);
      if (c.reload) {
        // Reload fetches the files again, and this time the game starts.
        await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#notice .action")]);
        const started = await Promise.race([
          page.waitForFunction(() => typeof Module === "object" && Module.calledRun === true, { timeout: 30000 })
            .then(() => true), sleep(31000).then(() => false)]);
        check(started && await page.evaluate(() => document.getElementById("notice").hidden),
          `${c.what}: after Reload the game did not start`);
        note(`${c.what}: Reload fetched the files again and the game started`);
      }
      await page.close();
    }

    // The game's message boxes go into the page, and the page keeps answering.
    const page = await browser.newPage();
    let dialogs = 0;
    page.on("dialog", (d) => { dialogs++; d.dismiss(); });
    await page.goto(`${server.url}data-broken/?no-logo`, { waitUntil: "load" });
    const deadline = Date.now() + 30000;
    let boxes = 0;
    while (Date.now() < deadline && boxes < 2) {
      boxes = await page.evaluate(() => document.querySelectorAll("#messages .box").length);
      await sleep(100);
    }
    check(boxes >= 1 && dialogs === 0, `the broken data file showed ${boxes} boxes in the page, ${dialogs} dialogs`);
    for (let i = 0; i < 5; i++) {
      const answered = await Promise.race([page.evaluate(() => 1), sleep(2000).then(() => 0)]);
      check(answered === 1, "the page stopped answering after the game's message boxes");
      await sleep(200);
    }
    const first = await page.evaluate(() => document.querySelector("#messages .box").innerText);
    await page.screenshot({ path: path.join(shots, "fault-message-boxes.png") });
    note(`a broken data file: ${boxes} of the game's message boxes shown in the page (the first: ${JSON.stringify(first.split("\n").slice(0, 2))}), the page still answers`);
    await page.close();
  } finally {
    await server.close();
  }
}

// ---- A second visit without a network plays ------------------------------------------------
async function offline(browser, pageDir) {
  const server = await startServer(pageDir, { "ok": () => null });
  const address = `${server.url}ok/?no-logo&quick-camera&trace=${TRACE}`;
  let first = await browser.newPage();
  await first.goto(address, { waitUntil: "load" });
  const kept = await first.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    // The worker is ready once it has kept everything it lists.
    const keys = await caches.keys();
    const store = await caches.open(keys.find((k) => k.startsWith("corvale:")));
    return { scope: registration.scope, kept: (await store.keys()).length };
  });
  await first.close();
  await server.close();
  note(`first visit: the service worker kept ${kept.kept} files for ${kept.scope}`);
  const t = await openPage(browser, false);
  await t.page.goto(address, { waitUntil: "load" });
  await t.waitForEvent("the player's turn, offline", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
  await sleep(300);
  await t.page.keyboard.down("Space");
  await sleep(400);
  await t.page.keyboard.up("Space");
  const launch = await t.waitForEvent("the launch, offline", 10, (e) => e.event === "launch" && e.by === "player");
  note(`second visit with the server gone: the game played, a shot at power ${launch.power}`);
  await t.page.close();
}


// ---- Installable: the browser's own verdict on the page as a home-screen app ---------------
// Chromium says through its DevTools protocol whether a page can be installed (its manifest,
// its icons fetched and decoded, the page's address) and how it read the manifest. The page
// as the test serves it must have no installability errors, a manifest read without errors,
// shown standalone or full screen, and each of its icons must load at the size it claims;
// the same page with only the small icon in its manifest must be refused (so the verdict is
// the browser's, not an empty answer).
async function installable(browser, pageDir) {
  const verdict = async (pageUrl) => {
    const t = await openPage(browser, true);
    await t.page.goto(`${pageUrl}?no-logo&mute`, { waitUntil: "load" });
    const cdp = await t.page.createCDPSession();
    const manifest = await t.waitFor("the page's manifest", 20, async () => {
      const m = await cdp.send("Page.getAppManifest");
      return m.url && (m.data || m.errors.length > 0) ? m : null;
    });
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    const listed = manifest.manifest && Array.isArray(manifest.manifest.icons) ? manifest.manifest.icons : [];
    const icons = await t.page.evaluate((list) => Promise.all(list.map((icon) => new Promise((done) => {
      const image = new Image();
      image.onload = () => done(Object.assign({ w: image.naturalWidth, h: image.naturalHeight }, icon));
      image.onerror = () => done(Object.assign({ w: 0, h: 0 }, icon));
      image.src = icon.url;
    }))), listed);
    check(t.problems.length === 0, t.problems.join("; "));
    await cdp.detach();
    await t.page.close();
    return { manifest, errors: installabilityErrors.map((e) => e.errorId), icons };
  };
  const page = await verdict(url);
  const data = JSON.parse(page.manifest.data);
  check(page.manifest.errors.length === 0, `the manifest ${page.manifest.url} has errors: ${JSON.stringify(page.manifest.errors)}`);
  check(page.errors.length === 0, `the browser would not install the page: ${page.errors.join(", ")}`);
  check(["standalone", "fullscreen"].includes(data.display) && page.manifest.manifest &&
    /standalone|fullscreen/i.test(page.manifest.manifest.display),
    `the manifest asks for display "${data.display}", read as ${page.manifest.manifest && page.manifest.manifest.display}`);
  check(page.icons.length > 0 && page.icons.length === data.icons.length, `the browser read ${page.icons.length} of the manifest's ${data.icons.length} icons`);
  for (const icon of page.icons) {
    check(icon.sizes === `${icon.w}x${icon.h}`, `the icon ${icon.url} says ${icon.sizes} and is ${icon.w} x ${icon.h}`);
  }
  const server = await startServer(pageDir, {
    "small-icon": (name, bytes) => {
      if (name !== "manifest.webmanifest") return null;
      const m = JSON.parse(bytes.toString("utf8"));
      m.icons = m.icons.filter((icon) => icon.sizes === "32x32");
      return Buffer.from(JSON.stringify(m));
    },
  });
  let refused;
  try {
    refused = await verdict(`${server.url}small-icon/`);
  } finally {
    await server.close();
  }
  check(refused.errors.length > 0, "the page with only a 32-pixel icon was installable too: the browser's verdict says nothing");
  note(`installable: no installability errors, the manifest read as display ${data.display} with icons ${page.icons.map((i) => i.sizes).join(", ")}; ` +
    `with the 32-pixel icon alone the browser says ${refused.errors.join(", ")}`);
}

// ---- A phone: portrait, touch only; two people share it for a duel ------------------------
async function phone(browser) {
  const t = await openPage(browser, false);
  const { page, latest, waitFor, waitForEvent, trace } = t;
  await page.emulate(puppeteer.KnownDevices["Pixel 5"]);
  await page.goto(`${url}?duel&no-logo&quick-camera&trace=${TRACE}`, { waitUntil: "load" });
  await waitFor("the game's first frame", 60, () => t.cap("window.__cap.firstDrawAt !== null"));
  const layout = await page.evaluate(() => {
    const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    const canvas = rect(document.getElementById("canvas"));
    const buttons = {};
    for (const b of document.querySelectorAll("[data-key]")) buttons[b.dataset.key] = rect(b);
    const root = document.scrollingElement;
    return { canvas, buttons, width: innerWidth, height: innerHeight,
      touch: document.body.className, scrolls: root.scrollHeight > innerHeight + 1 || root.scrollWidth > innerWidth + 1,
      keysHelp: getComputedStyle(document.getElementById("help-keys")).display,
      touchAction: getComputedStyle(document.body).touchAction };
  });
  await t.savePage("phone");
  const c = layout.canvas;
  check(/touch/.test(layout.touch) && /portrait/.test(layout.touch), `the phone's page is "${layout.touch}"`);
  check(Math.abs(c.w - layout.width) <= 1 && Math.abs(c.h - c.w * 3 / 4) <= 1,
    `the picture is ${c.w} x ${c.h} on a screen ${layout.width} wide`);
  for (const key of ["left", "right", "up", "down", "space", "enter"]) {
    const b = layout.buttons[key];
    check(b && b.w >= 44 && b.h >= 40 && b.y >= c.y + c.h - 1 && b.y + b.h <= layout.height &&
      b.x >= 0 && b.x + b.w <= layout.width,
      `the ${key} control is ${JSON.stringify(b)}, below a picture ending at ${c.y + c.h}`);
  }
  check(!layout.scrolls && layout.keysHelp === "none" && layout.touchAction === "none",
    `the page scrolls (${layout.scrolls}), shows the keys' help (${layout.keysHelp}) or lets touch act (${layout.touchAction})`);
  note(`phone: the picture ${c.w} x ${c.h} across the screen, six controls of at least ${Math.round(Math.min(...Object.values(layout.buttons).map((b) => b.h)))} px below it, nothing scrolls`);

  const centre = (key) => { const b = layout.buttons[key]; return [b.x + b.w / 2, b.y + b.h / 2]; };
  const hold = async (key, ms) => {
    const finger = await page.touchscreen.touchStart(...centre(key));
    await sleep(ms);
    await finger.end();
  };
  await waitForEvent("the first turn", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
  await sleep(300);

  // A finger dragged to the picture's right edge scrolls the view; lifted, the view stops.
  // (Below the tanks and their blinking markers, whichever tank opens the duel.)
  const playfield = [0, 140, W, 382];
  const tankCorner = [];
  const finger = await page.touchscreen.touchStart(c.x + c.w / 2, c.y + c.h / 2);
  await finger.move(c.x + c.w - 2, c.y + c.h / 2);
  let before = await latest();
  await waitFor("the view scrolled by a finger at the right edge", 10, async () => {
    await sleep(100);
    const now = await latest();
    const n = differing(before, now, playfield, tankCorner);
    before = now;
    return n > 1000;
  });
  await finger.end();
  await sleep(300);
  const lifted1 = await latest();
  await sleep(400);
  const lifted2 = await latest();
  const drift = differing(lifted1, lifted2, playfield, tankCorner);
  check(drift === 0, `the view kept moving after the finger lifted (${drift} pixels in ${whereDiffering(lifted1, lifted2, playfield, tankCorner)})`);
  note("phone: a finger at the picture's edge scrolled the view, and lifted it stopped");

  // Aim, charge and fire by touch alone.
  const start = await latest();
  await hold("down", 500);
  await sleep(200);
  const aimed = await latest();
  const dial = differing(start, aimed, [32, 390, 112, 470]);
  check(dial > 10, `the down control changed the dial in ${dial} pixels`);
  const finger2 = await page.touchscreen.touchStart(...centre("space"));
  await sleep(700);
  const charging = await latest();
  const gauge = differing(aimed, charging, [240, 436, 560, 456]);
  await finger2.end();
  check(gauge > 20, `holding the fire control changed the gauge in ${gauge} pixels`);
  const launch = await waitForEvent("the launch by touch", 10, (e) => e.event === "launch");
  note(`phone: ▼ aimed (the dial changed in ${dial} pixels), Fire held charged (${gauge}) and let go fired at power ${launch.power}, angle ${launch.angle}`);

  // The duel passed round the phone: each in turn fires at their own feet until a tank is
  // gone; then Next leaves the banner that says who won the stage.
  const result = await waitFor("a stage won in the duel", 90, async () => {
    const events = await trace();
    const done = events.find((e) => e.event === "stage_result");
    if (done) return done;
    await hold("space", 120);
    return null;
  });
  const shots = (await trace()).filter((e) => e.event === "launch");
  check(new Set(shots.map((e) => e.by)).size === 2, `only ${[...new Set(shots.map((e) => e.by))]} fired`);
  await sleep(1500);
  check(!(await trace()).some((e) => e.event === "stage" && e.stage === 1), "the next stage began before the banner was left");
  await t.savePage("phone-banner");
  await hold("enter", 200);
  await waitForEvent("the next stage, after Next", 10, (e) => e.event === "stage" && e.stage === 1);
  note(`phone: the duel's two people fired ${shots.length} shots by touch, ${result.winner} won the stage, and Next left the banner`);

  // Turned on its side: the controls beside the picture, on both sides, all on the screen.
  await page.emulate(puppeteer.KnownDevices["Pixel 5 landscape"]);
  const side = await waitFor("the landscape layout", 5, () => page.evaluate(() => {
    if (!document.body.classList.contains("landscape")) return null;
    const rect = (e) => e.getBoundingClientRect();
    const canvas = rect(document.getElementById("canvas"));
    return { canvas: { x: canvas.x, y: canvas.y, w: canvas.width, h: canvas.height },
      width: innerWidth, height: innerHeight,
      buttons: Array.from(document.querySelectorAll("[data-key]"), (b) => {
        const r = rect(b);
        return { key: b.dataset.key, x: r.x, y: r.y, w: r.width, h: r.height };
      }) };
  }));
  await t.savePage("phone-landscape");
  const sc = side.canvas;
  check(sc.h <= side.height + 1 && sc.w >= side.width / 2, `landscape: the picture is ${sc.w} x ${sc.h}`);
  for (const b of side.buttons) {
    const beside = ["left", "right", "up", "down"].includes(b.key) ? b.x + b.w <= sc.x + 1 : b.x >= sc.x + sc.w - 1;
    check(beside && b.x >= 0 && b.x + b.w <= side.width && b.y >= 0 && b.y + b.h <= side.height,
      `landscape: the ${b.key} control is ${JSON.stringify(b)} beside a picture at ${JSON.stringify(sc)}`);
  }
  note(`phone on its side: the picture ${sc.w} x ${sc.h}, the cross on its left and Fire and Next on its right`);

  // A tablet upright, 3.75 device pixels to each of the game's: the picture across the screen,
  // sharp by 3 whole pixels and smoothed by the 1.25 left, as the native program's default
  // scale. Across a hard edge of the game's picture the blur then spans about 1.25 device
  // pixels, where a picture smoothed all the way spans 3.75.
  const kTabletScale = 3.75;
  const kStep = Math.floor(kTabletScale);
  await page.emulate({ userAgent: puppeteer.KnownDevices["Pixel 5"].userAgent,
    viewport: { width: 800, height: 1280, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
  const tablet = await waitFor("the tablet's layout", 5, () => page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    if (!document.body.classList.contains("portrait") || Math.abs(r.width - innerWidth) > 1) return null;
    return { x: r.x, y: r.y, w: r.width, h: r.height, width: innerWidth, dpr: devicePixelRatio };
  }));
  check(Math.abs(tablet.w * tablet.dpr / W - kTabletScale) < 0.01 && Math.abs(tablet.h - tablet.w * 3 / 4) <= 1,
    `the tablet's picture is ${tablet.w} x ${tablet.h} at ${tablet.dpr} device pixels a pixel`);
  // The second stage's first turn: nothing moves but the tanks' idle and the counter.
  await waitFor("the second stage's first turn", 60, async () => {
    const events = await trace();
    const at = events.findIndex((e) => e.event === "stage" && e.stage === 1);
    return at >= 0 && events.slice(at).some((e) => e.event === "mode" && e.mode === "GM_BATTLE");
  });
  await sleep(500);
  const clip = { x: Math.round(tablet.x), y: Math.round(tablet.y), width: Math.round(tablet.w), height: Math.round(tablet.h) };
  const seen1 = await latest();
  const shot = readPng(await page.screenshot({ clip, captureBeyondViewport: false }));
  const seen2 = await latest();
  await t.savePage("tablet");
  check(Math.abs(shot.width - clip.width * tablet.dpr) <= 1, `the tablet's screenshot is ${shot.width} device pixels wide`);
  // Each edge's row through the middle of its pixel, from the middle of the left run's first
  // pixel to the middle of the right run's last, in device pixels: those
  // more than 5 % of the way from one colour to the other and less than 95 % are the blur.
  // (Smoothed all the way, 3 or 4 of them; sharp by 3, then smooth, 1 or 2.)
  const device = (gx, gy) => [((tablet.x - clip.x) + gx * tablet.w / W) * tablet.dpr,
    ((tablet.y - clip.y) + gy * tablet.h / H) * tablet.dpr];
  const ramps = [];
  for (const [x, y, ch] of hardEdges([seen1, seen2])) {
    const [from, row] = device(x - 0.5, y + 0.5).map(Math.round);
    const to = Math.round(device(x + 2.5, y)[0]);
    const a = shot.at(from, row, ch), b = shot.at(to, row, ch);
    if (Math.abs(b - a) < 64) continue;  // not this edge on the screen: it moved meanwhile
    let n = 0;
    for (let j = from; j <= to; j++) {
      const v = (shot.at(j, row, ch) - a) / (b - a);
      if (v > 0.05 && v < 0.95) n++;
    }
    ramps.push(n);
  }
  ramps.sort((p, q) => p - q);
  check(ramps.length >= 8, `only ${ramps.length} hard edges in the tablet's picture to look at`);
  const blur = ramps[Math.floor(ramps.length / 2)];
  check(blur <= Math.ceil(kTabletScale / kStep),
    `the tablet's picture is blurred over ${blur} device pixels at a hard edge (the median of ${ramps.length}; ` +
    `at most ${Math.ceil(kTabletScale / kStep)} sharp by ${kStep}, then smooth by ${kTabletScale / kStep}; see the screenshot tablet.png)`);
  // Every frame the game presents reaches the picture shown, one copy each.
  const shown = await page.evaluate(() => {
    const p = document.getElementById("picture");
    const r = p.getBoundingClientRect();
    return { size: [p.width, p.height], w: r.width, h: r.height, draws: window.__cap.draws, copies: window.__cap.copies };
  });
  await sleep(1500);
  const later = await page.evaluate(() => ({ draws: window.__cap.draws, copies: window.__cap.copies, ms: window.__cap.copyMs }));
  check(shown.size[0] === W * kStep && shown.size[1] === H * kStep &&
    Math.abs(shown.w - tablet.w) < 0.5 && Math.abs(shown.h - tablet.h) < 0.5,
    `the picture shown is ${shown.size} shown ${shown.w} x ${shown.h}, over a canvas ${tablet.w} x ${tablet.h}`);
  check(later.draws > shown.draws && later.copies - shown.copies === later.draws - shown.draws,
    `${later.draws - shown.draws} frames presented and ${later.copies - shown.copies} copied to the picture shown`);
  note(`tablet: the picture ${tablet.w} x ${tablet.h} across the screen, ${kTabletScale} device pixels a pixel: ` +
    `sharp by ${kStep}, its hard edges blurred over ${blur} device pixels (median of ${ramps.length}; ` +
    `${ramps[0]} to ${ramps[ramps.length - 1]}); each frame copied in ${(later.ms / later.copies).toFixed(2)} ms on average (${later.copies} copies)`);
  check(t.problems.length === 0, t.problems.join("; "));
  await page.close();
}


// ---- Firefox ESR (Debian's), driven over WebDriver BiDi: the page plays there too ----------
function findFirefox() {
  if (process.env.CORVALE_FIREFOX) return process.env.CORVALE_FIREFOX;
  for (const name of ["firefox-esr", "firefox"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Fault("no firefox-esr on PATH (scripts/bootstrap-web --firefox installs it)");
}
async function firefox(battle) {
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: findFirefox(), headless: true,
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 60000,
    extraPrefsFirefox: { "media.autoplay.default": 0, "media.volume_scale": "0.0" },
  });
  launched.push(browser);
  try {
    const t = await openPage(browser, false);
    const { page, latest, waitFor, waitForEvent, trace } = t;
    note(`Firefox: ${await browser.version()}`);
    await page.goto(`${url}?no-logo&quick-camera&trace=${TRACE}`, { waitUntil: "load" });
    await waitForEvent("the player's turn in Firefox", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
    await sleep(300);
    const stage = await latest();
    await t.savePage("firefox-stage");
    const stageDiff = differing(stage, battle, [0, 0, W, H], [[0, 0, 200, 18], [98, 32, 142, 87]]);
    check(stageDiff < 400, `Firefox: the stage differs from the native program's in ${stageDiff} pixels`);
    await page.keyboard.down("ArrowDown");
    await sleep(500);
    await page.keyboard.up("ArrowDown");
    await sleep(300);
    const aimed = await latest();
    const dial = differing(stage, aimed, [32, 390, 112, 470]);
    check(dial > 10, `Firefox: Down changed the dial in ${dial} pixels`);
    await page.keyboard.down(" ");
    await sleep(700);
    const charging = await latest();
    const gauge = differing(aimed, charging, [240, 436, 560, 456]);
    check(gauge > 20, `Firefox: holding Space changed the gauge in ${gauge} pixels`);
    await page.keyboard.up(" ");
    const launch = await waitForEvent("the launch in Firefox", 10, (e) => e.event === "launch" && e.by === "player");
    await waitForEvent("the explosion in Firefox", 20, (e) => e.event === "explode");
    await page.keyboard.press("Escape");
    await waitForEvent("the game's end in Firefox", 20, (e) => e.event === "end");
    const end = (await trace()).find((e) => e.event === "end");
    check(end.result === "quit", `Firefox: the game ended with ${JSON.stringify(end)}`);
    await waitFor("the page's last word in Firefox", 10, () => page.evaluate(() =>
      !document.getElementById("notice").hidden &&
      /has ended/.test(document.querySelector("#notice .text").textContent)));
    check(t.problems.length === 0, t.problems.join("; "));
    note(`Firefox: the stage as the native program draws it (${stageDiff} pixels apart), Down aimed, Space charged and fired at power ${launch.power}, Escape ended the game`);
    await page.close();
  } finally {
    await browser.close();
  }
}

// ---- The browser --------------------------------------------------------------------------
function findChromium() {
  if (process.env.CORVALE_CHROMIUM) return process.env.CORVALE_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Fault("no chromium on PATH (scripts/bootstrap-web --chromium installs it)");
}

async function main() {
  const logo = readBmp565(path.join(dataDir, "logo.bmp"));
  const intro1 = readBmp565(path.join(refDir, "intro1.bmp"));
  const battle = readBmp565(path.join(refDir, "battle.bmp"));
  const args = ["--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    "--disable-default-apps", "--mute-audio"];
  // Chromium's sandbox cannot start as root; a player's browser keeps it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, args,
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 60000,
  });
  launched.push(browser);
  try {
    const t = await openPage(browser, false);
    const { page, problems, cap, latest, trace, waitFor, waitForEvent, savePage, pointAt } = t;
    // ---- Opening the page: the logo's first frame, then the whole logo ------------------------
    await page.goto(`${url}?quick-camera&record&trace=${TRACE}`, { waitUntil: "load" });
    await waitFor("the game's first frame", 60, () => cap("window.__cap.firstDrawAt !== null"));
    const firstFrameMs = await cap("window.__cap.firstDrawAt");
    note(`first frame ${Math.round(firstFrameMs)} ms after the page was opened`);
    // The pointer is never moved over the picture, and nothing is clicked: the game is given
    // the picture's middle, where the native reference has its cursor, the camera does not
    // run away, and the keys below reach the game all the same.
    const l = await page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return { w: r.width, h: r.height };
    });
    check(Math.abs(l.w / l.h - 4 / 3) < 0.01 && l.w >= W, `the canvas is shown ${l.w} x ${l.h}`);
    const soundBefore = await page.evaluate(() => ({
      state: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none",
      note: !document.getElementById("sound-note").hidden,
    }));

    await waitFor("the whole logo", 60, async () => {
      const px = await latest();
      return differing(px, logo) < W * H / 100;
    });
    await savePage("logo");
    note("logo shown");
    if (soundBefore.state !== "running") {
      // No key yet: the browser holds the sound back, and the page says so.
      check(soundBefore.note, `the sound is ${soundBefore.state} and the page says nothing`);
      note(`sound ${soundBefore.state} before the first key, the page's note shown`);
    }

    // The hold: the logo stays, nothing is drawn. The next frame drawn is the intro's first.
    await waitFor("the logo's hold", 20, () =>
      cap("performance.now() - window.__cap.lastDrawAt > 700"));
    await cap("window.__cap.grab = 1");
    await waitFor("the stage intro", 30, () => cap("window.__cap.grabbed.length > 0"));
    const intro = fromBase64(await page.evaluate(`(${toBase64InPage})(window.__cap.grabbed[0])`));
    writePng565(path.join(shots, "intro-first-frame.png"), intro);
    const counterMask = [[0, 0, 200, 18]];
    const introDiff = differing(intro, intro1, [0, 0, W, H], counterMask);
    if (introDiff !== 0) writePng565(path.join(shots, "intro-first-frame-native.png"), intro1);
    check(introDiff === 0, `the intro's first frame differs from the native program's in ${introDiff} pixels (see ${shots})`);
    note("the intro's first frame is the native program's, pixel for pixel (its counter aside)");

    // ---- The stage: the player's turn ------------------------------------------------------
    await waitForEvent("the player's turn", 60, (e) => e.event === "mode" && e.mode === "GM_BATTLE");
    await sleep(300);
    const stage = await latest();
    await savePage("stage");
    // As the native program draws it, apart from the counter, the tank and its marker.
    const tankMask = [[120 - 22, 76 - 44 + 0, 120 + 22, 76 + 11]];
    const stageDiff = differing(stage, battle, [0, 0, W, H], counterMask.concat(tankMask));
    check(stageDiff < 400, `the stage differs from the native program's in ${stageDiff} pixels`);
    note(`stage shown (${stageDiff} pixels from the native frame, counter and tank aside)`);
    // A whole scale on a desktop page: the canvas itself is shown, and a present is only its own.
    const desk = await page.evaluate(() => ({ copies: window.__cap.copies, draws: window.__cap.draws,
      picture: !document.getElementById("picture").hidden,
      rendering: getComputedStyle(document.getElementById("canvas")).imageRendering }));
    check(desk.copies === 0 && !desk.picture && /^(pixelated|crisp-edges)$/.test(desk.rendering),
      `at a whole scale the page showed its second picture (${desk.picture}), copied ${desk.copies} of ${desk.draws} frames into it, the canvas ${desk.rendering}`);

    // ---- The pointer: the view scrolls while it is over the picture's edge, not off it -----
    // (The view starts at the stage's left end, the tank 200 pixels left of the middle: the
    // pointer at the right edge moves the view once its offset has gone past that, in about
    // 3.5 s. Only the ground below the tanks and their blinking markers is looked at.)
    const playfield = [0, 140, W, 382];
    const tankCorner = [];
    await pointAt(320, 240);
    await pointAt(636, 240);
    let edge1 = await latest();
    const scrolled = await waitFor("the view scrolled by the pointer at the right edge", 10, async () => {
      await sleep(100);
      const edge2 = await latest();
      const n = differing(edge1, edge2, playfield, tankCorner);
      edge1 = edge2;
      return n > 1000 ? n : 0;
    });
    await page.mouse.move(t.layout.x + t.layout.w + 30, t.layout.y + t.layout.h / 2);
    await sleep(300);
    const off1 = await latest();
    await sleep(400);
    const off2 = await latest();
    const stillMoving = differing(off1, off2, playfield, tankCorner);
    await savePage("pointer-off");
    check(stillMoving === 0, `the pointer off the picture kept the view moving (${stillMoving} pixels in ${whereDiffering(off1, off2, playfield, tankCorner)})`);
    note(`the pointer at the right edge scrolled the view (${scrolled} pixels in 100 ms); out through that edge the view stopped`);

    // ---- Aiming: the dial and the readout change -------------------------------------------
    await page.keyboard.down("ArrowDown");
    await sleep(500);
    await page.keyboard.up("ArrowDown");
    await sleep(300);
    const aimed = await latest();
    await savePage("aimed");
    const dial = differing(stage, aimed, [32, 390, 112, 470]);
    const readout = differing(stage, aimed, [56, 446, 100, 468]);
    check(dial > 10 && readout > 10, `aiming changed the dial in ${dial} and the readout in ${readout} pixels`);
    note(`Down aimed: the dial changed in ${dial} pixels, the readout in ${readout}`);

    const sound = await page.evaluate(() => ({
      state: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none",
      note: !document.getElementById("sound-note").hidden,
    }));
    check(sound.state === "running", `after keys the sound device is ${sound.state}`);
    check(!sound.note, "the page still says the sound waits for a key");

    // ---- Charging and firing -------------------------------------------------------------
    await cap("window.__cap.peak = 0");
    await page.keyboard.down("Space");
    await sleep(700);
    const charging = await latest();
    await savePage("charging");
    const gauge = differing(aimed, charging, [240, 436, 560, 456]);
    check(gauge > 20, `holding Space changed the power gauge in only ${gauge} pixels`);
    note(`Space charged: the gauge changed in ${gauge} pixels`);
    await cap("window.__cap.ringSize = 24; window.__cap.fireMost = -1; window.__cap.firePx = null");
    await page.keyboard.up("Space");
    const launch = await waitForEvent("the launch", 10, (e) => e.event === "launch" && e.by === "player");
    note(`shell launched at power ${launch.power}, angle ${launch.angle}`);
    await sleep(250);
    const flying1 = await latest();
    await sleep(120);
    const flying2 = await latest();
    writePng565(path.join(shots, "flying.png"), flying2);
    const moved = differing(flying1, flying2, [0, 20, W, 382]);
    check(moved > 0, "nothing moved in the playfield while the shell flew");
    note(`shell in flight (${moved} pixels of the playfield changed in 120 ms)`);

    const boom = await waitForEvent("the explosion", 20, (e) => e.event === "explode");
    await sleep(60);
    const ring = await page.evaluate(`window.__cap.ring.concat(window.__cap.firePx ? [window.__cap.firePx] : [])
      .map((px) => (${toBase64InPage})(px))`);
    await cap("window.__cap.ringSize = 0; window.__cap.ring = []; window.__cap.firePx = null");
    const frames = ring.map(fromBase64);
    const fire = frames.map(firePixels);
    const best = fire.indexOf(Math.max(...fire));
    const before = firePixels(charging);
    check(frames.length > 0 && fire[best] > before + 40,
      `no explosion drawn (${fire[best]} fire pixels at most, ${before} before)`);
    writePng565(path.join(shots, "explosion.png"), frames[best]);
    note(`explosion at (${boom.x}, ${boom.y}) drawn (${fire[best]} fire pixels)`);
    const peak = await cap("window.__cap.peak");
    check(peak > 0.01, `the firing and the explosion made no sound (peak ${peak})`);
    note(`sound device running, the shot heard (peak ${peak.toFixed(2)})`);

    // ---- F12 offers the picture for download; Escape ends the game ------------------------
    await page.keyboard.press("F12");
    await waitFor("the screenshot's download", 10, () =>
      page.evaluate(() => !!document.querySelector('#downloads a[download$=".png"]')));
    note("F12 offered a screenshot for download");
    await page.keyboard.press("Escape");
    await waitForEvent("the game's end", 20, (e) => e.event === "end");
    const end = (await trace()).find((e) => e.event === "end");
    check(end.result === "quit" && end.exit_code === 0, `the game ended with ${JSON.stringify(end)}`);
    await waitFor("the page's last word", 10, () => page.evaluate(() =>
      !document.getElementById("notice").hidden &&
      /has ended/.test(document.querySelector("#notice .text").textContent)));
    await savePage("ended");
    const record = Buffer.from(await page.evaluate(() => {
      const link = document.querySelector('#downloads a[download="corvale.rec"]');
      return link ? fetch(link.href).then((r) => r.arrayBuffer())
        .then((b) => btoa(String.fromCharCode(...new Uint8Array(b)))) : "";
    }), "base64");
    check(record.length > 100, `the record was not offered for download (${record.length} bytes)`);
    fs.writeFileSync(path.join(shots, "corvale.rec"), record);
    note(`the record offered for download (${record.length} bytes)`);
    check(problems.length === 0, problems.join("; "));
    const chosen = new URL(page.url()).search;
    await page.close();

    // ---- The page's own SHA-256 (for a page over plain http, where the browser has none) ---
    const digests = await openPage(browser, true);
    await digests.page.goto(`${url}?no-logo`, { waitUntil: "load" });
    const sums = await digests.page.evaluate(async () => {
      const wrong = [];
      for (const n of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 300001]) {
        const bytes = new Uint8Array(n).map((_, i) => (i * 167 + n) & 255);
        const plain = sha256Plain(bytes);
        const browser = await sha256Hex(bytes);
        if (plain !== browser) wrong.push(`${n} bytes: ${plain} against ${browser}`);
      }
      return wrong;
    });
    check(sums.length === 0, `the page's SHA-256 differs from the browser's: ${sums.join("; ")}`);
    note("the page's own SHA-256 agrees with the browser's at every length tried");
    await digests.page.close();

    // ---- A mistyped option: said in the page, never kept ------------------------------------
    const bad = await openPage(browser, true);
    await bad.page.goto(`${url}?no-logo&volume=999`, { waitUntil: "load" });
    const said = await bad.waitFor("the mistyped option's message", 30, () => bad.page.evaluate(() => {
      const box = document.getElementById("notice");
      if (box.hidden) return null;
      const button = box.querySelector(".action").getBoundingClientRect();
      return { text: box.querySelector(".text").innerText, href: box.querySelector(".action").href,
        buttonShown: button.bottom <= innerHeight && button.right <= innerWidth && button.top >= 0,
        kept: localStorage.getItem("corvale.options") };
    }));
    await bad.savePage("bad-option");
    check(/volume/.test(said.text) && !/--help/.test(said.text), `the message was: ${said.text}`);
    check(/quick-camera/.test(said.text) && said.text.split("\n").length > 4,
      `the message lists no page options, line by line: ${said.text}`);
    check(said.buttonShown, "the message's button is out of sight");
    const plain = (query) => decodeURIComponent((query || "").replace(/^\?/, ""));
    check(plain(said.kept) === plain(chosen), `the mistyped option was kept: ${said.kept}`);
    const againUrl = new URL(said.href);
    check(againUrl.search === "?no-logo", `"Play again" opens ${againUrl.search}`);
    note(`?volume=999 said so in the page (${said.text.split("\n").length} lines), was not kept, and "Play again" opens ${againUrl.search}`);
    await bad.page.close();

    // ---- The page's address without options: the last choice, kept by the browser --------
    const again = await openPage(browser, true);
    await again.page.goto(url, { waitUntil: "domcontentloaded" });
    const kept = await again.page.evaluate(() => ({
      search: location.search,
      quick: document.querySelector('#options input[data-option="quick-camera"]').checked,
      mute: document.querySelector('#options input[data-option="mute"]').checked,
    }));
    check(plain(kept.search) === plain(chosen) && kept.quick && !kept.mute,
      `the page opened without options chose ${JSON.stringify(kept)}, not the last choice ${chosen}`);
    note(`the page opened without options took the last choice (${kept.search})`);
    await again.page.close();

    const pageDir = process.env.CORVALE_PAGE_DIR;
    check(pageDir, "CORVALE_PAGE_DIR does not name the published page");
    await installable(browser, pageDir);
    await phone(browser);
    await faults(browser, pageDir);
    await offline(browser, pageDir);

    await firefox(battle);

    if (measureSeconds > 0) {
      await measure(browser, measureSeconds);
      await measureTablet(browser, measureSeconds);
      await measurePace(args);
    }
    note(`Escape ended the game; no error in the page's console; ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await browser.close();
  }
}

// However the page or the browser hangs, the test ends by itself within this long, the
// browser killed and one line saying so (each wait above has a shorter bound of its own).
const kWholeTestSeconds = 400 + measureSeconds;
const launched = [];
const watchdog = setTimeout(() => {
  console.error(`web e2e: FAIL: the test did not end within ${kWholeTestSeconds} s`);
  console.log("0 passed, 1 failed");
  for (const b of launched) if (b.process()) b.process().kill("SIGKILL");
  process.exit(1);
}, kWholeTestSeconds * 1000);

main().then(() => {
  clearTimeout(watchdog);
  console.log("1 passed, 0 failed");
}, (e) => {
  console.error(`web e2e: FAIL: ${e instanceof Fault ? e.message : e.stack}`);
  console.log("0 passed, 1 failed");
  process.exit(1);
});
