// Plays the browser build in headless Chromium as a phone would show it
// (412 x 915 CSS pixels at pixel ratio 2, touch), through the page's taps and
// the automation driver the page exposes (window.quorvel(line), the commands
// of --script):
//   the page loads with no console error, the menu appears, taps reach level
//   1 of mode 1, holding the on-screen pedal moves the car, the autopilot
//   (the page's `autopilot` command) completes the level with the player's
//   buttons and the complete panel pays the level's coins, and a reload
//   keeps them.
// Usage: node browser-test.mjs SITE_DIR [SCREENSHOT_DIR]
// CHROMIUM names the browser (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const site = path.resolve(process.argv[2] || '../../build-web/site');
const shots = process.argv[3] || '';
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

async function waitForServer(port) {
  for (let i = 0; i < 100; ++i) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => {
        c.end();
        resolve(true);
      });
      c.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the static server did not start');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The pixels of one of Chromium's screenshots (8-bit RGB or RGBA, not
// interlaced, as it writes them): enough to tell a drawn 3D view from a
// black one without a PNG package.
function decodePng(png) {
  let pos = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('a screenshot PNG of an unexpected kind');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`a screenshot PNG of colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, data: out };
}

// The share of pixels in the screen's middle band (below the HUD's top row,
// above the pedals) that are not near black: the 3D view's ground, cars and
// sky fill it when the scene is drawn.
function litShare(png) {
  const { width, height, channels, data } = decodePng(png);
  let lit = 0, all = 0;
  for (let y = Math.floor(height * 0.15); y < height * 0.75; y += 4) {
    for (let x = 0; x < width; x += 4) {
      const i = (y * width + x) * channels;
      if (data[i] + data[i + 1] + data[i + 2] > 60) ++lit;
      ++all;
    }
  }
  return lit / all;
}

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', site, String(port)], {
  stdio: 'ignore',
});
const started = Date.now();
let browser;
try {
  await waitForServer(port);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // SwiftShader: WebGL2 in software, the same on every machine.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'],
  });
  const page = await browser.newPage();
  await page.emulate({
    viewport: { width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    userAgent:
      'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36',
  });
  const consoleErrors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
    if (process.env.VERBOSE) console.log(`  page: ${m.text()}`);
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));

  // One driver command; its answers (parsed JSON lines).
  const drive = (line) => page.evaluate((l) => window.quorvel(l), line);
  const value = async (expr) => {
    const r = await drive(`get ${expr}`);
    if (r[0] && r[0].error) return undefined;
    return r[0] && r[0].value;
  };
  const waitFor = async (what, test, seconds = 20) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      if (await test()) return check(true, what);
      await sleep(100);
    }
    return check(false, `${what} (waited ${seconds} s)`);
  };
  // The centre of a UI object in CSS pixels from the top left, where a finger goes.
  const spot = async (expr) => {
    const [r] = await drive(`screen ${expr}`);
    if (!r || !r.rect) throw new Error(`${expr} is not on screen: ${JSON.stringify(r)}`);
    const css = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { w: c.clientWidth, h: c.clientHeight };
    });
    const [x0, y0, x1, y1] = r.rect;
    const [w, h] = r.size;
    return { x: ((x0 + x1) / 2) * (css.w / w), y: (h - (y0 + y1) / 2) * (css.h / h) };
  };
  const tap = async (expr) => {
    const p = await spot(expr);
    await page.touchscreen.tap(p.x, p.y);
    return p;
  };
  const shot = async (name) => {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, name) });
  };

  const url = `http://127.0.0.1:${port}/index.html?windowed`;
  const startLoad = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  await waitFor('the game starts', () => page.evaluate(() => !!window.Module && !!window.Module.gameStarted), 60);
  const firstFrameMs = Date.now() - startLoad;
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight };
  });
  check(canvas.w === 2 * canvas.cw && canvas.h === 2 * canvas.ch,
        `the canvas is drawn at the pixel ratio (${canvas.w}x${canvas.h} for ${canvas.cw}x${canvas.ch})`);

  // The splash gives way to the main menu.
  await waitFor('the main menu appears', async () => (await value('@Mode1Button:active')) === true, 30);
  const menuMs = Date.now() - startLoad;
  await sleep(500);
  await shot('menu.png');
  // A first visit offers the daily reward: claim it with a tap.
  const coinsAtMenu = Number(await value('MainMenu.coinText:text'));
  if ((await value('@ClaimButton:active')) === true) {
    await tap('@ClaimButton');
    await waitFor('the daily reward pays', async () => Number(await value('MainMenu.coinText:text')) > coinsAtMenu);
    await sleep(800);
  }
  const coinsAtStart = Number(await value('MainMenu.coinText:text'));
  // After a tap the browser lets the sound play.
  await waitFor('the sound runs after the first tap', () => page.evaluate(() =>
    !!(window.Module.SDL2 && window.Module.SDL2.audioContext && window.Module.SDL2.audioContext.state === 'running')), 5);

  // Tap the first mode, then its first level.
  await tap('@Mode1Button');
  await waitFor('the levels of mode 1 show', async () => (await value('MainMenu.level_panel/0:active')) === true);
  await sleep(400);  // the panel slides in
  await tap('MainMenu.level_panel/0');
  await waitFor('level 1 of mode 1 starts', async () =>
    (await value('MainMenu::_current_mode')) === 1 && (await value('MainMenu::_current_level')) === 1 &&
    (await value('GameManager._vehicles:position')) !== undefined, 60);
  await sleep(1500);  // the car settles and the controls appear
  await shot('level1.png');
  const lit = litShare(await page.screenshot());
  check(lit > 0.5, `the level's 3D view is drawn (${(lit * 100).toFixed(0)}% of the view is lit)`);

  // Hold the on-screen pedal with one finger for 1.5 s.
  const before = await value('GameManager._vehicles:position');
  const pedal = await spot('@Accelerate');
  const session = await page.target().createCDPSession();
  const touch = (type, points) =>
    session.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i })) });
  await page.evaluate(() => {
    window.framesDrawn = 0;
    const count = () => { ++window.framesDrawn; requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  const holdStart = Date.now();
  await touch('touchStart', [pedal]);
  const holdUntil = Date.now() + 1500;
  while (Date.now() < holdUntil) {
    await sleep(100);
    await touch('touchMove', [pedal]);
  }
  const fps = (await page.evaluate(() => window.framesDrawn)) / ((Date.now() - holdStart) / 1000);
  await shot('driving.png');
  await touch('touchEnd', []);
  const after = await value('GameManager._vehicles:position');
  const moved = Math.hypot(after[0] - before[0], after[2] - before[2]);
  check(moved > 0.5, `holding the pedal moves the car (${moved.toFixed(2)} m)`);

  // The controls button, tapped once, swaps the wheel for the left/right
  // buttons; the autopilot then drives the level into its bay with those
  // and the pedals, as a player would. The complete panel pays.
  const CONTROL_BUTTONS = 1;  // GameManager's Control::IsButtons; the button cycles wheel, buttons, tilt
  for (let i = 0; i < 3 && (await value('GameManager::control_type')) !== CONTROL_BUTTONS; ++i) {
    await tap('@ControlButton');
    await sleep(300);
  }
  check((await value('GameManager::control_type')) === CONTROL_BUTTONS, 'the controls button switches to the buttons');
  const syncs = await page.evaluate(() => window.Module.storageSyncs || 0);
  const [pilot] = await drive('autopilot');
  check(pilot && pilot.autopilot === 'driving', `the autopilot takes the wheel (${JSON.stringify(pilot)})`);
  const driveStart = Date.now();
  await waitFor('the autopilot completes the level: the complete panel shows', async () =>
    (await value('GameManager._level_complete_panel:active')) === true, 180);
  const autopilotSeconds = (Date.now() - driveStart) / 1000;
  check((await value('GameManager.isFailed')) !== true, 'the autopilot did not fail the level');
  const [coinPref] = await drive('pref get coins');
  const coinsPaid = coinPref && coinPref.value;
  check(coinsPaid > coinsAtStart, `the level pays coins (${coinsAtStart} -> ${coinsPaid})`);
  await shot('complete.png');
  // Nothing is pressed: the store's file reaches IndexedDB by itself, within
  // a second or two of the payment.
  await waitFor('the progress reaches the browser storage',
                () => page.evaluate((n) => (window.Module.storageSyncs || 0) > n, syncs), 5);
  await sleep(300);

  // Reload: the coins are still there.
  await page.reload({ waitUntil: 'load' });
  await waitFor('the game starts again', () => page.evaluate(() => !!window.Module && !!window.Module.gameStarted), 60);
  const [again] = await drive('pref get coins');
  check(again && again.value === coinsPaid, `a reload keeps the coins (${again && again.value})`);
  await waitFor('the main menu shows them', async () => Number(await value('MainMenu.coinText:text')) === coinsPaid, 30);

  // Links open in a new tab; a share goes to the browser's share sheet. Both
  // are recorded here instead of leaving the page.
  await page.evaluate(() => {
    window.opened = [];
    window.open = (url, target) => { window.opened.push([url, target]); return null; };
    window.shared = [];
    navigator.share = (data) => { window.shared.push(data.text); return Promise.resolve(); };
  });
  await tap('@MoreGamesButton');
  await waitFor('"more games" opens its page in a new tab', () => page.evaluate(() =>
    window.opened.length === 1 && /^https?:\/\//.test(window.opened[0][0]) && window.opened[0][1] === '_blank'), 5);
  await sleep(300);
  await tap('@ShareButton');
  await waitFor('a share goes to the share sheet', () => page.evaluate(() =>
    window.shared.length === 1 && window.shared[0].length > 0), 5);
  await sleep(300);

  // Turned to landscape (as the first tap asks on a phone): the canvas
  // follows, and the menu's mode buttons are on screen within it.
  await page.emulate({
    viewport: { width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true },
    userAgent:
      'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36',
  });
  await waitFor('the canvas follows the turn to landscape', () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return c.width === 1830 && c.height === 824;
  }), 10);
  await sleep(500);
  const [wide] = await drive('screen @Mode1Button');
  check(!!wide.rect && wide.size[0] === 1830 && wide.size[1] === 824 && wide.rect[0] >= 0 && wide.rect[2] <= 1830 &&
        wide.rect[1] >= 0 && wide.rect[3] <= 824, `in landscape the mode button is on screen (${JSON.stringify(wide.rect)})`);
  await shot('landscape.png');

  // A figure, not a check: 3600 frames of driving at 60 a second run through
  // the driver without drawing (the game's step: physics, the car, the HUD's
  // logic), for comparing with the same script natively.
  await drive('load GamePlay');
  await drive('frames 30');
  await drive('call GameManager._accelerate true');
  // The first few thousand frames run while the browser still compiles the
  // wasm's hot code for speed: they are left out of the figure.
  for (let i = 0; i < 6; ++i) await drive('frames 600');
  const stepStart = Date.now();
  for (let i = 0; i < 6; ++i) await drive('frames 600');
  const stepMs = (Date.now() - stepStart) / 3600;

  check(consoleErrors.length === 0, `no console error${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
  console.log(`first frame after ${(firstFrameMs / 1000).toFixed(1)} s, the menu after ${(menuMs / 1000).toFixed(1)} s; ${fps.toFixed(1)} frames a second while driving; ${stepMs.toFixed(2)} ms a driving step without drawing; the autopilot parked in ${autopilotSeconds.toFixed(1)} s; whole test ${((Date.now() - started) / 1000).toFixed(1)} s`);
} catch (e) {
  check(false, `the run: ${e && e.stack ? e.stack : e}`);
} finally {
  if (browser) await browser.close();
  server.kill();
}
if (failures.length) {
  console.log(`browser test: ${failures.length} failed`);
  process.exit(1);
}
console.log('browser test: all passed');
