// Runs the browser tests against a web build:
//   node tests/web/run.mjs BUILD_WEB_DIR [--native PATH] [--only NAME]
// NAME is "phone", "wide", "autoplay" or "update". The native game (for the bot
// comparison) is --native or build/crumblo. Screenshots go to
// BUILD_WEB_DIR/test-shots/. Exits 1 when any step fails.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { launchBrowser } from './browser.mjs';
import { serve } from './server.mjs';
import { playByTouch, wideWindow } from './play.mjs';
import { autoplayMatchesNative } from './autoplay.mjs';
import { newBuildReachesPlayer } from './update.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values, positionals: args } = parseArgs({
  options: { native: { type: 'string', default: path.join(here, '..', '..', 'build', 'crumblo') }, only: { type: 'string' } },
  allowPositionals: true,
});
const native = path.resolve(values.native);
const only = values.only ?? null;
const build = args[0];
if (!build || !fs.existsSync(path.join(build, 'index.html'))) {
  console.error(`usage: node tests/web/run.mjs BUILD_WEB_DIR [--native PATH] [--only phone|wide|autoplay|update]` + (build ? ` (${build}/index.html is missing)` : ''));
  process.exit(2);
}
const shots = path.join(build, 'test-shots');
fs.mkdirSync(shots, { recursive: true });

let failed = 0;
async function step(name, body) {
  const start = Date.now();
  try {
    await body();
    console.log(`ok    ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL  ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)\n      ${String(e && e.stack ? e.message : e).split('\n').join('\n      ')}`);
    throw e;
  }
}

// The bot's run keeps the headless clock (a fixed time a frame), so its
// frames may come as fast as they are drawn; the player's runs keep real time.
const tests = {
  phone: { test: playByTouch, browser: {} },
  wide: { test: wideWindow, browser: {} },
  autoplay: { test: autoplayMatchesNative, browser: { unthrottled: true } },
  update: { test: newBuildReachesPlayer, browser: {} },
};
for (const [name, { test, browser: how }] of Object.entries(tests)) {
  if (only && only !== name) continue;
  // Each test gets its own browser (no service worker or stored game from
  // another) and its own server (the phone test stops its own).
  const browser = await launchBrowser(how);
  const server = await serve(build);
  try {
    await test({ browser, server, build, shots, step, native });
  } catch {
    // The failing step said what went wrong; the next test still runs.
  } finally {
    await server.close();
    await browser.close();
  }
}
console.log(failed ? `web tests: ${failed} failed (screenshots in ${shots})` : `web tests: all passed (screenshots in ${shots})`);
process.exit(failed ? 1 : 0);
