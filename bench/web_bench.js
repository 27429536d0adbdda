// The browser build's figures in headless chromium as a phone (390 x 844, 3 device pixels
// per CSS pixel): bytes downloaded on a first visit (as sent, compressed), time from
// navigation to the first frame, and the frame rate while the autoplayer plays level 1, with
// where the frame's time goes: the program's frame on the page's thread (its drawing apart),
// and the rest (the GPU process: the canvas's rasterising, the page's composite).
// usage: node web_bench.js SERVER BUILD_WEB [SECONDS [DEVICE_PIXEL_RATIO [PAGE_PARAMETERS]]]
//   (scripts/test-web.sh --bench ...); PAGE_PARAMETERS e.g. "ratio=2" (canvas pixels per CSS
//   pixel at most), "finish" (each frame waits for the GPU: its drawing then counts it) or
//   "intervals" (the 3D's scale follows the time between frames, not the GPU's timer).
//   KW_WEB_SHOT=FILE.png: a screenshot of the page at the end.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [server, buildWeb, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 10);
const ratio = Number(process.argv[5] || 3);
const extra = process.argv[6] || "";

function startServer(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn(server, ["--port", "0", "--db", path.join(dir, "s.sqlite"), "--web", buildWeb],
                        { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/[^\s]+)/);
      if (m) resolve({ child, origin: m[1] });
    });
    child.on("exit", (code) => reject(new Error("knitwalk-server exited with " + code)));
  });
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "knitwalk-bench-"));
  const { child, origin } = await startServer(dir);
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--disable-dev-shm-usage",
                "--user-data-dir=" + path.join(dir, "profile")];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args });
  try {
    const page = await browser.newPage();
    await page.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: ratio, isMobile: true, hasTouch: true },
                         userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile" });
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    let bytes = 0;
    cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
    // Frame intervals as the page sees them: the game's frame runs in the same animation frame.
    await page.evaluateOnNewDocument(() => {
      window.kwFrames = [];
      let last = 0;
      const tick = (t) => { if (last) window.kwFrames.push([t, t - last]); last = t; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    await page.goto(origin + "/play/?autoplay" + (extra ? "&" + extra : ""), { waitUntil: "load" });
    await page.waitForFunction("window.knitwalk && window.knitwalk.firstFrameMs !== null", { timeout: 60000 });
    const firstFrame = await page.evaluate("window.knitwalk.firstFrameMs");
    await new Promise((r) => setTimeout(r, 1000));
    const s0 = await page.evaluate("knitwalk.state()");
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const s1 = await page.evaluate("knitwalk.state()");
    const canvas = await page.evaluate("[Module.canvas.width, Module.canvas.height]");
    // $KW_WEB_SHOT: the page as it is at the end, at the 3D's scale reached.
    if (process.env.KW_WEB_SHOT) await page.screenshot({ path: process.env.KW_WEB_SHOT });
    const frames = await page.evaluate("window.kwFrames");
    const after = frames.filter(([t]) => t > firstFrame + 1000 && t <= firstFrame + 1000 + seconds * 1000);
    const total = after.reduce((s, [, d]) => s + d, 0);
    const worst = after.reduce((m, [, d]) => Math.max(m, d), 0);
    const over50 = after.filter(([, d]) => d > 50).length;
    console.log("phone 390x844 CSS pixels at device pixel ratio " + ratio + (extra ? ", " + extra : "") + ": canvas " +
                canvas[0] + "x" + canvas[1]);
    console.log("download (compressed, first visit): " + (bytes / 1e6).toFixed(2) + " MB");
    console.log("navigation to first frame: " + firstFrame.toFixed(0) + " ms");
    console.log("frames per second over " + seconds + " s of play after the first second: " +
                (after.length / (total / 1000)).toFixed(1) + " (worst frame " + worst.toFixed(1) + " ms, " + over50 +
                " of " + after.length + " over 50 ms)");
    const n = s1.frames - s0.frames;
    const frameMs = (s1.frameMs - s0.frameMs) / n, drawMs = (s1.drawMs - s0.drawMs) / n;
    console.log("per frame: " + (total / after.length).toFixed(1) + " ms apart; the program's frame " + frameMs.toFixed(1) +
                " ms on the page's thread (update " + (frameMs - drawMs).toFixed(1) + " ms, drawing " + drawMs.toFixed(1) +
                " ms), the rest " + (total / after.length - frameMs).toFixed(1) + " ms");
    // The 3D's scale at the end (the controller's choice; absent from older builds) and the
    // GPU's own time per frame where its timer is used.
    if (s1.sceneScale !== undefined) {
      const g = s1.gpuFrames - s0.gpuFrames;
      console.log("3D at " + (s1.sceneScale * 100).toFixed(1) + " % of the canvas (" +
                  Math.round(canvas[0] * s1.sceneScale) + "x" + Math.round(canvas[1] * s1.sceneScale) + ")" +
                  (g > 0 ? ", the GPU's time " + ((s1.gpuMs - s0.gpuMs) / g).toFixed(1) + " ms a frame" : ""));
    }
  } finally {
    await browser.close();
    child.kill("SIGTERM");
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error("web_bench: " + e.message);
  process.exitCode = 1;
});
