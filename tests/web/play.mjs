// A player's first visits on a phone, by touch, in headless Chromium: the
// menu comes up, PLAY starts level 1, swings win it, a reload shows level 2,
// and with the server gone a reload still starts the game. Then a wide
// desktop window: the game stands whole in the middle, every button inside
// it. Every step leaves a screenshot in the shots folder.
import path from 'node:path';
import { dump, waitForState, hasButton, onMenu, activeText, gameArea, buttonRect, tapButton } from './game.mjs';

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false };

export async function playByTouch({ browser, server, shots, step }) {
  const shot = (page, name) => page.screenshot({ path: path.join(shots, name) });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // What the game printed, for the message of a failing step.
  const printed = [];
  page.on('console', (m) => printed.push(m.text()));
  page.on('framenavigated', (f) => f === page.mainFrame() && printed.push(`-- page loaded: ${f.url()}`));
  const phoneStep = (name, body) =>
    step(name, async () => {
      try {
        await body();
      } catch (e) {
        await shot(page, `phone-failed.png`).catch(() => {});
        e.message += `\n  the page's last lines:\n    ${printed.slice(-40).join('\n    ')}`;
        throw e;
      }
    });
  await page.setViewport(PHONE);

  await phoneStep('the menu comes up on a phone', async () => {
    await page.goto(server.url, { waitUntil: 'load' });
    const s = await waitForState(page, 'the main menu', onMenu, 90);
    if (activeText(s, 'CurrentLevelTxt') !== 'Level 1') throw new Error(`a first visit shows ${activeText(s, 'CurrentLevelTxt')}, not Level 1`);
    const g = await gameArea(page);
    // Upright phone: the game is the whole viewport, drawn at two device
    // pixels per CSS pixel (the phone has three).
    if (g.canvas.x !== 0 || g.canvas.y !== 0 || g.canvas.width !== PHONE.width || g.canvas.height !== PHONE.height)
      throw new Error(`the canvas covers ${JSON.stringify(g.canvas)}, not the whole ${PHONE.width}x${PHONE.height} viewport`);
    if (g.buffer.width !== PHONE.width * 2 || g.buffer.height !== PHONE.height * 2)
      throw new Error(`the canvas draws ${g.buffer.width}x${g.buffer.height} pixels, not ${PHONE.width * 2}x${PHONE.height * 2}`);
    await shot(page, 'phone-1-menu.png');
  });

  await phoneStep('the page is installable: a manifest with its icons', async () => {
    const cdp = await page.createCDPSession();
    const { url, errors: problems, data } = await cdp.send('Page.getAppManifest');
    await cdp.detach();
    if (!url || !data) throw new Error('the page links no web app manifest');
    if (problems.length) throw new Error(`the manifest has problems: ${problems.map((p) => p.message).join('; ')}`);
    const m = JSON.parse(data);
    if (m.name !== 'Crumblo' || m.orientation !== 'portrait' || !m.theme_color) throw new Error(`the manifest says ${data}`);
    for (const icon of m.icons) {
      // Each icon is a PNG of the size the manifest gives.
      const size = await page.evaluate(async (src) => {
        const r = await fetch(src);
        if (!r.ok || r.headers.get('content-type') !== 'image/png') return `${r.status} ${r.headers.get('content-type')}`;
        const b = await createImageBitmap(await r.blob());
        return `${b.width}x${b.height}`;
      }, new URL(icon.src, url).href);
      if (size !== icon.sizes) throw new Error(`icon ${icon.src}: ${size}, the manifest says ${icon.sizes}`);
    }
  });

  await phoneStep('a touch on PLAY starts level 1', async () => {
    // The page itself must not move under a finger.
    const scroll = await page.evaluate(() => {
      window.scrollTo(0, 500);
      return { y: window.scrollY, touch: getComputedStyle(document.body).touchAction, select: getComputedStyle(document.body).userSelect };
    });
    if (scroll.y !== 0 || scroll.touch !== 'none' || scroll.select !== 'none')
      throw new Error(`the page scrolls or takes touch gestures: ${JSON.stringify(scroll)}`);
    await tapButton(page, await dump(page), 'PlayBtnFunc');
    await waitForState(page, 'the input to open after PLAY', (s) => s.state.canManualControl === true, 20);
    await shot(page, 'phone-2-playing.png');
  });

  await phoneStep('touches swing the hammer until level 1 is won', async () => {
    const viewportCentre = { x: PHONE.width / 2, y: PHONE.height / 2 };
    const end = Date.now() + 90000;
    let taps = 0;
    for (;;) {
      const s = await dump(page);
      if (s.state.HighestUnlockedLevel >= 2 && hasButton(s, 'NextLevelBtnFunc')) break;
      if (hasButton(s, 'ReplayBtnFunc') || hasButton(s, 'ReviveBtnFunc')) throw new Error(`level 1 was lost after ${taps} taps`);
      if (Date.now() > end) throw new Error(`level 1 not won after ${taps} taps: ${JSON.stringify(s.state)}`);
      if (s.state.canManualControl && !s.state.isLevelFinish) {
        await page.touchscreen.tap(viewportCentre.x, viewportCentre.y);
        taps++;
      }
      await new Promise((r) => setTimeout(r, 700));
    }
    await shot(page, 'phone-3-won.png');
  });

  await phoneStep('after a reload the menu offers level 2', async () => {
    await page.reload({ waitUntil: 'load' });
    const s = await waitForState(page, 'the main menu after a reload', onMenu, 90);
    if (activeText(s, 'CurrentLevelTxt') !== 'Level 2' || s.state.HighestUnlockedLevel !== 2)
      throw new Error(`after the win and a reload the menu shows ${activeText(s, 'CurrentLevelTxt')} (highest unlocked ${s.state.HighestUnlockedLevel})`);
    await shot(page, 'phone-4-reloaded.png');
  });

  await phoneStep('offline, a reload still starts the game', async () => {
    const controlled = await page.evaluate(async () => {
      await Promise.race([navigator.serviceWorker.ready, new Promise((r) => setTimeout(r, 20000))]);
      return !!navigator.serviceWorker.controller;
    });
    if (!controlled) throw new Error('no service worker controls the page on the second visit');
    // Not just the browser told it is offline: the server is gone too.
    await server.close();
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    const s = await waitForState(page, 'the main menu offline', onMenu, 90);
    if (activeText(s, 'CurrentLevelTxt') !== 'Level 2') throw new Error(`offline the menu shows ${activeText(s, 'CurrentLevelTxt')}`);
    await shot(page, 'phone-5-offline.png');
    await page.setOfflineMode(false);
  });

  // The game says "[error] ..." where it falls back from something broken
  // (content, the saved progress, the breakables' baked pieces): a page of a
  // sound build says nothing of the kind.
  await step('the game reported no error on the page', async () => {
    const complaints = printed.filter((l) => l.startsWith('[error]'));
    if (complaints.length) throw new Error(`the game said:\n    ${complaints.join('\n    ')}`);
  });
  if (errors.length) throw new Error(`the page threw: ${errors.join('; ')}`);
  await context.close();
}

export async function wideWindow({ browser, server, shots, step }) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(DESKTOP);
  await step('a 1280x720 window shows the whole game with every button inside it', async () => {
    await page.goto(server.url, { waitUntil: 'load' });
    const s = await waitForState(page, 'the main menu', onMenu, 90);
    const g = await gameArea(page);
    const c = g.canvas;
    // Full height, 9:16, centred.
    const expectWidth = Math.floor(DESKTOP.height * 9 / 16);
    if (c.y !== 0 || c.height !== DESKTOP.height || c.width !== expectWidth || Math.abs(c.x + c.width / 2 - DESKTOP.width / 2) > 1)
      throw new Error(`the game stands at ${JSON.stringify(c)}, not full height and centred at ${expectWidth} wide`);
    await page.screenshot({ path: path.join(shots, 'desktop-1-menu.png') });
    const outside = [];
    for (const b of s.buttons) {
      const r = buttonRect(s, b, c);
      if (r.width <= 0 || r.height <= 0 || r.x < c.x - 0.5 || r.y < c.y - 0.5 || r.x + r.width > c.x + c.width + 0.5 || r.y + r.height > c.y + c.height + 0.5)
        outside.push(`${b.handler} at ${JSON.stringify(r)}`);
    }
    if (outside.length) throw new Error(`buttons outside the game's area ${JSON.stringify(c)}: ${outside.join('; ')}`);
  });
  await context.close();
}
