// What the browser tests and the page benchmark do with the game in a page:
// read its state through window.crumblo.dumpState(), wait for it, and find
// where its buttons are in the viewport, and read a picture's pixels.
import fs from 'node:fs';

// The state dump, parsed (the game returns a JSON text or an object).
export async function dump(page) {
  return page.evaluate(() => {
    if (!window.crumblo || typeof window.crumblo.dumpState !== 'function') return null;
    const s = window.crumblo.dumpState();
    return typeof s === 'string' ? JSON.parse(s) : s;
  });
}

// Waits until `test(state)` holds, polling the dump; fails after `seconds`
// with `what` and the last state it saw.
export async function waitForState(page, what, test, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  let last = null;
  for (;;) {
    last = await dump(page);
    if (last && test(last)) return last;
    if (Date.now() > end) {
      const brief = last ? JSON.stringify({ scene: last.scene, state: last.state, buttons: last.buttons }) : 'no window.crumblo.dumpState() yet';
      throw new Error(`waited ${seconds} s for ${what}; last state: ${brief}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

export const hasButton = (s, handler) => s.buttons.some((b) => b.handler === handler);
// The main menu, settled: its level label has caught up with the level the
// game loaded (in the first frames of the scene it still shows the content's
// own text).
export const onMenu = (s) =>
  s.scene === 1 && hasButton(s, 'PlayBtnFunc') && activeText(s, 'CurrentLevelTxt') === `Level ${s.state.currentLevel}`;
// The text of the first active text object whose path ends with `suffix`.
export function activeText(s, suffix) {
  for (const [path, t] of Object.entries(s.texts)) if (t.active && path.endsWith(suffix)) return t.text;
  return null;
}

// The page's game area and the canvas, in CSS pixels of the viewport.
export async function gameArea(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas').getBoundingClientRect();
    return {
      canvas: { x: c.x, y: c.y, width: c.width, height: c.height },
      area: window.crumbloPage.gameRect(),
      viewport: { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight },
      buffer: { width: document.getElementById('canvas').width, height: document.getElementById('canvas').height },
    };
  });
}

// A button's rectangle in CSS pixels of the viewport: the dump gives it in
// the game's screen pixels (top-left origin), which the canvas stretches
// over its CSS box.
export function buttonRect(s, button, canvas) {
  if (!Array.isArray(button.rect) || !Array.isArray(s.screen))
    throw new Error('the state dump gives no "rect" for its buttons or no "screen" size');
  const [x, y, w, h] = button.rect;
  const sx = canvas.width / s.screen[0];
  const sy = canvas.height / s.screen[1];
  return { x: canvas.x + x * sx, y: canvas.y + y * sy, width: w * sx, height: h * sy };
}

export async function tapButton(page, s, handler) {
  const button = s.buttons.find((b) => b.handler === handler);
  if (!button) throw new Error(`no active button runs ${handler}; active: ${s.buttons.map((b) => b.handler).join(', ')}`);
  const { canvas } = await gameArea(page);
  const r = buttonRect(s, button, canvas);
  await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
}

// The colour [r, g, b] of one pixel of a PNG file, decoded by the page itself.
export async function pixelOf(page, file, x, y) {
  const url = `data:image/png;base64,${fs.readFileSync(file).toString('base64')}`;
  return page.evaluate(async (src, px, py) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return Array.from(g.getImageData(px, py, 1, 1).data.slice(0, 3));
  }, url, x, y);
}
