// The browser build on a phone: knitwalk-server serves it, Debian's chromium (headless,
// through the DevTools protocol) opens it as a 390 x 844 phone at 3 device pixels per CSS
// pixel with touch, and level 1 is won with touches alone: the page runs the autoplayer as
// a guide (?guide), which decides but touches nothing, and this driver performs what it
// would do as real touch events. The win is written when the tab is closed at once; the
// reopened page finds it; hiding the page suspends the game and pauses the SDK, whose
// session upload reaches the page's own server; shown again it plays on; with the network
// gone the page still starts from its service worker.
// Every wait is for a state the page reports, with a generous deadline.
// usage: node play.test.js SERVER BUILD_WEB [SCREENSHOT_DIR]
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [server, buildWeb, shots] = process.argv.slice(2);
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const mobileAgent = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
  throw new Error(message);
}

function startServer(dir) {
  return new Promise((resolve, reject) => {
    const db = path.join(dir, "server.sqlite");
    const child = spawn(server, ["--port", "0", "--db", db, "--web", buildWeb], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/[^\s]+)/);
      if (m) resolve({ child, origin: m[1], db });
    });
    child.on("exit", (code) => reject(new Error("knitwalk-server exited with " + code)));
  });
}

// Polls `probe` (evaluated in the page) until `ok` holds for its value; the value.
async function until(page, probe, ok, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await page.evaluate(probe);
    if (value !== null && ok(value)) return value;
    if (Date.now() > deadline) fail(what + " within " + seconds + " s; last seen " + JSON.stringify(value));
    await sleep(100);
  }
}

const state = (page) => page.evaluate("knitwalk.state()");

async function firstFrame(page, what) {
  await page.waitForFunction("window.knitwalk && window.knitwalk.firstFrameMs !== null", { timeout: 90000 })
    .catch(() => fail(what + ": no first frame within 90 s"));
}

async function canvasFills(page, perCss) {
  const size = await page.evaluate(`(() => { const r = Module.canvas.getBoundingClientRect();
    return [r.width, r.height, Module.canvas.width, Module.canvas.height]; })()`);
  const want = [390, 844, Math.round(390 * perCss), Math.round(844 * perCss)];
  if (JSON.stringify(size) !== JSON.stringify(want))
    fail("the canvas is " + size.slice(0, 2) + " CSS pixels and " + size.slice(2) + " of its own, not " +
         want.slice(0, 2) + " and " + want.slice(2));
}

async function preferences(page) {
  return JSON.parse(await page.evaluate("UTF8ToString(Module._kw_web_preferences())"));
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name) });
}

// What the guide's fingers did, performed as touches: a finger's down waits for the game to
// take a frame, so that a tap's release is not seen in the frame of its press.
async function perform(page, events, fingers) {
  let n = 0;
  for (const e of events) {
    const held = fingers.get(e.finger);
    if (e.type === "down") {
      if (held) await held.end();
      const frames = (await state(page)).frames;
      fingers.set(e.finger, await page.touchscreen.touchStart(e.x, e.y));
      await until(page, "knitwalk.state()", (s) => s.frames > frames, 30, "no frame after a touch");
    } else if (held && e.type === "move") {
      await held.move(e.x, e.y);
    } else if (held && e.type === "up") {
      await held.end();
      fingers.delete(e.finger);
    }
    ++n;
  }
  return n;
}

// Plays by the guide until `done(guide)`; the number of touch events performed.
async function followGuide(page, done, seconds, onGuide) {
  const fingers = new Map();
  const deadline = Date.now() + seconds * 1000;
  let performed = 0, guide = null;
  for (;;) {
    guide = await page.evaluate("knitwalk.guide()");
    if (guide) performed += await perform(page, guide.events, fingers);
    if (guide && done(guide)) break;
    if (guide && onGuide) await onGuide(guide, performed);
    if (Date.now() > deadline)
      fail("the guide's play did not end within " + seconds + " s: " + JSON.stringify(guide));
    await sleep(60);  // how often a driver looks: the guide's decisions wait for it
  }
  for (const h of fingers.values()) await h.end();
  return performed;
}

function sqlite(db, query) {
  return execFileSync("sqlite3", [db, query], { encoding: "utf8" }).trim();
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "knitwalk-web-"));
  const { child, origin, db } = await startServer(dir);
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--disable-dev-shm-usage",
                "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + path.join(dir, "profile")];
  // The sandbox needs user namespaces that root in a container does not get.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args,
                                           protocolTimeout: 120000 });
  const open = async () => {
    const page = await browser.newPage();
    page.on("pageerror", (e) => fail("page error: " + e.message));
    await page.emulate({ viewport: phone, userAgent: mobileAgent });
    return page;
  };
  const url = origin + "/play/";
  try {
    let page = await open();
    await page.goto(url + "?guide", { waitUntil: "load" });
    await firstFrame(page, "first load");
    // The canvas fills the phone's page, drawn at 1.5 canvas pixels per CSS pixel (the cap
    // where WebGL is drawn by the CPU, as here) and scaled up by the browser.
    await canvasFills(page, 1.5);
    const startOfPlay = await preferences(page);  // what every launch changes is already in
    await until(page, "knitwalk.guide()", (g) => g.phase === "home" && g.events.length === 0, 60,
                "the home screen was not shown");
    await shot(page, "home-phone.png");

    // Level 1, by touches alone.
    let shotTaken = false;
    const performed = await followGuide(page, (g) => g.won.includes(1), 300, async (g, n) => {
      if (!shotTaken && g.phase === "playing" && n > 60) {
        shotTaken = true;
        await shot(page, "playing-phone.png");
      }
    });
    if (performed < 20) fail("level 1 won with only " + performed + " touch events: not by the touches");
    const won = await until(page, "UTF8ToString(Module._kw_web_preferences())", (p) => JSON.parse(p).LEVEL1 >= 2, 30,
                            "the level reached after the win is not 2").then(JSON.parse);
    // The progress: the level reached and the levels played and won. The rest of what the
    // play wrote (the wool of the level on the way, what is worn) a new launch may reset.
    const changed = Object.keys(won).filter((k) => /^LEVEL/.test(k) &&
                                                  JSON.stringify(won[k]) !== JSON.stringify(startOfPlay[k]));
    await shot(page, "won-phone.png");
    // The service worker has the game's files before the network goes (below).
    await page.evaluate("navigator.serviceWorker.ready.then(() => true)");

    // Closed at once, no wait for a save: the page's pagehide save keeps the win.
    await page.close();
    page = await open();
    await page.goto(url, { waitUntil: "load" });
    await firstFrame(page, "reopened");
    const kept = await preferences(page);
    for (const k of changed)
      if (JSON.stringify(kept[k]) !== JSON.stringify(won[k]))
        fail("after closing and reopening " + k + " is " + JSON.stringify(kept[k]) + ", not " + JSON.stringify(won[k]));
    await shot(page, "reloaded-phone.png");

    // Hidden, as a phone app going to the background: the game is suspended and the SDK
    // pauses, which ends its session and uploads it to the page's own origin.
    const uploads = [];
    page.on("response", async (r) => {
      if (r.request().method() === "POST" && new URL(r.url()).pathname === "/v6/analytics/session")
        uploads.push({ status: r.status(), body: await r.json().catch(() => null) });
    });
    await until(page, "knitwalk.state()", (s) => s.frames > 10 && s.saved, 60, "the reopened game did not settle");
    const cdp = await page.createCDPSession();
    const { windowId } = await cdp.send("Browser.getWindowForTarget");
    await cdp.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "minimized" } });
    await until(page, "knitwalk.state()", (s) => s.visibility === "hidden" && s.suspended && s.paused, 30,
                "hidden, the game was not suspended and paused");
    const hiddenAt = (await state(page)).frames;
    const deadline = Date.now() + 60000;
    while (!uploads.some((u) => u.status === 200 && u.body && u.body.key)) {
      if (Date.now() > deadline) fail("no session upload reached the server after the page was hidden: " + JSON.stringify(uploads));
      await sleep(100);
    }
    const key = uploads.find((u) => u.status === 200 && u.body && u.body.key).body.key;
    if (sqlite(db, "SELECT count(*) FROM sessions WHERE key = '" + String(key).replace(/'/g, "''") + "'") !== "1")
      fail("the server answered the upload of session " + key + " but does not hold it");
    // The first page's session, with its win, arrives too (at its close or from the queue).
    await until(page, "0", () => Number(sqlite(db, "SELECT count(*) FROM sessions WHERE nb_win >= 1")) >= 1, 60,
                "the session of the win never reached the server");
    if ((await state(page)).frames > hiddenAt + 1) fail("the hidden page went on drawing frames");
    await cdp.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "normal" } });
    await until(page, "knitwalk.state()", (s) => s.visibility === "visible" && !s.suspended && !s.paused &&
                s.frames > hiddenAt + 5, 30, "shown again, the game did not resume");

    // Offline: the page and the game come from the service worker.
    // It also gets the device's full pixels when asked (?ratio=3).
    await page.setOfflineMode(true);
    await page.goto(url + "?ratio=3", { waitUntil: "load" });
    await firstFrame(page, "offline");
    await canvasFills(page, 3);
    const offline = await preferences(page);
    for (const k of changed)
      if (JSON.stringify(offline[k]) !== JSON.stringify(won[k])) fail("offline, " + k + " lost its value");
    console.log("ok: level 1 won by " + performed + " touch events, kept " + changed.join(", ") +
                " across a close, suspended and uploaded when hidden, started offline");
  } finally {
    await browser.close();
    child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  if (!process.exitCode) console.error("FAIL: " + e.message);
  process.exitCode = 1;
});
