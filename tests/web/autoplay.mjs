// The bot in the page (?autoplay=3&seed=1) plays the same game as the native
// bot with the same seed: its lines must be the native game's lines. Then, in
// a wide window, the page's bands beside the game take the level's colour, as
// the native window's bands do.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { dump, pixelOf } from './game.mjs';

// Wide, so the game stands in a column with bands beside it.
const WIDE = { width: 640, height: 360, deviceScaleFactor: 1, isMobile: false, hasTouch: false };

// The bot's own lines: one a run ("level N: ...") and its totals ("autoplay: ...").
const botLine = (line) => /^(level \d+: |autoplay: )/.test(line);

// The native bot's lines; with `shot`, also a picture of the game it leaves
// behind, in a wide window.
export function nativeBotLines(native, levels, seed, shot) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'crumblo-native-bot-'));
  try {
    const out = execFileSync(native, ['--headless', '--autoplay', String(levels), '--seed', String(seed), '--data-dir', dir], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
      timeout: 300000,
    });
    if (shot)
      execFileSync(native, ['--screenshot', shot, '--size', `${WIDE.width}x${WIDE.height}`, '--seconds', '1', '--data-dir', dir], {
        stdio: ['ignore', 'ignore', 'pipe'],
        timeout: 120000,
      });
    return out.split('\n').filter(botLine);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

export async function autoplayMatchesNative({ browser, server, shots, step, native }) {
  const levels = 3;
  const seed = 1;
  await step(`the page's bot plays ${levels} levels as the native bot does (seed ${seed})`, async () => {
    const nativeShot = path.join(shots, 'autoplay-wide-native.png');
    const expected = nativeBotLines(native, levels, seed, nativeShot);
    if (!expected.some((l) => l.startsWith('autoplay: '))) throw new Error(`the native bot printed no totals: ${expected.join(' | ')}`);
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    // Small, so that drawing costs little: the bot reads the game, not the picture.
    await page.setViewport({ width: 180, height: 390, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    const lines = [];
    let finished;
    const done = new Promise((resolve) => (finished = resolve));
    page.on('console', (m) => {
      for (const line of m.text().split('\n')) {
        if (!botLine(line)) continue;
        lines.push(line);
        if (line.startsWith('autoplay: ') && lines.filter((l) => l.startsWith('autoplay: ')).length === expected.filter((l) => l.startsWith('autoplay: ')).length) finished();
      }
    });
    await page.goto(`${server.url}?autoplay=${levels}&seed=${seed}`, { waitUntil: 'load' });
    const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`the page's bot did not finish in 240 s; its lines so far: ${lines.join(' | ')}`)), 240000));
    await Promise.race([done, timeout]);
    await page.screenshot({ path: path.join(shots, 'autoplay-done.png') });
    const differ = [];
    for (let i = 0; i < Math.max(expected.length, lines.length); i++)
      if (expected[i] !== lines[i]) differ.push(`line ${i + 1}: native "${expected[i] ?? ''}", page "${lines[i] ?? ''}"`);
    if (differ.length) {
      await context.close();
      throw new Error(`the page's bot differs from the native one:\n  ${differ.join('\n  ')}`);
    }
    console.log(lines.map((l) => `    ${l}`).join('\n'));

    // Both games now show the level after the bot's last one.
    const level = (await dump(page)).state.currentLevel;
    if (level !== levels + 1) throw new Error(`after ${levels} levels the page is at level ${level}`);
    await page.setViewport(WIDE);
    await new Promise((r) => setTimeout(r, 500));
    const pageShot = path.join(shots, 'autoplay-wide.png');
    await page.screenshot({ path: pageShot });
    // Halfway down the left band: outside the game's column in both.
    const at = [4, Math.floor(WIDE.height / 2)];
    const want = await pixelOf(page, nativeShot, ...at);
    const got = await pixelOf(page, pageShot, ...at);
    await context.close();
    if (got.some((v, i) => Math.abs(v - want[i]) > 3))
      throw new Error(`at level ${level} the page's bands are rgb(${got}), the native window's rgb(${want})`);
  });
}
