// The page's figures, printed as a table:
//   node tests/web/bench.mjs BUILD_WEB_DIR [--native PATH] [--runs N]
// - what a first visit transfers (the build's files, gzipped);
// - navigation to the first menu frame in headless Chromium on loopback,
//   a first visit (nothing cached) and a second (the service worker's cache);
// - frame times of level 1 played by touch as a player does (PLAY, then a
//   swing every 0.7 s), from requestAnimationFrame stamps, beside the native
//   window's playing the same way (its recorded frame times, under Xvfb),
//   both on Mesa's llvmpipe at 540x960 and with frames unthrottled. (The bot
//   would not do: it steps the fixed frame time, several steps to a frame.)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { launchBrowser } from './browser.mjs';
import { serve } from './server.mjs';
import { dump, tapButton } from './game.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values, positionals: args } = parseArgs({
  options: { native: { type: 'string', default: path.join(here, '..', '..', 'build', 'crumblo') }, runs: { type: 'string', default: '5' } },
  allowPositionals: true,
});
const native = path.resolve(values.native);
const runs = Number(values.runs);
const build = args[0];
if (!build || !fs.existsSync(path.join(build, 'index.html'))) {
  console.error('usage: node tests/web/bench.mjs BUILD_WEB_DIR [--native PATH] [--runs N]');
  process.exit(2);
}
const SIZE = { width: 540, height: 960 };
// The level's frames: from this long after PLAY...
const FROM_S = 0.5;
// ...to this long after it (level 1 is won and celebrated within it).
const TO_S = 7.5;
// A swing this often after PLAY.
const SWING_S = 0.7;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const frameRow = (name, ms) =>
  `${name.padEnd(30)} ${String(ms.length).padStart(6)} ${median(ms).toFixed(2).padStart(8)} ${quantile(ms, 0.9).toFixed(2).padStart(8)} ${quantile(ms, 0.99).toFixed(2).padStart(8)} ${Math.max(...ms).toFixed(2).padStart(8)} ${(1000 / median(ms)).toFixed(1).padStart(7)}`;

// 1. Transfer size of a first visit.
function transfer() {
  let raw = 0;
  let gz = 0;
  const rows = [];
  for (const f of fs.readdirSync(build).sort()) {
    const file = path.join(build, f);
    if (!fs.statSync(file).isFile() || !/\.(html|js|wasm|data|webmanifest|png)$/.test(f) || f === 'sw.js') continue;
    const bytes = fs.readFileSync(file);
    const z = zlib.gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gz += z;
    rows.push(`  ${f.padEnd(28)} ${(bytes.length / 1e6).toFixed(2).padStart(7)} MB  ${(z / 1e6).toFixed(2).padStart(7)} MB gzipped`);
  }
  console.log('first visit transfer (the page, its script, wasm, data, manifest and icons):');
  console.log(rows.join('\n'));
  console.log(`  ${'all'.padEnd(28)} ${(raw / 1e6).toFixed(2).padStart(7)} MB  ${(gz / 1e6).toFixed(2).padStart(7)} MB gzipped`);
}

// Records every animation frame's stamp and the first one in which the
// game's state shows the main menu (read at the start of the next frame,
// so at most one frame late), from navigation start.
function watchFrames() {
  window.__stamps = [];
  window.__menuAt = null;
  const tick = (t) => {
    window.__stamps.push(t);
    if (window.__menuAt === null && window.crumblo && window.crumblo.dumpState) {
      const raw = window.crumblo.dumpState();
      const s = typeof raw === 'string' ? JSON.parse(raw) : raw;
      if (s && s.scene === 1 && s.buttons.some((b) => b.handler === 'PlayBtnFunc')) window.__menuAt = t;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function waitForMenu(page, seconds = 120) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const at = await page.evaluate(() => window.__menuAt);
    if (at !== null) return at;
    if (Date.now() > end) throw new Error('the menu did not come up');
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function navigation(browser, server) {
  const first = [];
  const second = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ ...SIZE, deviceScaleFactor: 1 });
    await page.evaluateOnNewDocument(watchFrames);
    await page.goto(server.url);
    first.push(await waitForMenu(page));
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
    });
    await page.goto(server.url);
    second.push(await waitForMenu(page));
    await context.close();
  }
  const show = (xs) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  console.log(`navigation to the first menu frame, headless Chromium on loopback, ${runs} runs:`);
  console.log(`  first visit   ${show(first)}`);
  console.log(`  second visit  ${show(second)} (from the service worker's cache)`);
}

async function pageFrames(browser, server) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ ...SIZE, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  await page.evaluateOnNewDocument(watchFrames);
  await page.goto(server.url);
  await waitForMenu(page);
  // Half a second on the menu, as the native run below presses PLAY at 1 s.
  await new Promise((r) => setTimeout(r, 500));
  await tapButton(page, await dump(page), 'PlayBtnFunc');
  const playAt = await page.evaluate(() => performance.now());
  for (let t = SWING_S; t < TO_S; t += SWING_S) {
    const now = await page.evaluate(() => performance.now());
    await new Promise((r) => setTimeout(r, Math.max(0, playAt + t * 1000 - now)));
    await page.touchscreen.tap(SIZE.width / 2, SIZE.height / 2);
  }
  await new Promise((r) => setTimeout(r, 300));
  const stamps = await page.evaluate(() => window.__stamps);
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const e = gl && gl.getExtension('WEBGL_debug_renderer_info');
    return e ? gl.getParameter(e.UNMASKED_RENDERER_WEBGL) : '?';
  });
  await context.close();
  const ms = [];
  for (let i = 1; i < stamps.length; i++)
    if (stamps[i - 1] >= playAt + FROM_S * 1000 && stamps[i] <= playAt + TO_S * 1000) ms.push(stamps[i] - stamps[i - 1]);
  return { ms, renderer };
}

function nativeFrames() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'crumblo-bench-window-'));
  const PLAY_S = 1.0;
  const input = ['--press', `PlayBtnFunc@${PLAY_S}`];
  for (let t = SWING_S; t < TO_S; t += SWING_S) input.push('--tap', (PLAY_S + t).toFixed(2));
  try {
    execFileSync('xvfb-run', ['-a', '-s', '-screen 0 1080x1920x24', native, ...input, '--seconds', String(PLAY_S + TO_S + 0.5),
      '--no-vsync', '--size', `${SIZE.width}x${SIZE.height}`, '--record', path.join(dir, 'run.jsonl'), '--data-dir', path.join(dir, 'data')],
    { stdio: 'ignore', timeout: 300000, env: { ...process.env, LIBGL_ALWAYS_SOFTWARE: '1' } });
    const lines = fs.readFileSync(path.join(dir, 'run.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    const header = lines.find((l) => l.kind === 'header');
    const dts = lines.filter((l) => l.kind === 'frame' && typeof l.dt === 'number').map((l) => l.dt);
    // Game time is the sum of the frame times (none of these is long enough
    // to be cut short), so PLAY is where the sum passes PLAY_S.
    const ms = [];
    let t = 0;
    for (const dt of dts) {
      if (t >= PLAY_S + FROM_S && t + dt <= PLAY_S + TO_S) ms.push(dt * 1000);
      t += dt;
    }
    return { ms, renderer: header.graphicsVersion };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

transfer();
{
  const server = await serve(build);
  const browser = await launchBrowser({ gl: 'mesa' });
  try {
    await navigation(browser, server);
  } finally {
    await browser.close();
    await server.close();
  }
}
{
  const server = await serve(build);
  const browser = await launchBrowser({ gl: 'mesa', unthrottled: true });
  let web;
  try {
    web = await pageFrames(browser, server);
  } finally {
    await browser.close();
    await server.close();
  }
  const win = nativeFrames();
  console.log(`frame times of level 1 played by touch, ${FROM_S}-${TO_S} s after PLAY, ${SIZE.width}x${SIZE.height}, unthrottled:`);
  console.log(`${''.padEnd(30)} ${'frames'.padStart(6)} ${'median'.padStart(8)} ${'p90'.padStart(8)} ${'p99'.padStart(8)} ${'max'.padStart(8)} ${'fps'.padStart(7)}   (ms)`);
  console.log(frameRow('page (rAF stamps)', web.ms) + `   ${web.renderer}`);
  console.log(frameRow('native window (recorded dt)', win.ms) + `   ${win.renderer}`);
}
