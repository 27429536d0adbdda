// The browser build on a phone: knitwalk-server serves it, Debian's chromium (headless,
// through the DevTools protocol) opens it as a 390 x 844 phone at 3 device pixels per CSS
// pixel with touch, a real tap on PLAY and a real drag reach the game, the autoplayer
// (?autoplay) plays level 1 to the win through the same input path, a reload finds the
// progress kept, and with the network gone the page still starts from its service worker.
// usage: node play.test.js SERVER BUILD_WEB [SCREENSHOT_DIR]
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [server, buildWeb, shots] = process.argv.slice(2);
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const mobileAgent = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36";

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
      if (m) resolve({ child, origin: m[1] });
    });
    child.on("exit", (code) => reject(new Error("knitwalk-server exited with " + code)));
  });
}

async function firstFrame(page, what) {
  await page.waitForFunction("window.knitwalk && window.knitwalk.firstFrameMs !== null", { timeout: 60000 })
    .catch(() => fail(what + ": no first frame within 60 s"));
}

async function preferences(page) {
  return JSON.parse(await page.evaluate("UTF8ToString(Module._kw_web_preferences())"));
}

async function shot(page, name) {
  if (shots) await page.screenshot({ path: path.join(shots, name) });
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "knitwalk-web-"));
  const { child, origin } = await startServer(dir);
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--disable-dev-shm-usage",
                "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + path.join(dir, "profile")];
  // The sandbox needs user namespaces that root in a container does not get.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
  try {
    const page = await browser.newPage();
    const log = [];
    page.on("console", (m) => log.push(m.text()));
    page.on("pageerror", (e) => fail("page error: " + e.message));
    await page.emulate({ viewport: phone, userAgent: mobileAgent });
    const url = origin + "/play/";

    await page.goto(url, { waitUntil: "load" });
    await firstFrame(page, "first load");
    const size = await page.evaluate("[Module.canvas.width, Module.canvas.height]");
    if (size[0] !== 390 * 3 || size[1] !== 844 * 3) fail("the canvas is " + size + " device pixels, not 1170x2532");
    await new Promise((r) => setTimeout(r, 1500));
    await shot(page, "home-phone.png");

    // A finger on PLAY (its place on the home screen) starts the level: the button goes.
    const play = { x: 195, y: 677 };
    const before = await page.screenshot({ clip: { x: play.x - 20, y: play.y - 10, width: 40, height: 20 } });
    await page.touchscreen.tap(play.x, play.y);
    await new Promise((r) => setTimeout(r, 1500));
    // A drag up the screen walks the player.
    await page.touchscreen.touchStart(195, 600);
    for (let i = 1; i <= 20; i++) {
      await page.touchscreen.touchMove(195, 600 - i * 6);
      await new Promise((r) => setTimeout(r, 50));
    }
    await page.touchscreen.touchEnd();
    const after = await page.screenshot({ clip: { x: play.x - 20, y: play.y - 10, width: 40, height: 20 } });
    if (Buffer.compare(before, after) === 0) fail("the tap on PLAY changed nothing on the screen");
    await shot(page, "playing-phone.png");

    // The service worker has the game's files before the network goes (below).
    await page.evaluate("navigator.serviceWorker.ready.then(() => true)");

    // Level 1 to the win: the autoplayer's fingers go through the input path the touches took.
    log.length = 0;
    await page.goto(url + "?autoplay", { waitUntil: "load" });
    await firstFrame(page, "autoplay");
    const startOfPlay = await preferences(page);  // what every launch changes is already in
    const deadline = Date.now() + 240000;
    while (!log.some((l) => /\[Autoplay\] .*level 1 won/.test(l))) {
      if (Date.now() > deadline) fail("level 1 not won within 240 s; log:\n" + log.slice(-20).join("\n"));
      await new Promise((r) => setTimeout(r, 500));
    }
    await shot(page, "won-phone.png");
    // IndexedDB is written in the background: the reload waits for the save to end, as a
    // player's next visit comes after it.
    // The autoplayer plays on: the preferences are taken once a save has ended with none
    // of them changed since.
    let won = await preferences(page);
    for (let tries = 0; ; ++tries) {
      await page.waitForFunction("Module._kw_web_saved() === 1", { timeout: 30000, polling: 50 })
        .catch(() => fail("the data folder was not saved within 30 s of the win"));
      const now = await preferences(page);
      if (JSON.stringify(now) === JSON.stringify(won)) break;
      if (tries === 20) fail("the preferences never stood still after the win");
      won = now;
    }
    // The progress: the level reached and the levels played and won. The rest of what the
    // play wrote (the wool of the level on the way, what is worn) a new launch may reset.
    const changed = Object.keys(won).filter((k) => /^LEVEL/.test(k) &&
                                                  JSON.stringify(won[k]) !== JSON.stringify(startOfPlay[k]));
    if (!(won.LEVEL1 >= 2)) fail("after the win the level is " + JSON.stringify(won.LEVEL1) + ", not 2 or more");

    // A reload (the tab's storage kept) finds the progress.
    await page.goto(url, { waitUntil: "load" });
    await firstFrame(page, "reload");
    const kept = await preferences(page);
    for (const k of changed)
      if (JSON.stringify(kept[k]) !== JSON.stringify(won[k]))
        fail("after the reload " + k + " is " + JSON.stringify(kept[k]) + ", not " + JSON.stringify(won[k]));
    await new Promise((r) => setTimeout(r, 1000));
    await shot(page, "reloaded-phone.png");

    // Offline: the page and the game come from the service worker.
    await page.setOfflineMode(true);
    await page.goto(url, { waitUntil: "load" });
    await firstFrame(page, "offline");
    const offline = await preferences(page);
    for (const k of changed)
      if (JSON.stringify(offline[k]) !== JSON.stringify(won[k])) fail("offline, " + k + " lost its value");
    console.log("ok: touch reached the game, level 1 won, kept " + changed.join(", ") +
                " across a reload, started offline");
  } finally {
    await browser.close();
    child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  if (!process.exitCode) console.error("FAIL: " + e.message);
  process.exitCode = 1;
});
