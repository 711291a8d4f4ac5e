// A returning player gets a new build: the old build's service worker keeps
// serving the page that started on it, the new one takes over once no page
// runs the old, and the old build's cache goes.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve } from './server.mjs';
import { waitForState, onMenu } from './game.mjs';

export async function newBuildReachesPlayer({ browser, build, shots, step }) {
  // A copy of the build that the test turns into the "next" build.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'crumblo-update-'));
  for (const f of fs.readdirSync(build)) if (fs.statSync(path.join(build, f)).isFile()) fs.copyFileSync(path.join(build, f), path.join(dir, f));
  const server = await serve(dir);
  const context = await browser.createBrowserContext();
  const open = async () => {
    const page = await context.newPage();
    await page.setViewport({ width: 180, height: 390, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForState(page, 'the main menu', onMenu, 90);
    return page;
  };
  const caches = (page) => page.evaluate(async () => (await self.caches.keys()).filter((k) => k.startsWith('crumblo-')));
  try {
    await step('a new build takes over once the old build\'s page is closed', async () => {
      let page = await open();
      await page.evaluate(() => navigator.serviceWorker.ready);
      const before = await caches(page);
      if (before.length !== 1) throw new Error(`after the first visit the caches are ${JSON.stringify(before)}`);
      await page.close();

      // The next build: another page and another version.
      fs.appendFileSync(path.join(dir, 'index.html'), '\n<!-- the next build -->\n');
      const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
      if (!/const VERSION = '[^']+';/.test(sw)) throw new Error('the build\'s sw.js has no version line');
      fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(/const VERSION = '([^']+)';/, "const VERSION = '$1-next';"));

      // This visit still runs the old build; the new worker installs and waits.
      page = await open();
      const html = await page.content();
      if (html.includes('the next build')) throw new Error('the new build took over a page that started on the old one');
      const waiting = await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        await reg.update();
        const end = Date.now() + 60000;
        while (!reg.waiting && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
        return !!reg.waiting;
      });
      if (!waiting) throw new Error('the new build\'s service worker did not install beside the old one');
      await page.close();

      // With no page on the old build left, the next visit is the new build.
      page = await open();
      const now = await page.content();
      const after = await caches(page);
      await page.screenshot({ path: path.join(shots, 'update-next-build.png') });
      await page.close();
      if (!now.includes('the next build')) throw new Error('after every old page closed, a visit still got the old build');
      if (after.length !== 1 || !after[0].endsWith('-next')) throw new Error(`after the update the caches are ${JSON.stringify(after)}`);
    });
  } finally {
    await context.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
