// The duel with a friend in a real browser, through corvale-server on this machine: the page
// that makes a room shows its code and the link that joins it; a native corvale-sim joins with
// the code and the two play a whole duel, the page's trace the same as the program's line for
// line; a program makes the room and a page joins by the link; two pages meet; and a page over
// https duels over wss through the reverse proxy (when given its address).
//
// usage: node duel.js URL SIM DATA_DIR WORK_DIR SERVER [HTTPS_URL]
//   URL serves the page from corvale-server (which relays at SERVER, HOST:PORT); SIM is
//   corvale-sim; HTTPS_URL the same page through nginx over TLS.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawn, execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [url, sim, dataDir, work, server, httpsUrl] = process.argv.slice(2);
if (!server) {
  console.error("usage: node duel.js URL SIM DATA_DIR WORK_DIR SERVER [HTTPS_URL]");
  process.exit(2);
}
const TRACE = "/tmp/duel.trace";
// Both sides play with the same settings: the duel refuses any that differ.
const SETTINGS = ["--quick-camera"];
const started = Date.now();
const note = (text) => console.log(`web duel: ${text}`);
class Fault extends Error {}
function check(ok, text) {
  if (!ok) throw new Fault(text);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function findChromium() {
  if (process.env.CORVALE_CHROMIUM) return process.env.CORVALE_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Fault("no chromium on PATH (scripts/bootstrap-web --chromium installs it)");
}

const launched = [];
const children = [];
async function browser(extra = []) {
  const args = ["--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    "--disable-default-apps", "--mute-audio", "--autoplay-policy=no-user-gesture-required",
    // Two pages of one test play at once: neither is held back as a tab out of sight.
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows"].concat(extra);
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const b = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 60000 });
  launched.push(b);
  return b;
}

// A page of the game: its console kept, its trace read from the page's files, keys sent.
async function open(b, address, name) {
  const page = await b.newPage();
  const t = { page, name, lines: [], problems: [] };
  page.on("console", (m) => t.lines.push(m.text()));
  // A program that exits with a status other than 0 is an "ExitStatus" to the page: no fault.
  page.on("pageerror", (e) => {
    if (!/^ExitStatus/.test(e.message)) t.problems.push(`${name}: ${e.message}`);
  });
  await page.goto(address, { waitUntil: "load" });
  t.trace = async () => {
    const text = await page.evaluate((f) => {
      try { return Module.FS.readFile(f, { encoding: "utf8" }); } catch (e) { return ""; }
    }, TRACE);
    return text;
  };
  t.ended = async () => /"event": "end"/.test(await t.trace());
  t.waitFor = async (what, seconds, test) => {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      check(t.problems.length === 0, t.problems.join("; "));
      const got = await test();
      if (got) return got;
      check(Date.now() < deadline, `${name}: ${what} did not happen within ${seconds} s ` +
        `(its last lines: ${t.lines.slice(-4).join(" | ")})`);
      await sleep(50);
    }
  };
  // The page's player: a short shot whenever its tank acts (keys count only then), Enter for
  // the banner between stages and Space for the last screen.
  t.playing = true;
  t.play = async () => {
    await page.mouse.move(400, 300);
    // The logo plays out by itself.
    while (t.playing && !/GM_STAGE_INTRO/.test(await t.trace())) await sleep(100);
    while (t.playing && !(await t.ended())) {
      try {
        await page.keyboard.down(" ");
        await sleep(60);
        await page.keyboard.up(" ");
        await page.keyboard.press("Enter");
      } catch (e) { break; }
      await sleep(150);
    }
  };
  return t;
}

// A corvale-sim of the duel, its trace and messages kept.
function runSim(args, base) {
  const out = fs.openSync(`${base}.out`, "w");
  const err = fs.openSync(`${base}.err`, "w");
  const child = spawn(sim, ["--data", dataDir].concat(args), { stdio: ["ignore", out, err] });
  children.push(child);
  const s = { child, out: `${base}.out`, err: `${base}.err`, status: null };
  s.done = new Promise((resolve) => child.on("exit", (code, signal) => {
    s.status = code === null ? 128 : code;
    resolve(s.status);
  }));
  s.messages = () => fs.readFileSync(s.err, "utf8");
  s.trace = () => fs.readFileSync(s.out, "utf8");
  s.wait = async (what, seconds) => {
    const timer = sleep(seconds * 1000).then(() => "timeout");
    const got = await Promise.race([s.done, timer]);
    check(got !== "timeout", `corvale-sim did not end within ${seconds} s (${what})`);
    return got;
  };
  return s;
}
const codeOf = (text) => {
  const m = /invite code ([0-9A-Z]{4}-[0-9A-Z]{4})/.exec(text);
  return m ? m[1] : null;
};
const lastLine = (text) => text.trim().split("\n").pop() || "";

// ---- A page makes the room, a program joins it: a whole duel -------------------------------
async function pageInvitesProgramJoins(b) {
  const t = await open(b, `${url}?invite&quick-camera&mute&trace=${TRACE}`, "inviting page");
  const code = await t.waitFor("the invite code", 30, () =>
    t.page.evaluate(() => { const e = document.getElementById("duel-code"); return e && e.textContent; }));
  check(/^[0-9A-Z]{4}-[0-9A-Z]{4}$/.test(code), `the page shows ${code} as its code`);
  check(t.lines.some((l) => l === `corvale: invite code ${code}`),
    `the page's program did not say "corvale: invite code ${code}"`);
  const link = await t.page.evaluate(() => document.getElementById("duel-link").href);
  const expected = new URL(`index.html?join=${code}&quick-camera`, url).href;
  check(link === expected, `the page's link is ${link}, not ${expected}`);
  await t.page.click("#duel-copy");
  await t.waitFor("the copy's answer", 5, () =>
    t.page.evaluate(() => document.getElementById("duel-copy").textContent === "Copied"));
  note(`the page shows the code ${code} and the link ${link}, copied`);

  const s = runSim(["--duel", "--join", code, "--server", server, "--player", "aim"].concat(SETTINGS),
    path.join(work, "join"));
  await t.waitFor("the pairing", 30, () =>
    t.page.evaluate(() => !document.getElementById("duel-box")));
  const playing = t.play();
  const status = await s.wait("a whole duel with a page", 600);
  await t.waitFor("the page's end", 60, () => t.ended()).finally(async () => {
    fs.writeFileSync(path.join(work, "page.jsonl"), await t.trace());
    fs.writeFileSync(path.join(work, "page.err"), t.lines.join("\n") + "\n");
  });
  t.playing = false;
  await playing;
  const pageTrace = await t.trace();
  check(status === 0, `corvale-sim ended with ${status}: ${s.messages()}`);
  const end = JSON.parse(lastLine(pageTrace));
  check(end.result === "player1" || end.result === "player2", `the page's duel ended ${lastLine(pageTrace)}`);
  check(pageTrace === s.trace(), `the page's trace and the program's differ ` +
    `(${pageTrace.split("\n").length} and ${s.trace().split("\n").length} lines; see ${work})`);
  const stages = (pageTrace.match(/"event": "stage_result"/g) || []).length;
  note(`a whole duel, page against program (${stages} stages, won by ${end.result}): ` +
    `the two traces are the same, ${pageTrace.split("\n").length - 1} lines`);
  check(t.problems.length === 0, t.problems.join("; "));
  await t.page.close();
}

// ---- A program makes the room, a page joins by the link: the duel runs, Escape ends both ------
async function programInvitesPageJoins(b, base, what) {
  const s = runSim(["--duel", "--invite", "--server", server, "--player", "aim"].concat(SETTINGS),
    path.join(work, `host-${what}`));
  let code = null;
  const deadline = Date.now() + 30000;
  while (!(code = codeOf(s.messages())) && Date.now() < deadline) await sleep(50);
  check(code, `corvale-sim printed no invite code: ${s.messages()}`);
  const t = await open(b, `${base}index.html?join=${code}&quick-camera&mute&trace=${TRACE}`,
    `joining page (${what})`);
  const relayUrl = await t.page.evaluate(() => Module.corvaleRelayUrl);
  // The page's own turn, then its person leaves: both sides end, each with its line.
  await t.waitFor("the duel's first stage", 90, async () =>
    /"mode": "GM_BATTLE"/.test(await t.trace()));
  const before = (await t.trace()).split("\n").length;
  const leaveBy = Date.now() + 60000;
  while (!(await t.ended())) {
    await t.page.keyboard.press("Escape");
    await sleep(200);
    check(Date.now() < leaveBy, "Escape did not end the page's duel within 60 s");
  }
  const status = await s.wait("the page leaving", 60);
  check(status === 3, `corvale-sim ended with ${status} when the page left: ${s.messages()}`);
  check(/the other person left/.test(s.messages()), `corvale-sim said: ${s.messages()}`);
  const mine = await t.trace();
  check(/"result": "quit"/.test(lastLine(mine)), `the page ended ${lastLine(mine)}`);
  // Up to where each ended, the same game.
  const a = mine.trim().split("\n").slice(0, -1);
  const c = s.trace().trim().split("\n").slice(0, -1);
  const n = Math.min(a.length, c.length);
  check(n >= before - 1 && a.slice(0, n).join("\n") === c.slice(0, n).join("\n"),
    `the page's game and the program's part before the end (${n} lines)`);
  note(`${what}: a program made the room, the page joined by the link (${relayUrl}); ` +
    `${n} lines the same, Escape in the page ended both (status ${status} there)`);
  await t.page.close();
  return relayUrl;
}

// ---- Two pages: one makes the room, the other joins it -------------------------------------
async function twoPages(b1, b2) {
  const a = await open(b1, `${url}?invite&quick-camera&mute&trace=${TRACE}`, "first page");
  const code = await a.waitFor("the invite code", 30, () =>
    a.page.evaluate(() => { const e = document.getElementById("duel-code"); return e && e.textContent; }));
  const link = await a.page.evaluate(() => document.getElementById("duel-link").href);
  const c = await open(b2, `${link}&mute&trace=${TRACE}`, "second page");
  const plays = [a.play(), c.play()];
  // Through a stage to the next one, then the first page's person closes it.
  await a.waitFor("the second stage", 240, async () =>
    ((await a.trace()).match(/"event": "stage_result"/g) || []).length >= 1);
  a.playing = false;
  await plays[0];
  await a.page.close();
  await c.waitFor("the second page's end", 60, () => c.ended());
  c.playing = false;
  await plays[1];
  const end = lastLine(await c.trace());
  check(/"result": "(left|lost)"/.test(end), `the second page ended ${end}`);
  check(c.lines.some((l) => /the other person left|connection to the other person/.test(l)),
    `the second page said: ${c.lines.slice(-3).join(" | ")}`);
  note(`two pages met in room ${code}, played a stage, and the second page ended when the first closed (${end})`);
  await c.page.close();
}

// ---- A page asked to host or join an address says in one line that it cannot ---------------
async function noUdp(b) {
  for (const query of ["host", "join=192.0.2.7"]) {
    const t = await open(b, `${url}?${query}&mute`, `?${query}`);
    await t.waitFor("its one line", 60, async () => t.lines.some((l) => /a page can open no UDP sockets/.test(l)));
    await t.waitFor("its end", 30, () => t.page.evaluate(() =>
      /has ended/.test(document.body.innerText)));
    await t.page.close();
  }
  note("?host and ?join=ADDRESS say that a page can open no UDP sockets, and end");
}

async function main() {
  const b = await browser();
  const b2 = await browser();
  try {
    await noUdp(b);
    // CORVALE_WEB_DUEL_ONLY=wss runs the last part alone, to look at the proxy.
    if (process.env.CORVALE_WEB_DUEL_ONLY !== "wss") {
      await pageInvitesProgramJoins(b);
      await programInvitesPageJoins(b, url, "over ws");
      await twoPages(b, b2);
    }
    if (httpsUrl) {
      const bs = await browser(["--ignore-certificate-errors"]);
      const relayUrl = await programInvitesPageJoins(bs, httpsUrl, "over wss through nginx");
      check(relayUrl.startsWith("wss://"), `the page over https relayed at ${relayUrl}`);
    }
    note(`${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    for (const x of launched) await x.close().catch(() => {});
  }
}

// However anything hangs, the test ends by itself, everything it started killed.
const kWholeTestSeconds = 840;
const watchdog = setTimeout(() => {
  console.error(`web duel: FAIL: the test did not end within ${kWholeTestSeconds} s`);
  console.log("0 passed, 1 failed");
  for (const x of launched) if (x.process()) x.process().kill("SIGKILL");
  for (const c of children) c.kill("SIGKILL");
  process.exit(1);
}, kWholeTestSeconds * 1000);

main().then(() => {
  clearTimeout(watchdog);
  for (const c of children) c.kill("SIGKILL");
  console.log("1 passed, 0 failed");
  // Now, not once the bounds of the waits that are over have run out too (their timers are
  // still set: the whole duel's alone is 600 s).
  process.exit(0);
}, (e) => {
  console.error(`web duel: FAIL: ${e instanceof Fault ? e.message : e.stack}`);
  console.log("0 passed, 1 failed");
  for (const c of children) c.kill("SIGKILL");
  for (const x of launched) if (x.process()) x.process().kill("SIGKILL");
  process.exit(1);
});
