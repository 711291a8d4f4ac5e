// Starts Debian's Chromium headless for the web tests and the page benchmark.
// The browser is CRUMBLO_CHROMIUM, or the first of chromium/chromium-browser
// on PATH; it runs with a fresh profile that is removed when it closes, and
// with everything that would reach out to the network on its own turned off.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function findChromium() {
  const given = process.env.CRUMBLO_CHROMIUM;
  if (given) {
    if (!fs.existsSync(given)) throw new Error(`CRUMBLO_CHROMIUM names ${given}, which does not exist`);
    return given;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium, or set CRUMBLO_CHROMIUM)');
}

// `gl`: "swiftshader" (Chromium's own software WebGL, what the tests use) or
// "mesa" (ANGLE on Mesa's llvmpipe through EGL: the software GL the native
// window runs on here, for comparing the two). `unthrottled` lets frames run
// as fast as they are drawn instead of at the display's rate.
export async function launchBrowser({ gl = 'swiftshader', unthrottled = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'crumblo-chromium-'));
  const args = [
    `--user-data-dir=${profile}`,
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    '--no-default-browser-check',
    // Software WebGL 2 on a machine without a GPU.
    ...(gl === 'mesa' ? ['--ignore-gpu-blocklist', '--use-angle=gl-egl'] : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader']),
    ...(unthrottled ? ['--disable-gpu-vsync', '--disable-frame-rate-limit'] : []),
  ];
  // Chromium refuses its sandbox to root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    protocolTimeout: 120000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}
