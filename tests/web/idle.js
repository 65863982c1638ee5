// What the page costs while nothing moves: the player's idle turn in Debian's chromium,
// headless (WebGL drawn on the CPU by SwiftShader), as a player's page runs it, beside the
// browser's own floor (a blank page) in the same browser. docs/PERFORMANCE.md has the figures.
//
// usage: node idle.js SECONDS NAME=URL [NAME=URL ...]
//
// Each URL serves a build of the page; each gets a browser of its own, one after the other.
// For each: the floor for 5 s; then the page (no logo, quick camera), the pointer in the
// middle of the picture and one click on it (a player's page has had a click or a key, so its
// sound may run); the stage intro's frames (every frame changes: 60 drawn a second); in the
// player's turn ten presses of the arrow keys; then the idle turn for SECONDS; then a shot,
// whose sound wakes the sound's context if it rests; then, in a new page of the same browser
// that nobody clicks or keys (only the pointer is moved into the picture), its idle turn for
// SECONDS again. CPU is utime + stime from /proc of every process the browser
// started, in % of one core, by kind of process (the renderer runs the page's program) and by
// thread; wake-ups are the threads' voluntary context switches. Prints one line per figure,
// beginning "web idle:"; fails with one line if the page does not get there.
"use strict";
const fs = require("fs");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [secondsArg, ...named] = process.argv.slice(2);
const seconds = Number(secondsArg);
const builds = named.map((s) => {
  const eq = s.indexOf("=");
  return eq > 0 ? { name: s.slice(0, eq), url: s.slice(eq + 1) } : { name: s, url: s };
});
if (!(seconds > 0) || builds.length === 0) {
  console.error("usage: node idle.js SECONDS NAME=URL [NAME=URL ...]");
  process.exit(2);
}
const TRACE = "/tmp/corvale-idle.trace";
const kFloorSeconds = 5;
const kTicksPerSecond = 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
class Fault extends Error {}
function check(ok, text) {
  if (!ok) throw new Fault(text);
}
function say(text) {
  console.log(`web idle: ${text}`);
}

// ---- Set up in the page before its own scripts: the frames it draws, counted -------------
// A frame reaches the canvas as one draw: a WebGL draw call, or a 2D canvas's putImageData or
// drawImage. Their moments are kept (the last 600) for the intervals between frames.
function pageHook() {
  const cap = { draws: 0, at: [], timers: 0, messages: 0 };
  window.__idle = cap;
  // The browser timers and the page's own messages started: each is a task that wakes the
  // page's thread.
  const setTimer = window.setTimeout;
  window.setTimeout = function (...args) {
    cap.timers++;
    return setTimer.apply(this, args);
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    cap.messages++;
    return post.apply(this, args);
  };
  const drew = () => {
    cap.draws++;
    cap.at.push(performance.now());
    if (cap.at.length > 600) cap.at.shift();
  };
  const wrap = (proto, names) => {
    for (const name of names) {
      const inner = proto[name];
      if (typeof inner !== "function") continue;
      proto[name] = function (...args) {
        const r = inner.apply(this, args);
        drew();
        return r;
      };
    }
  };
  if (window.WebGLRenderingContext) wrap(WebGLRenderingContext.prototype, ["drawArrays", "drawElements"]);
  if (window.WebGL2RenderingContext) wrap(WebGL2RenderingContext.prototype, ["drawArrays", "drawElements"]);
  if (window.CanvasRenderingContext2D) wrap(CanvasRenderingContext2D.prototype, ["putImageData", "drawImage"]);
}

// ---- The browser's processes and threads, from /proc ----------------------------------------
function readProc(file) {
  try { return fs.readFileSync(file, "latin1"); } catch (e) { return null; }
}
function statFields(text) {
  return text.slice(text.lastIndexOf(")") + 2).split(" ");
}
// The kind of a chromium process: its --type (renderer, gpu-process, zygote, utility: then its
// --utility-sub-type, e.g. audio.mojom.AudioService), or "browser" for the browser itself.
function kindOf(pid) {
  const cmd = readProc(`/proc/${pid}/cmdline`) || "";
  const type = /--type=([a-z-]+)/.exec(cmd);
  if (!type) return "browser";
  if (type[1] !== "utility") return type[1];
  const sub = /--utility-sub-type=([A-Za-z.]+)/.exec(cmd);
  return sub ? sub[1].replace(/\.mojom\./, ".").replace(/Service$/, "") : "utility";
}
// Every process under rootPid: its kind, its CPU ticks (exited threads included), and each
// live thread's ticks and voluntary context switches, by thread name.
function snapshot(rootPid) {
  const parent = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readProc(`/proc/${name}/stat`);
    if (stat) parent.set(Number(name), Number(statFields(stat)[1]));
  }
  const procs = new Map();
  for (const pid of parent.keys()) {
    let p = pid;
    while (p > 1 && p !== rootPid) p = parent.get(p) || 0;
    if (p !== rootPid) continue;
    const stat = readProc(`/proc/${pid}/stat`);
    if (!stat) continue;
    const f = statFields(stat);
    const threads = new Map();
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch (e) { /* gone */ }
    for (const tid of tasks) {
      const ts = readProc(`/proc/${pid}/task/${tid}/stat`);
      const status = readProc(`/proc/${pid}/task/${tid}/status`);
      if (!ts || !status) continue;
      const tf = statFields(ts);
      const comm = ts.slice(ts.indexOf("(") + 1, ts.lastIndexOf(")"));
      const sw = /voluntary_ctxt_switches:\s*(\d+)/.exec(status);
      threads.set(tid, { comm, ticks: Number(tf[11]) + Number(tf[12]), switches: sw ? Number(sw[1]) : 0 });
    }
    procs.set(pid, { kind: kindOf(pid), ticks: Number(f[11]) + Number(f[12]), threads });
  }
  return procs;
}
// What the browser's processes spent between two snapshots, over elapsed seconds: by kind of
// process and, within each kind, by thread name (threads alive at both ends), in % of a core;
// wake-ups a second.
function spent(a, b, elapsed) {
  const pct = (ticks) => (100 * ticks) / kTicksPerSecond / elapsed;
  const kinds = new Map();
  let total = 0;
  let wakeups = 0;
  for (const [pid, after] of b) {
    const before = a.get(pid);
    const ticks = after.ticks - (before ? before.ticks : 0);
    total += ticks;
    const k = kinds.get(after.kind) || { ticks: 0, wakeups: 0, threads: new Map() };
    k.ticks += ticks;
    for (const [tid, t] of after.threads) {
      const t0 = before && before.threads.get(tid);
      if (!t0) continue;
      const th = k.threads.get(t.comm) || { ticks: 0, wakeups: 0 };
      th.ticks += t.ticks - t0.ticks;
      th.wakeups += t.switches - t0.switches;
      k.wakeups += t.switches - t0.switches;
      k.threads.set(t.comm, th);
    }
    kinds.set(after.kind, k);
  }
  for (const k of kinds.values()) wakeups += k.wakeups;
  const byKind = [...kinds.entries()].sort((x, y) => y[1].ticks - x[1].ticks)
    .map(([name, k]) => ({
      name, percent: pct(k.ticks), wakeups: k.wakeups / elapsed,
      threads: [...k.threads.entries()].filter(([, t]) => t.ticks > 0 || t.wakeups / elapsed >= 5)
        .sort((x, y) => y[1].ticks - x[1].ticks || y[1].wakeups - x[1].wakeups)
        .map(([comm, t]) => ({ comm, percent: pct(t.ticks), wakeups: t.wakeups / elapsed })),
    }));
  return { percent: pct(total), wakeups: wakeups / elapsed, byKind };
}
function report(label, use, elapsed, brief) {
  const kinds = use.byKind.filter((k) => k.percent >= 0.05 || k.wakeups >= 1)
    .map((k) => `${k.name} ${k.percent.toFixed(1)}`).join(", ");
  say(`${label}: chromium ${use.percent.toFixed(1)} % of a core (${kinds}), ${use.wakeups.toFixed(0)} wake-ups a second, over ${elapsed.toFixed(1)} s`);
  for (const k of brief ? [] : use.byKind) {
    if (k.percent < 0.05 && k.wakeups < 1) continue;
    const threads = k.threads.slice(0, 6)
      .map((t) => `${t.comm} ${t.percent.toFixed(1)} % ${t.wakeups.toFixed(0)}/s`).join(", ");
    say(`${label}:   ${k.name} ${k.percent.toFixed(1)} %, ${k.wakeups.toFixed(0)} wake-ups a second: ${threads}`);
  }
}
async function measureCpu(rootPid, forSeconds) {
  const a = snapshot(rootPid);
  const t0 = Date.now();
  await sleep(forSeconds * 1000);
  const b = snapshot(rootPid);
  const elapsed = (Date.now() - t0) / 1000;
  return { use: spent(a, b, elapsed), elapsed };
}

// ---- One build ----------------------------------------------------------------------------
function findChromium() {
  if (process.env.CORVALE_CHROMIUM) return process.env.CORVALE_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Fault("no chromium on PATH (scripts/bootstrap-web --chromium installs it)");
}
// The browser test's own flags (tests/web/e2e.js), so that both measure the same browser.
const kArgs = ["--enable-unsafe-swiftshader", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
  "--disable-default-apps", "--mute-audio"];
const launched = [];

async function measureBuild(build) {
  const args = kArgs.slice();
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, args,
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 60000,
  });
  launched.push(browser);
  try {
    const pid = browser.process().pid;
    const problems = [];
    const label = (what) => `${build.name}: ${what}`;
    // A page of the browser, watched for errors; with the game, its trace and a wait for a mode.
    const open = async (url) => {
      const page = await browser.newPage();
      page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
      page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
      page.on("requestfailed", (r) => problems.push(`failed request: ${r.url()}`));
      if (url === "about:blank") {
        await page.goto(url);
        return { page };
      }
      await page.evaluateOnNewDocument(pageHook);
      await page.goto(`${url}?no-logo&quick-camera&trace=${TRACE}`, { waitUntil: "load" });
      const trace = async () => (await page.evaluate((f) => {
        try { return Module.FS.readFile(f, { encoding: "utf8" }); } catch (e) { return ""; }
      }, TRACE)).split("\n").filter((l) => l.trim() !== "").map((l) => JSON.parse(l));
      const waitForMode = async (mode, bound) => {
        const deadline = Date.now() + bound * 1000;
        for (;;) {
          check(problems.length === 0, problems.join("; "));
          if ((await trace()).some((e) => e.event === "mode" && e.mode === mode)) return;
          check(Date.now() < deadline, `${build.name}: no ${mode} within ${bound} s`);
          await sleep(50);
        }
      };
      const middle = async () => {
        const r = await page.evaluate(() => {
          const b = document.getElementById("canvas").getBoundingClientRect();
          return { x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) };
        });
        await page.mouse.move(r.x, r.y);
        return r;
      };
      return { page, trace, waitForMode, middle };
    };

    const blank = await open("about:blank");
    await sleep(1000);
    const floor = await measureCpu(pid, kFloorSeconds);
    report(label("floor (a blank page)"), floor.use, floor.elapsed);
    await blank.page.close();

    const { page, trace, waitForMode, middle } = await open(build.url);
    await waitForMode("GM_STAGE_INTRO", 60);
    // The pointer in the picture (the camera does not scroll), and a click: the page has had
    // its first input, as a player's has, so the browser lets its sound start.
    const r = await middle();
    await page.mouse.click(r.x, r.y);
    // The intro's pans: every frame differs from the last, so every one is drawn.
    const i0 = await page.evaluate(() => [window.__idle.draws, performance.now()]);
    const introCpu = await measureCpu(pid, 1);
    const intro = await page.evaluate((n0) => {
      const at = window.__idle.at.slice(-(window.__idle.draws - n0));
      const gaps = at.slice(1).map((t, i) => t - at[i]).sort((x, y) => x - y);
      return { draws: window.__idle.draws - n0, ms: performance.now(), gaps };
    }, i0[0]);
    const gaps = intro.gaps;
    const rate = (1000 * intro.draws) / (intro.ms - i0[1]);
    report(label("stage intro"), introCpu.use, introCpu.elapsed, true);
    say(label(`stage intro: ${rate.toFixed(1)} frames drawn a second, ${gaps.length} intervals: median ${(gaps[Math.floor((gaps.length - 1) / 2)] || 0).toFixed(2)} ms, 99th percentile ${(gaps[Math.ceil(gaps.length * 0.99) - 1] || 0).toFixed(2)} ms`));

    await waitForMode("GM_BATTLE", 60);
    // The player aims up and back down, five presses each (the keyboard played with, as a
    // player's page has been), then leaves the keys alone: the idle turn is measured from 4 s
    // after the last key, once the page has settled as it stays for the rest of the turn.
    for (const key of ["ArrowUp", "ArrowDown"]) {
      for (let i = 0; i < 5; i++) {
        await page.keyboard.down(key);
        await sleep(60);
        await page.keyboard.up(key);
        await sleep(60);
      }
    }
    await sleep(4000);
    const w0 = await page.evaluate(() => [window.__idle.draws, window.__idle.timers, window.__idle.messages]);
    const d0 = w0[0];
    const idle = await measureCpu(pid, seconds);
    const after = await page.evaluate(() => ({
      draws: window.__idle.draws, timers: window.__idle.timers, messages: window.__idle.messages,
      sound: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none",
    }));
    report(label("idle turn"), idle.use, idle.elapsed);
    const perSecond = (n, n0) => ((n - n0) / idle.elapsed).toFixed(1);
    say(label(`idle turn: ${perSecond(after.draws, d0)} frames drawn a second; ${perSecond(after.timers, w0[1])} timers and ${perSecond(after.messages, w0[2])} messages started a second; the sound's context ${after.sound}`));

    // A shot: Space held a moment and let go. Its sound wakes a resting context: how soon.
    await page.keyboard.down("Space");
    await sleep(300);
    await page.keyboard.up("Space");
    const deadline = Date.now() + 10000;
    while (!(await trace()).some((e) => e.event === "launch")) {
      check(Date.now() < deadline, `${build.name}: Space launched no shell within 10 s`);
      await sleep(50);
    }
    await sleep(1000);
    const woke = await page.evaluate(() => {
      const rest = Module.corvaleSoundRest;
      return { sound: Module.SDL2.audioContext.state,
        rest: rest ? { rests: rest.rests, wakes: rest.wakes, lastWakeMs: rest.lastWakeMs } : null };
    });
    say(label(`the shot: the sound's context ${woke.sound}` + (woke.rest ?
      `; it rested ${woke.rest.rests} and woke ${woke.rest.wakes} times, the last wake ${woke.rest.lastWakeMs.toFixed(1)} ms after the voice started` :
      " (it never rests)")));
    check(problems.length === 0, problems.join("; "));
    await page.close();

    // A page nobody has touched: the pointer moved into the picture (else the view scrolls),
    // no click, no key, the idle turn from 4 s after the turn began.
    const untouched = await open(build.url);
    await untouched.waitForMode("GM_STAGE_INTRO", 60);
    await untouched.middle();
    await untouched.waitForMode("GM_BATTLE", 60);
    await sleep(4000);
    const u0 = await untouched.page.evaluate(() => window.__idle.draws);
    const still = await measureCpu(pid, seconds);
    const u1 = await untouched.page.evaluate(() => ({ draws: window.__idle.draws,
      sound: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none" }));
    report(label("idle turn, untouched page"), still.use, still.elapsed);
    say(label(`idle turn, untouched page: ${((u1.draws - u0) / still.elapsed).toFixed(1)} frames drawn a second; the sound's context ${u1.sound}`));
    check(problems.length === 0, problems.join("; "));
  } finally {
    await browser.close();
  }
}

const kWholeSeconds = builds.length * (2 * seconds + kFloorSeconds + 150);
const watchdog = setTimeout(() => {
  console.error(`web idle: FAIL: not done within ${kWholeSeconds} s`);
  for (const b of launched) if (b.process()) b.process().kill("SIGKILL");
  process.exit(1);
}, kWholeSeconds * 1000);

(async () => {
  say(`load average ${fs.readFileSync("/proc/loadavg", "latin1").split(" ").slice(0, 3).join(" ")}; cores allowed: ${execFileSync("sh", ["-c", "taskset -pc $$ | sed 's/.*: //'"]).toString().trim()}`);
  for (const build of builds) await measureBuild(build);
})().then(() => clearTimeout(watchdog), (e) => {
  console.error(`web idle: FAIL: ${e instanceof Fault ? e.message : e.stack}`);
  for (const b of launched) if (b.process()) b.process().kill("SIGKILL");
  process.exit(1);
});
