// Browser tests of the web build: the site served on 127.0.0.1, Debian's chromium driven by
// playwright-core, the keys typed as a user types them.
//
//   node browser_test.mjs --site DIR --native BUILD_DIR
//
// The native build supplies the headless host's snapshots that the canvas must match pixel for
// pixel (through the palette) for the same run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { serveSite, launchBrowser, decodePng, decodeGif, runNative } from './harness.mjs';

const options = { site: null, native: null };
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--site') options.site = process.argv[++i];
  else if (process.argv[i] === '--native') options.native = process.argv[++i];
}
if (!options.site || !options.native)
  throw new Error('usage: node browser_test.mjs --site DIR --native BUILD_DIR');

let site, browser, scratch, programs;

before(async () => {
  site = await serveSite(options.site);
  browser = await launchBrowser();
  scratch = mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
  const page = await browser.newPage();
  await page.goto(site.url + 'run.html?program=none');
  programs = await page.evaluate(() => window.SUITE_PROGRAMS);
  await page.close();
});

after(async () => {
  await browser?.close();
  site?.close();
  if (scratch)
    rmSync(scratch, { recursive: true, force: true });
});

// At 700x620 CSS pixels the page lays the screen out at exactly 640x480. With hold, the
// program's WebAssembly arrives only that many milliseconds after it is asked for.
async function open(program, query = '', { hold = 0, ready = true, viewport = { width: 700, height: 620 } } = {}) {
  const page = await browser.newPage({ viewport, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (hold)
    await page.context().route(`**/${program}.wasm.gz`, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, hold));
      await route.continue();
    });
  await page.goto(`${site.url}run.html?program=${program}${query}`);
  if (ready)
    await page.waitForFunction(() => window.suite && suite.run && suite.run.started);
  return { page, errors };
}

const stat = (page, what) => page.evaluate((w) => suite.stat(w), what);
const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 20 });
// Until the canvas shows the latest frame: every change up to the counts the page has heard of.
const onCanvas = (page) => waitFor(page, () => suite.run.painted === suite.run.frame);

// Waits until the run has ended and returns what the notice says.
async function ended(page) {
  await waitFor(page, () => suite.run.status !== null || suite.run.crash !== null);
  return page.evaluate(() => ({
    status: suite.run.status,
    crash: suite.run.crash,
    notice: document.getElementById('notice').hidden ? null : document.getElementById('notice-text').textContent,
  }));
}

// The canvas's pixels as RGB, and a check that the page shows it at 4:3 with sharp pixels.
async function canvasShot(page) {
  const box = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.width * 3 - box.height * 4) < 1, `the screen is shown at 4:3 (${box.width}x${box.height})`);
  assert.equal(await page.locator('#screen').evaluate((c) => getComputedStyle(c).imageRendering), 'pixelated');
  return canvasPixels(page);
}

// The canvas's pixels as RGB triplets (carried out of the page as base64, which is quick).
async function canvasPixels(page) {
  await onCanvas(page);
  const shot = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(canvas.width * canvas.height * 3);
    for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
      rgb[j] = data[i];
      rgb[j + 1] = data[i + 1];
      rgb[j + 2] = data[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000)
      text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  });
  return { ...shot, rgb: Buffer.from(shot.rgb, 'base64') };
}

function nativeSnapshot(program, keys, { args = [], status = 0 } = {}) {
  const file = path.join(scratch, program + '.png');
  const ended = runNative(path.join(options.native, program, program),
    ['--headless', ...args, '--keys', keys, '--snapshot', file]);
  assert.equal(ended, status, `native ${program} ends with status ${status}`);
  return decodePng(file);
}

// The console's 8x16 font, read from its generated table in the source tree.
function font8x16() {
  const source = readFileSync(fileURLToPath(new URL('../../console/src/core/generated/font_data.cpp', import.meta.url)), 'latin1');
  const table = source.slice(source.indexOf('kFont8x16'), source.indexOf('kFont8x8'));
  const bytes = table.match(/0x[0-9a-f]{2}/gi).map(Number);
  assert.equal(bytes.length, 256 * 16);
  return bytes;
}

// A picture of the text mode (640x400) with a line of text over its last row, each character
// over a cleared cell, in colour (RGB), as the window shows a failure.
function withLastRow(picture, text, colour) {
  const glyphs = font8x16();
  const rgb = Buffer.from(picture.rgb);
  const top = picture.height - 16;
  for (let y = top; y < picture.height; ++y)
    rgb.fill(0, y * picture.width * 3, (y + 1) * picture.width * 3);
  [...text].forEach((character, i) => {
    for (let y = 0; y < 16; ++y)
      for (let x = 0; x < 8; ++x)
        if (glyphs[character.charCodeAt(0) * 16 + y] & (0x80 >> x))
          colour.forEach((c, k) => { rgb[((top + y) * picture.width + i * 8 + x) * 3 + k] = c; });
  });
  return { width: picture.width, height: picture.height, rgb };
}

function assertSamePixels(actual, expected, what) {
  assert.equal(actual.width, expected.width, what + ': width');
  assert.equal(actual.height, expected.height, what + ': height');
  let differing = 0, first = -1;
  for (let i = 0; i < expected.width * expected.height; ++i) {
    if (actual.rgb[i * 3] !== expected.rgb[i * 3] || actual.rgb[i * 3 + 1] !== expected.rgb[i * 3 + 1] ||
        actual.rgb[i * 3 + 2] !== expected.rgb[i * 3 + 2]) {
      if (first < 0)
        first = i;
      ++differing;
    }
  }
  const where = first < 0 ? '' : ` (first at x ${first % expected.width}, y ${Math.floor(first / expected.width)})`;
  assert.equal(differing, 0, `${what}: ${differing} pixels differ${where}`);
}

// Pixels of the canvas in the given colours (RGB triplets), counted inside a rectangle.
async function pixelsOf(page, colours, x1, y1, x2, y2) {
  await onCanvas(page);
  return page.evaluate(([wanted, a, b, c, d]) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(a, b, c - a + 1, d - b + 1).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4)
      if (wanted.some(([r, g, bl]) => data[i] === r && data[i + 1] === g && data[i + 2] === bl))
        ++count;
    return count;
  }, [colours, x1, y1, x2, y2]);
}

// Pixels of the canvas that are not black, counted inside a rectangle.
// talviren's two prompts answered 1 and -1, each typed once the prompt waits.
async function answerTalvirensPrompts(page) {
  for (const answer of ['1', '-1']) {
    await waitFor(page, () => suite.stat('input_active') === 1);
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
}

async function litPixels(page, x1, y1, x2, y2) {
  await onCanvas(page);
  return page.evaluate(([a, b, c, d]) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(a, b, c - a + 1, d - b + 1).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4)
      if (data[i] || data[i + 1] || data[i + 2])
        ++lit;
    return lit;
  }, [x1, y1, x2, y2]);
}

test('the picker offers every program that was built, and each starts', async () => {
  const { page, errors } = await open('vortelis');
  assert.ok(programs.includes('vortelis'), 'vortelis is built');
  const offered = await page.locator('#program option').evaluateAll((o) => o.map((e) => e.value));
  assert.deepEqual(offered, programs);
  for (const program of programs) {
    await page.selectOption('#program', program);
    await waitFor(page, (name) => suite.run && suite.run.name === name && suite.run.started && suite.run.paints > 0, program);
    // Each program shows something (a notice, a prompt or its picture) and is still running.
    await waitFor(page, () => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] || data[i + 1] || data[i + 2])
          return true;
      return false;
    });
    assert.equal(await page.evaluate(() => suite.run.status), null, program + ' is still running');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the screen has the keyboard');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('vortelis takes the notice key and a typed frame time, grows its structure and ends on a key', async () => {
  const { page, errors } = await open('vortelis');
  await waitFor(page, () => suite.stat('empty_polls') > 0);  // the notice is on the screen
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  // Typing with a correction: "0.5", Backspace, "05" gives a frame time of 0.05 seconds.
  await page.keyboard.type('0.5');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('05');
  await page.keyboard.press('Enter');
  await waitFor(page, () => suite.stat('mode') === 13);
  const base = await stat(page, 'empty_polls');
  const start = Date.now();
  await waitFor(page, (b) => suite.stat('empty_polls') >= b + 10, base);
  const seconds = (Date.now() - start) / 1000;
  // The viewport's inside (the border is drawn one pixel outside it).
  const early = await litPixels(page, 1, 1, 318, 194);
  await waitFor(page, (b) => suite.stat('empty_polls') >= b + 40, base);
  const later = await litPixels(page, 1, 1, 318, 194);
  assert.ok(early > 0, 'the seed has grown into a structure');
  assert.ok(later > early, `the structure grows (${early} then ${later} lit pixels)`);
  // Paced by the clock at 0.05 s a frame, read in hundredths: nine whole pauses at least, so
  // more than 0.3 s (a frame time of 0 would give some 0.05 s). Had Backspace been lost, the
  // frame time would be 0.505 s and ten frames would take over 4 s.
  assert.ok(seconds > 0.3 && seconds < 3, `ten frames at a frame time of 0.05 s took ${seconds} s`);
  await page.keyboard.press('q');
  const end = await ended(page);
  assert.equal(end.status, 0);
  assert.match(end.notice, /vortelis has ended: exit status 0/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('quensari draws its picture for a typed 50 as the headless host does, and ends on a key', async () => {
  const expected = nativeSnapshot('quensari', '50{Enter}x');
  const { page, errors } = await open('quensari');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.keyboard.type('9');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('50');
  await page.keyboard.press('Enter');
  // It polls only once the picture is complete.
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
  await page.waitForTimeout(100);  // a painted frame after the last change
  assertSamePixels(await canvasShot(page), expected, 'quensari');
  await page.keyboard.press('x');
  const end = await ended(page);
  assert.equal(end.status, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('pelloran after its 4000 columns matches the headless host, and ends on a key', async () => {
  if (!programs.includes('pelloran'))
    return;  // not built
  const expected = nativeSnapshot('pelloran', '{polls:4000}x');
  const { page, errors } = await open('pelloran');
  await waitFor(page, () => suite.stat('empty_polls') >= 4000, null, 60000);
  await page.waitForTimeout(100);
  assertSamePixels(await canvasShot(page), expected, 'pelloran');
  await page.keyboard.press('x');
  const end = await ended(page);
  assert.equal(end.status, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// The site holds the runtime and the modules compressed; a server that sends every .gz file
// with a Content-Encoding of gzip has the browser expand them before the worker sees them.
test('the runtime and a module that the server sends expanded (Content-Encoding: gzip) run as the compressed ones do', async () => {
  if (!programs.includes('pelloran'))
    return;  // not built
  const expected = nativeSnapshot('pelloran', '{polls:4000}x');
  const page = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const served = {};
  for (const file of ['runtime.js', 'pelloran.wasm']) {
    const body = zlib.gunzipSync(readFileSync(path.join(options.site, file + '.gz')));
    served[file] = 0;
    await page.context().route(`**/${file}.gz`, async (route) => {
      served[file] += 1;
      await route.fulfill({ contentType: file.endsWith('.js') ? 'text/javascript' : 'application/wasm', body });
    });
  }
  await page.goto(`${site.url}run.html?program=pelloran`);
  await waitFor(page, () => suite.stat('empty_polls') >= 4000, null, 60000);
  await page.waitForTimeout(100);
  // The worker's requests, and the service worker's as it stores the site.
  for (const [file, count] of Object.entries(served))
    assert.ok(count >= 1, file + ' came from the expanding server');
  assertSamePixels(await canvasShot(page), expected, 'pelloran');
  assert.deepEqual(errors, []);
  await page.close();
});

test('maredune and talviren take their keys and end on a key', async () => {
  if (programs.includes('maredune')) {
    const { page, errors } = await open('maredune');
    await waitFor(page, () => suite.stat('empty_polls') > 0);
    await page.keyboard.press('x');
    const base = await stat(page, 'empty_polls');
    await waitFor(page, (b) => suite.stat('empty_polls') > b + 10000, base);
    assert.ok(await litPixels(page, 1, 1, 635, 470) > 100, 'the fields form');
    await page.keyboard.press('x');
    assert.equal((await ended(page)).status, 0);
    assert.deepEqual(errors, []);
    await page.close();
  }
  if (programs.includes('talviren')) {
    const { page, errors } = await open('talviren');
    await answerTalvirensPrompts(page);
    await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 100);
    await page.keyboard.press('x');
    assert.equal((await ended(page)).status, 0);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('restart begins a fresh run; a run that cannot start says why', async () => {
  const { page, errors } = await open('vortelis');
  await waitFor(page, () => suite.stat('empty_polls') > 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.click('#restart');
  // The new run shows the notice again and has not seen the old run's key.
  await waitFor(page, () => suite.run.started && suite.stat('empty_polls') > 0 && suite.stat('input_active') === 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  assert.deepEqual(errors, []);
  await page.close();

  // What the console refuses: a usage error, with the console's message in the notice.
  for (const [args, message] of [['--clock%2099999', /clock/],
    ['--snapshot%20shot.png', /--snapshot and --record write no files in the browser/],
    ['--record%20run.gif', /the page's Snapshot and Record download them/]]) {
    const bad = await open('quensari', '&args=' + args);
    const end = await ended(bad.page);
    assert.equal(end.status, 2);
    assert.match(end.notice, /exit status 2 \(usage or host error\)/);
    assert.match(end.notice, message);
    assert.doesNotMatch(end.notice, /--help/, 'the page has no --help to point to');
    await bad.page.close();
  }
});

test('quensari with a million terms: the page keeps painting and answering, and Restart ends the run at once', async () => {
  const { page, errors } = await open('quensari');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.keyboard.type('1000000');
  await page.keyboard.press('Enter');
  // Every column is a million cosines with no key poll: the program never waits here.
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('ops') > 2e6);
  const bars = [[0, 0, 170], [255, 85, 85]];  // the blue and light red bars in the viewport
  // The animation frames the page gets: those it could paint on.
  await page.evaluate(() => {
    window.animationFrames = 0;
    const count = () => {
      ++window.animationFrames;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const sample = () => page.evaluate(() => ({
    t: performance.now(), frames: window.animationFrames, paints: suite.run.paints, ops: suite.stat('ops') }));
  const barsBefore = await pixelsOf(page, bars, 21, 21, 615, 459);
  const a = await sample();
  let slowest = 0;
  while (Date.now() - a.t < 0 || (await sample()).t - a.t < 5000) {
    const sent = Date.now();
    await page.evaluate(() => document.getElementById('state').textContent);
    slowest = Math.max(slowest, Date.now() - sent);
    await page.waitForTimeout(50);
  }
  const b = await sample();
  const seconds = (b.t - a.t) / 1000;
  const rate = (b.frames - a.frames) / seconds;
  assert.ok(rate >= 30, `the page painted on ${rate.toFixed(1)} animation frames a second`);
  assert.ok(slowest < 100, `the page answered every call within ${slowest} ms`);
  assert.ok(b.ops > a.ops, 'the program computes meanwhile');
  assert.ok(b.paints > a.paints && await pixelsOf(page, bars, 21, 21, 615, 459) > barsBefore,
    `the picture grows on the canvas (${b.paints - a.paints} new frames)`);
  assert.equal(await page.evaluate(() => suite.stat('empty_polls')), 0, 'no key poll came');

  await page.evaluate(() => {
    const old = suite.run;
    window.oldRun = old;
    old.late = 0;
    old.worker.addEventListener('message', () => ++old.late);
    document.getElementById('restart').addEventListener('click', (event) => { window.clickAt = event.timeStamp; },
      { capture: true, once: true });
  });
  await page.click('#restart');
  const restart = await page.evaluate(() => ({
    answered: suite.run.startTime - window.clickAt, oldRunning: window.oldRun.running, fresh: suite.run !== window.oldRun }));
  assert.ok(restart.fresh && !restart.oldRunning, 'Restart ended the run');
  assert.ok(restart.answered < 200, `the run ended ${restart.answered.toFixed(1)} ms after the click`);
  // What the old worker had posted before its end may still come; then nothing more.
  await page.waitForTimeout(100);
  await page.evaluate(() => { window.oldRun.late = 0; });
  await waitFor(page, () => suite.stat('input_active') === 1);  // the fresh run asks again
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.oldRun.late), 0, 'nothing came from the old run after it ended');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a failure typed quickly leaves the final screen on the canvas, with its message on the last text row', async () => {
  const snapshot = nativeSnapshot('talviren', '1e38{Enter}1e38{Enter}', { status: 1 });
  const { page, errors } = await open('talviren', '', { ready: false });
  await page.keyboard.type('1e38');
  await page.keyboard.press('Enter');
  await page.keyboard.type('1e38');
  await page.keyboard.press('Enter');
  const end = await ended(page);
  assert.equal(end.status, 1);
  assert.match(end.notice, /exit status 1 \(console failure\)\. talviren: Overflow/);
  // The text mode's colour 7, in which the window writes the failure over the last row.
  const grey = [...snapshot.palette.subarray(7 * 3, 8 * 3)];
  assertSamePixels(await canvasPixels(page), withLastRow(snapshot, 'Overflow', grey), 'the final screen');
  assert.deepEqual(errors, []);
  await page.close();
});

test('keys typed before the program is ready all arrive, in order; the canvas has the keyboard from the start', async () => {
  // With a fixed clock the run is the headless one: the same picture at the same poll.
  const polls = 300;
  const expected = nativeSnapshot('talviren', `1{Enter}1{Enter}{polls:${polls}}x`, { args: ['--clock', '45000.5'] });
  const { page, errors } = await open('talviren', '&args=--clock%2045000.5', { hold: 700, ready: false });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas has the keyboard');
  await page.evaluate((n) => suite.markAtPolls(n, true), polls);  // the run holds there
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => suite.run.started), false, 'the keys came before the program was ready');
  await waitFor(page, (n) => suite.stat('paused') === 1 && suite.stat('empty_polls') === n, polls);
  await page.waitForTimeout(100);  // a painted frame after the hold
  assertSamePixels(await canvasPixels(page), expected, 'talviren after the early keys');
  await page.evaluate(() => suite.setPaused(false));
  await page.keyboard.press('x');
  assert.equal((await ended(page)).status, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the aspect: 4:3 by default, square pixels at whole scales by ?aspect=square or the selector', async () => {
  const { page, errors } = await open('vortelis', '&aspect=square', { viewport: { width: 1000, height: 800 } });
  const shown = async () => {
    await waitFor(page, () => suite.run.painted === suite.run.frame);  // the latest frame is on the canvas
    const box = await page.locator('#screen').boundingBox();
    const size = await page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
    return { width: box.width, height: box.height, sx: box.width / size[0], sy: box.height / size[1] };
  };
  await waitFor(page, () => suite.stat('empty_polls') > 0);  // the notice, in mode 12
  assert.deepEqual(await shown(), { width: 640, height: 480, sx: 1, sy: 1 });
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await waitFor(page, () => suite.stat('mode') === 13);
  // 320x200 at 3 in both directions: every row and column the same size.
  assert.deepEqual(await shown(), { width: 960, height: 600, sx: 3, sy: 3 });
  await page.selectOption('#aspect', '4:3');
  assert.deepEqual(await shown(), { width: 640, height: 480, sx: 2, sy: 2.4 });
  assert.equal(new URL(page.url()).searchParams.get('aspect'), null);
  await page.selectOption('#aspect', 'square');
  assert.equal(new URL(page.url()).searchParams.get('aspect'), 'square');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas keeps the keyboard');
  // Full screen: the largest whole scale of the screen, centred.
  await page.click('#fullscreen');
  await waitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === 'frame');
  const full = await shown();
  assert.equal(full.sx, full.sy);
  assert.equal(full.sx, Math.floor(Math.min(1000 / 320, 800 / 200)));
  await page.evaluate(() => document.exitFullscreen());  // as the browser's Esc does
  await waitFor(page, () => !document.fullscreenElement);
  assert.deepEqual(await shown(), { width: 960, height: 600, sx: 3, sy: 3 });
  await page.keyboard.press('q');
  assert.equal((await ended(page)).status, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// Operations a second over the next stretch, from the counts the worker posts.
async function opsRate(page, ms = 1500) {
  const a = await page.evaluate(() => ({ t: performance.now(), ops: suite.stat('ops') }));
  await page.waitForTimeout(ms);
  const b = await page.evaluate(() => ({ t: performance.now(), ops: suite.stat('ops') }));
  return (b.ops - a.ops) * 1000 / (b.t - a.t);
}
const near = (actual, wanted, share, what) =>
  assert.ok(Math.abs(actual - wanted) <= wanted * share, `${what}: ${Math.round(actual)} ops/s for ${Math.round(wanted)}`);
const speedInAddress = (page) => new URL(page.url()).searchParams.get('speed');

test('the speed: ?speed= and the selector set the pace, the Alt keys halve, double and lift it, the address carries it', async () => {
  const { page, errors } = await open('maredune', '&speed=64k');
  assert.equal(await page.inputValue('#speed'), '64k');
  await waitFor(page, () => suite.speed === 64000);  // the run's --speed
  await waitFor(page, () => suite.stat('empty_polls') > 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('empty_polls') > 1000);
  near(await opsRate(page), 64000, 0.15, '?speed=64k');
  assert.match(await page.locator('#state').textContent(), /64k ops\/s/);

  await page.selectOption('#speed', '250k');
  await waitFor(page, () => suite.speed === 250000);
  assert.equal(speedInAddress(page), '250k');
  near(await opsRate(page), 250000, 0.15, 'the selector at 250k');

  await page.keyboard.press('Alt+0');
  await waitFor(page, () => suite.speed === 0);
  assert.equal(await page.inputValue('#speed'), 'full');
  assert.equal(speedInAddress(page), null);
  const full = await opsRate(page, 1000);
  assert.ok(full > 2000000, `at full speed ${Math.round(full)} ops/s`);

  // From full speed: the console's ladder of speeds, from its largest step below the rate
  // measured over the last second; the selector and the state show it, the address holds it
  // exactly.
  const ladder = [4e6, 2e6, 1e6, 5e5, 25e4, 1e5, 4e4, 25e3, 1e4, 4e3, 1e3];
  await page.keyboard.press('Alt+Minus');
  await waitFor(page, () => suite.speed > 0);
  const first = await page.evaluate(() => suite.speed);
  assert.ok(ladder.includes(first), `Alt+Minus from full speed: ${first}`);
  assert.ok(first < full * 1.35 && (first === ladder[0] || ladder[ladder.indexOf(first) - 1] > full * 0.65),
    `Alt+Minus from ${Math.round(full)} ops/s: ${first}`);
  const shown = await page.locator('#speed option:checked').textContent();
  assert.match(shown, /^[0-9.]+[kM]? ops\/s$/);
  assert.match(await page.locator('#state').textContent(), new RegExp(shown.replace('.', '\\.')));
  const address = speedInAddress(page);
  assert.equal(Number(address.replace(/k$/, 'e3').replace(/M$/, 'e6')), first);
  near(await opsRate(page), first, 0.15, 'the first step');
  await page.keyboard.press('Alt+Minus');
  await waitFor(page, (h) => suite.speed !== h, first);
  const second = await page.evaluate(() => suite.speed);
  assert.equal(second, ladder[ladder.indexOf(first) + 1]);
  await page.keyboard.press('Alt+Equal');
  await waitFor(page, (q) => suite.speed !== q, second);
  assert.equal(await page.evaluate(() => suite.speed), first);
  await page.keyboard.press('Alt+Equal');  // up to the rate measured at full speed: full
  await waitFor(page, () => suite.speed === 0);
  assert.equal(await page.inputValue('#speed'), 'full');

  // A shared link holds its pace through Restart and the picker.
  await page.selectOption('#speed', '25k');
  await waitFor(page, () => suite.speed === 25000);
  await page.click('#restart');
  await waitFor(page, () => suite.stat('empty_polls') > 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('empty_polls') > 100);
  near(await opsRate(page), 25000, 0.15, 'after Restart');
  await page.selectOption('#program', 'vortelis');
  assert.equal(speedInAddress(page), '25k');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  assert.deepEqual(errors, []);
  await page.close();

  // A speed the console cannot read: the run says why, as for the option.
  const bad = await open('maredune', '&speed=fast');
  const end = await ended(bad.page);
  assert.equal(end.status, 2);
  assert.match(end.notice, /--speed/);
  await bad.page.close();
});

test('the speed presets are the console\'s ladder: Alt+Minus from the first walks every one down to the last', async () => {
  const { page, errors } = await open('maredune', '&speed=4M');
  await waitFor(page, () => suite.speed === 4000000);
  const presets = await page.locator('#speed option').evaluateAll((o) => o.map((e) => Number(e.dataset.ops)));
  const walked = [await page.evaluate(() => suite.speed)];
  for (;;) {
    await page.keyboard.press('Alt+Minus');
    // The last step stays where it is: a moment without a change ends the walk.
    const next = await page.waitForFunction((s) => suite.speed !== s && suite.speed, walked.at(-1),
      { timeout: 1500, polling: 20 }).then((h) => h.jsonValue(), () => null);
    if (next === null)
      break;
    walked.push(next);
  }
  assert.deepEqual(presets, [0, ...walked]);
  assert.deepEqual(walked.slice(-1), [1000]);
  // Each has the preset's own entry: no entry of its own was made for a step.
  assert.equal(await page.locator('#speed option[data-custom]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// The canvas's own pixels against the latest frame nearest-neighbour at whole scales sx by sy:
// how many differ (the page draws them through the frame's palette).
async function prescaledDifferences(page, sx, sy) {
  await onCanvas(page);
  return page.evaluate(([kx, ky]) => {
    const canvas = document.getElementById('screen');
    const f = suite.run.frame;
    if (canvas.width !== f.width * kx || canvas.height !== f.height * ky)
      return -1;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let y = 0; y < canvas.height; ++y)
      for (let x = 0; x < canvas.width; ++x) {
        const v = f.pixels[Math.floor(y / ky) * f.width + Math.floor(x / kx)];
        const i = (y * canvas.width + x) * 4;
        if (data[i] !== f.palette[v * 3] || data[i + 1] !== f.palette[v * 3 + 1] || data[i + 2] !== f.palette[v * 3 + 2])
          ++differ;
      }
    return differ;
  }, [sx, sy]);
}

test('Fit and Alt+F fill the room at 4:3 with sharp pixels: whole scales on the canvas, the browser\'s smooth step to the size', async () => {
  const { page, errors } = await open('vortelis', '', { viewport: { width: 1000, height: 800 } });
  // The room the screen has: the largest 4:3 box in it is the fit.
  const room = () => page.evaluate(() => {
    const main = document.getElementById('frame').parentElement;
    const style = getComputedStyle(main);
    return [main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
      main.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)];
  });
  // How the screen is shown: its size to the hundredth of a pixel (as the page placed it, to
  // within a rounding), its scaling and the toggle.
  const shown = async () => {
    await onCanvas(page);
    const box = await page.locator('#screen').boundingBox();
    return {
      width: Math.round(box.width * 2) / 2, height: Math.round(box.height * 2) / 2,
      rendering: await page.locator('#screen').evaluate((c) => getComputedStyle(c).imageRendering),
      pressed: await page.locator('#fit').getAttribute('aria-pressed'),
    };
  };
  const fitted = async () => {
    const [w, h] = await room();
    const share = Math.min(w / 640, h / 480);
    return { width: Math.round(640 * share * 2) / 2, height: Math.round(480 * share * 2) / 2 };
  };
  await waitFor(page, () => suite.stat('empty_polls') > 0);  // the notice, in mode 12
  assert.deepEqual(await shown(), { width: 640, height: 480, rendering: 'pixelated', pressed: 'false' });
  await page.click('#fit');
  const box = await fitted();
  assert.ok(box.width > 640, `the room is larger than 640x480 (${box.width}x${box.height})`);
  assert.deepEqual(await shown(), { ...box, rendering: 'auto', pressed: 'true' });
  assert.equal(new URL(page.url()).searchParams.get('scale'), 'fit');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the screen keeps the keyboard');
  // The canvas: mode 12 at the smallest whole scale that reaches the box (2 by 2), sharp.
  const k = (size, pixels) => Math.ceil(size / pixels - 1e-6);
  assert.equal(await prescaledDifferences(page, k(box.width, 640), k(box.height, 480)), 0);
  // Mode 13 (320x200): 3 by 4 for about 950x710, or whatever reaches this room.
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await waitFor(page, () => suite.stat('mode') === 13);
  await page.keyboard.press('Pause');
  await waitFor(page, () => suite.run.paused);
  assert.deepEqual(await shown(), { ...box, rendering: 'auto', pressed: 'true' });
  assert.equal(await prescaledDifferences(page, k(box.width, 320), k(box.height, 200)), 0);
  // Alt+F: the whole scale again, 640x480, the mode's own pixels on the canvas.
  await page.keyboard.press('Alt+KeyF');
  assert.deepEqual(await shown(), { width: 640, height: 480, rendering: 'pixelated', pressed: 'false' });
  assert.equal(await prescaledDifferences(page, 1, 1), 0);
  assert.equal(new URL(page.url()).searchParams.get('scale'), null);
  // A snapshot is the screen itself, unscaled, however it is shown.
  await page.keyboard.press('Alt+KeyF');
  const download = page.waitForEvent('download');
  await page.keyboard.press('Alt+KeyS');
  const png = path.join(scratch, 'fit.png');
  await (await download).saveAs(png);
  const snapshot = decodePng(png);
  assert.equal(snapshot.width, 320);
  assert.equal(snapshot.height, 200);
  assert.deepEqual([...snapshot.indices], await page.evaluate(() => [...suite.run.frame.pixels]));
  await page.keyboard.press('Pause');
  await page.keyboard.press('q');
  assert.equal((await ended(page)).status, 0);
  assert.deepEqual(errors, []);
  await page.close();

  // ?scale=fit starts so, as --scale fit.
  const linked = await open('pelloran', '&scale=fit', { viewport: { width: 1000, height: 800 } });
  await waitFor(linked.page, () => suite.run.frame !== null);
  assert.equal(await linked.page.locator('#fit').getAttribute('aria-pressed'), 'true');
  assert.equal(await linked.page.locator('#screen').evaluate((c) => getComputedStyle(c).imageRendering), 'auto');
  assert.deepEqual(linked.errors, []);
  await linked.page.close();
});

test('pause holds the screen and the program; resume goes on; no hotkey ever reaches the program', async () => {
  const { page, errors } = await open('maredune', '&speed=1M');
  await waitFor(page, () => suite.stat('empty_polls') > 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('empty_polls') > 1000);
  for (const [pause, resume] of [[() => page.click('#pause'), () => page.click('#pause')],
    [() => page.keyboard.press('Alt+P'), () => page.keyboard.press('Pause')]]) {
    await pause();
    await waitFor(page, () => suite.stat('paused') === 1);
    assert.match(await page.locator('#state').textContent(), /paused/);
    assert.equal(await page.locator('#pause').textContent(), 'Resume');
    await page.waitForTimeout(100);
    const held = await canvasPixels(page);
    const ops = await stat(page, 'ops');
    await page.waitForTimeout(1000);
    assertSamePixels(await canvasPixels(page), held, 'a second later while paused');
    assert.equal(await stat(page, 'ops'), ops, 'the program is held');
    await resume();
    await waitFor(page, (o) => suite.stat('ops') > o + 100000, ops);
    await page.waitForTimeout(100);
    assert.ok(!(await canvasPixels(page)).rgb.equals(held.rgb), 'the fields go on forming');
    assert.equal(await stat(page, 'paused'), 0);
  }
  await page.keyboard.press('x');
  assert.equal((await ended(page)).status, 0, 'the x after the hotkeys was the first key it saw');
  await page.close();

  // At a prompt: every hotkey, then the number; the picture is the one for 50 alone.
  const expected = nativeSnapshot('quensari', '50{Enter}x');
  const q = await open('quensari');
  await waitFor(q.page, () => suite.stat('input_active') === 1);
  const downloads = [];
  q.page.on('download', (download) => downloads.push(download.suggestedFilename()));
  for (const key of ['Alt+P', 'Alt+P', 'Pause', 'Pause', 'Alt+Minus', 'Alt+Equal', 'Alt+0', 'Alt+S', 'Alt+R', 'Alt+R',
    'F1', 'F1'])
    await q.page.keyboard.press(key);
  await q.page.keyboard.type('50');
  await q.page.keyboard.press('Enter');
  await waitFor(q.page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
  await q.page.waitForTimeout(100);
  assertSamePixels(await canvasPixels(q.page), expected, 'quensari after the hotkeys');
  for (let i = 0; i < 100 && downloads.length < 2; ++i)
    await q.page.waitForTimeout(50);
  assert.deepEqual(downloads.map((name) => name.replace(/\d{8}-\d{6}/, 'STAMP')).sort(),
    ['quensari-STAMP.gif', 'quensari-STAMP.png']);
  assert.deepEqual([...errors, ...q.errors], []);
  await q.page.close();
});

test('Snapshot downloads an indexed PNG whose indices and palette are the native snapshot\'s', async () => {
  const expected = nativeSnapshot('quensari', '50{Enter}x');
  const { page, errors } = await open('quensari');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.keyboard.type('50');
  await page.keyboard.press('Enter');
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
  for (const take of [() => page.click('#snapshot'), () => page.keyboard.press('Alt+S')]) {
    const [download] = await Promise.all([page.waitForEvent('download'), take()]);
    assert.match(download.suggestedFilename(), /^quensari-\d{8}-\d{6}\.png$/);
    const png = decodePng(await download.path());
    assert.equal(png.width, 640);
    assert.equal(png.height, 480);
    assert.ok(png.indices.equals(expected.indices), 'the same indices');
    assert.ok(png.palette.equals(expected.palette), 'the same palette');
  }
  assert.match(await page.locator('#state').textContent(), /saved quensari-\d{8}-\d{6}\.png/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Record downloads, when stopped, a valid GIF of the frames shown meanwhile', async () => {
  const { page, errors } = await open('maredune', '&speed=4M');
  await waitFor(page, () => suite.stat('empty_polls') > 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('empty_polls') > 1000);
  await page.click('#record');
  assert.match(await page.locator('#state').textContent(), /recording/);
  assert.equal(await page.locator('#record').getAttribute('aria-pressed'), 'true');
  await page.waitForTimeout(1000);
  await page.keyboard.press('Alt+P');  // a still screen to compare with the last frame
  await waitFor(page, () => suite.stat('paused') === 1);
  await page.waitForTimeout(100);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Alt+R')]);
  assert.match(download.suggestedFilename(), /^maredune-\d{8}-\d{6}\.gif$/);
  const gif = decodeGif(await download.path());
  assert.equal(gif.width, 640);
  assert.equal(gif.height, 480);
  assert.ok(gif.frames.length >= 5, `${gif.frames.length} frames in a second at 4M ops/s`);
  const last = gif.frames[gif.frames.length - 1];
  assertSamePixels({ width: 640, height: 480, rgb: last.rgb }, await canvasPixels(page), 'the last frame');
  assert.ok(!gif.frames[0].rgb.equals(last.rgb), 'the fields grew while it recorded');
  assert.equal(await page.locator('#record').getAttribute('aria-pressed'), 'false');
  assert.deepEqual(errors, []);
  await page.close();
});

// The frame the page holds, as colour indices and palette, as a snapshot has them.
async function frameIndices(page) {
  const frame = await page.evaluate(() => {
    const f = suite.run.frame;
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    return { width: f.width, height: f.height, indices: base64(f.pixels), palette: base64(f.palette) };
  });
  return { ...frame, indices: Buffer.from(frame.indices, 'base64'), palette: Buffer.from(frame.palette, 'base64') };
}

const noticeOf = (page) => page.locator('#notice-text').textContent();
const shown = (page, id) => page.locator('#' + id).isVisible();

test('a run stopped in the page: its link replays it to the same screen, its journal the same natively and from a file', async () => {
  if (!programs.includes('talviren'))
    return;  // not built
  // The real clock seeds the run, and the keys come at moments nobody planned.
  const { page, errors } = await open('talviren');
  const typed = async (text, before, within) => {
    await waitFor(page, () => suite.stat('input_active') === 1);
    await page.waitForTimeout(before);
    await page.keyboard.type(text, { delay: within });
    await page.waitForTimeout(within * 3);
    await page.keyboard.press('Enter');
  };
  await typed('1', 130, 40);
  await typed('-1', 70, 65);
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 100);
  await page.waitForTimeout(170);
  await page.click('#stop');
  const end = await ended(page);
  assert.equal(end.status, 0);
  assert.equal(end.notice, 'talviren was stopped: exit status 0 (normal end).');
  await waitFor(page, () => !document.getElementById('download-journal').hidden);
  assert.ok(await shown(page, 'link'), 'a short journal is offered as a link');
  const screen = await canvasPixels(page);
  const frame = await frameIndices(page);

  await page.click('#link');
  const link = await page.inputValue('#link-text');
  assert.ok(link.startsWith(site.url + 'run.html?program=talviren#journal='), link.slice(0, 80));
  assert.match(link, /#journal=[A-Za-z0-9_-]+$/);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-journal')]);
  assert.match(download.suggestedFilename(), /^talviren-\d{8}-\d{6}\.journal$/);
  const journal = path.join(scratch, 'page-run.journal');
  await download.saveAs(journal);
  const text = readFileSync(journal, 'latin1');
  // Its inputs, and the run's pace between them: each prompt's wait, and a time when each key came.
  const inputs = text.replace(/^(time|wait) \d+ \d+\n/gm, '');
  assert.match(inputs, /^vga-journal 1\nprogram talviren\n(key \d+ (49|13|45)\n){5}clock /);
  assert.match(text, /\nwait \d+ \d+\ntime \d+ \d+\nkey \d+ 49\n/);
  // Stopped from outside the program: a stop line.
  assert.match(text, /\nstop \d+ 0\n$/);
  assert.deepEqual(errors, []);
  await page.close();

  // Natively: the snapshot of the replay is the page's last frame.
  const png = path.join(scratch, 'page-run.png');
  assert.equal(runNative(path.join(options.native, 'talviren', 'talviren'),
    ['--headless', '--replay', journal, '--snapshot', png]), 0, 'the native replay ends with status 0');
  const native = decodePng(png);
  assert.deepEqual([native.width, native.height], [frame.width, frame.height]);
  assert.ok(native.indices.equals(frame.indices), 'the native replay has the page\'s indices');
  assert.ok(native.palette.equals(frame.palette), 'and its palette');

  // The link, opened afresh, replays the run.
  const replay = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const replayErrors = [];
  replay.on('pageerror', (error) => replayErrors.push(error.message));
  await replay.goto(link);
  const again = await ended(replay);
  assert.equal(again.notice, 'The replay of talviren (link.journal) has ended: exit status 0 (normal end).');
  assertSamePixels(await canvasPixels(replay), screen, 'the replay of the link');
  assert.equal(new URL(replay.url()).hash, new URL(link).hash, 'the address keeps the link\'s journal');

  // The downloaded file, chosen with "Replay a journal…", at a limited pace: the controls work
  // meanwhile, and the screen at the end is the same. Its journal is too long for the link
  // allowed here: only the download is offered.
  await replay.selectOption('#speed', '4M');
  await replay.evaluate(() => { suite.linkLimit = 64; });
  const [chooser] = await Promise.all([replay.waitForEvent('filechooser'), replay.click('#replay-file')]);
  await chooser.setFiles(journal);
  await waitFor(replay, () => suite.run.replay && suite.run.replay.name === 'page-run.journal' && suite.run.started &&
    suite.stat('ops') > 200000);
  assert.match(await replay.locator('#state').textContent(), /^replaying talviren · 4M ops\/s/);
  assert.equal(new URL(replay.url()).hash, '', 'a file\'s replay is not in the address');
  await replay.click('#pause');
  await waitFor(replay, () => suite.stat('paused') === 1);
  const held = await stat(replay, 'ops');
  await replay.waitForTimeout(300);
  assert.equal(await stat(replay, 'ops'), held, 'the replay is held');
  await replay.click('#pause');
  await replay.selectOption('#speed', 'full');
  const fromFile = await ended(replay);
  assert.equal(fromFile.notice, 'The replay of talviren (page-run.journal) has ended: exit status 0 (normal end).');
  assertSamePixels(await canvasPixels(replay), screen, 'the replay of the file');
  await waitFor(replay, () => !document.getElementById('download-journal').hidden);
  assert.ok(!(await shown(replay, 'link')), 'no link beyond the limit');
  assert.match(await replay.locator('#link-note').textContent(), /too long for a link/);
  assert.deepEqual(replayErrors, []);
  await replay.close();
});

// Where a paused run is, as the status line says it.
const pausedAt = async (page) => {
  await waitFor(page, () => suite.stat('paused') === 1 && suite.run.paused);
  const state = await page.locator('#state').textContent();
  const match = /paused at pass ([\d,]+)/.exec(state);
  assert.ok(match, state);
  return Number(match[1].replace(/,/g, ''));
};

test('Step and Alt+N go on to the next key poll, Shift+Alt+N to the next hundred; a link to the moment a run was stopped at opens paused there, at the native --pause-at screen', async () => {
  if (!programs.includes('talviren'))
    return;  // not built
  const { page, errors } = await open('talviren');
  await answerTalvirensPrompts(page);
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 500);
  await page.keyboard.press('Alt+P');
  let at = await pausedAt(page);
  for (const [how, next] of [['#step', (n) => n + 1], ['Alt+N', (n) => n + 1], ['Shift+Alt+N', (n) => (Math.floor(n / 100) + 1) * 100]]) {
    const want = next(at);
    if (how.startsWith('#'))
      await page.click(how);
    else
      await page.keyboard.press(how);
    await waitFor(page, (n) => suite.stat('paused') === 1 && suite.stat('position') === n, want);
    at = await pausedAt(page);
    assert.equal(at, want, how);
  }
  // The panel of keys says the same, over the screen and not in it.
  const screen = await canvasPixels(page);
  await page.keyboard.press('F1');
  assert.ok(await page.locator('#panel').isVisible());
  assert.match(await page.locator('#panel').textContent(), new RegExp('pass ' + at.toLocaleString('en-US') + ', paused'));
  assertSamePixels(await canvasPixels(page), screen, 'the canvas under the panel');
  await page.click('#keys');
  assert.ok(!(await page.locator('#panel').isVisible()));
  await page.click('#stop');
  assert.equal((await ended(page)).status, 0);
  await waitFor(page, () => suite.run.linkReady);
  const link = await page.evaluate(() => suite.run.link);
  assert.match(link, new RegExp('#journal=[A-Za-z0-9_-]+&at=' + at + '$'));
  const journal = path.join(scratch, 'stepped.journal');
  writeFileSync(journal, await page.evaluate(() => suite.run.journal), 'latin1');
  assert.deepEqual(errors, []);
  await page.close();

  const png = path.join(scratch, 'stepped.png');
  assert.equal(runNative(path.join(options.native, 'talviren', 'talviren'),
    ['--headless', '--replay', journal, '--pause-at', String(at), '--snapshot', png]), 0);
  const replay = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const replayErrors = [];
  replay.on('pageerror', (error) => replayErrors.push(error.message));
  await replay.goto(link);
  await waitFor(replay, () => suite.run && suite.run.started);
  assert.equal(await pausedAt(replay), at);
  assertSamePixels(await canvasPixels(replay), decodePng(png), 'the link\'s moment');
  assert.equal(new URL(replay.url()).hash, new URL(link).hash, 'the address names the moment');
  await replay.click('#pause');
  assert.equal((await ended(replay)).status, 0, 'resumed, the replay goes on to its end');
  assert.deepEqual(replayErrors, []);
  await replay.close();
});

// The journals of two window runs, recorded under Xvfb, replayed in the page from a file.
const windowJournal = (name) => fileURLToPath(new URL('../../tests/fixtures/journals/' + name, import.meta.url));
// The journal's times: [ops, ms] of every time line.
const timesOf = (file) => [...readFileSync(file, 'latin1').matchAll(/^time (\d+) (\d+)$/gm)].map((m) => [Number(m[1]), Number(m[2])]);

async function replayFromFile(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#replay-file')]);
  await chooser.setFiles(file);
  await waitFor(page, (name) => suite.run.replay && suite.run.replay.name === name && suite.run.started, path.basename(file));
}

test('a window run that waited 10 s for a key replays in the page at its pace, within its time and a tenth', async () => {
  if (!programs.includes('talviren'))
    return;
  const file = windowJournal('talviren-wait-window.journal');
  const recorded = timesOf(file).at(-1)[1];
  const { page, errors } = await open('talviren');
  await replayFromFile(page, file);
  await waitFor(page, () => suite.run.journalPace);
  assert.match(await page.locator('#state').textContent(), /^replaying talviren · at the recorded pace/);
  assert.equal(await page.inputValue('#speed'), 'recorded');
  // Still at the prompt after 9 s, as the recorded run was.
  await page.waitForTimeout(9000);
  assert.equal(await stat(page, 'input_active'), 1, 'the replay waits at the prompt as the run did');
  const end = await ended(page);
  assert.equal(end.status, 0);
  const took = await page.evaluate(() => suite.run.endTime - suite.run.startTime);
  assert.ok(took >= recorded, `the replay took ${took} ms, the recorded run ${recorded} ms`);
  assert.ok(took <= recorded * 1.1, `the replay took ${took} ms, the recorded run ${recorded} ms`);
  assert.equal(await page.locator('#state').textContent(), 'replay ended');
  assert.deepEqual(errors, []);
  await page.close();
});

test('vortelis at T=0.05, journalled in a window, replays in the page at its original pace', async () => {
  if (!programs.includes('vortelis'))
    return;
  const file = windowJournal('vortelis-t005-window.journal');
  const times = timesOf(file);
  // The operations the recorded run had done at ms: in proportion between two times.
  const opsAt = (ms) => {
    let before = [0, 0];
    for (const time of times) {
      if (time[1] >= ms)
        return before[0] + (time[0] - before[0]) * (ms - before[1]) / Math.max(1, time[1] - before[1]);
      before = time;
    }
    return before[0];
  };
  const { page, errors } = await open('vortelis');
  await replayFromFile(page, file);
  const begun = await page.evaluate(() => suite.run.startTime);
  // Twice while it draws its frames: within a quarter of a second of the recorded run.
  for (const wait of [2600, 1200]) {
    await page.waitForTimeout(wait);
    const [ops, now] = await page.evaluate(() => [suite.stat('ops'), performance.now()]);
    const ms = now - begun;
    assert.ok(ops >= opsAt(ms - 250) && ops <= opsAt(ms + 250),
      `at ${Math.round(ms)} ms the replay has done ${ops} operations, the run ${Math.round(opsAt(ms))}`);
  }
  const end = await ended(page);
  assert.equal(end.status, 0);
  const took = await page.evaluate(() => suite.run.endTime - suite.run.startTime);
  const recorded = times.at(-1)[1];
  assert.ok(took >= recorded && took <= recorded * 1.1, `the replay took ${took} ms, the recorded run ${recorded} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a replay that does not follow its journal says how, with status 5; one that Stop ends says stopped, never a normal end', async () => {
  if (!programs.includes('talviren'))
    return;  // not built
  const fragment = (text) => zlib.deflateSync(Buffer.from(text, 'latin1')).toString('base64url');
  const head = 'vga-journal 1\nprogram talviren\nkey 0 49\nkey 0 13\nkey 0 49\nkey 0 13\nclock 10 45000.5\n';
  // A whole run's journal, natively: charges 1 and 1, ended by a key after 200 passes.
  const recorded = path.join(scratch, 'whole.journal');
  assert.equal(runNative(path.join(options.native, 'talviren', 'talviren'), ['--headless', '--clock', '45000.5',
    '--keys', '1{Enter}1{Enter}{polls:200}x', '--journal', recorded]), 0);
  const whole = readFileSync(recorded, 'latin1');
  assert.match(whole, /\nkey \d+ 120\nend \d+ 0\n$/);
  const mismatch = 'The replay of talviren (link.journal) has ended: exit status 5 (replay mismatch). ' +
    'talviren: journal does not match this run: ';
  const starting = (text) => '^' + text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const cases = [
    { what: 'a reading the run never takes', text: head + 'clock 3000 45000.7\nstop 4240 0\n',
      notice: mismatch + 'the run never took its 2nd clock reading, at operation 3000' },
    { what: 'its last key removed', text: whole.replace(/\nkey \d+ 120\n/, '\n'),
      notice: new RegExp(starting(mismatch) + 'its run ended by itself at operation \\d+ with status 0, this one does not$') },
    { what: 'its status changed', text: whole.replace(/\nend (\d+) 0\n$/, '\nend $1 1\n'),
      notice: new RegExp(starting(mismatch) +
        'the program ended at operation (\\d+) with status 0, the journal\'s run at operation \\1 with status 1$') },
  ];
  const page = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  for (const c of cases) {
    await page.goto('about:blank');
    await page.goto(`${site.url}run.html?program=talviren#journal=${fragment(c.text)}`);
    const end = await ended(page);
    assert.equal(end.status, 5, c.what);
    if (typeof c.notice === 'string')
      assert.equal(end.notice, c.notice, c.what);
    else
      assert.match(end.notice, c.notice, c.what);
  }
  // A journal whose end no run reaches, 2^64 - 1: the replay goes on until Stop, which ends it
  // at its next service point; the page says so, with the operation it got to.
  await page.goto('about:blank');
  await page.goto(`${site.url}run.html?program=talviren#journal=${fragment(head + 'stop 18446744073709551615 0\n')}`);
  await waitFor(page, () => suite.run.started && suite.stat('empty_polls') > 50);
  await page.click('#stop');
  const stopped = await ended(page);
  assert.equal(stopped.status, 0);
  assert.match(stopped.notice, /^The replay of talviren \(link\.journal\) was stopped: exit status 0 \(stopped\)\. talviren: replay stopped at operation \d+ of 18446744073709551615$/);
  assert.ok(!stopped.notice.includes('normal end'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a damaged, foreign or cut journal is refused in one line with status 2, and nothing runs', async () => {
  const fragment = (text) => zlib.deflateSync(Buffer.from(text, 'latin1')).toString('base64url');
  const good = fragment('vga-journal 1\nprogram talviren\nkey 0 49\nkey 0 13\nkey 0 49\nkey 0 13\nclock 10 45000.5\n');
  const cases = [
    { what: 'not base64url', link: '!!!', notice: /^Replay refused: exit status 2 \(usage or host error\)\. journal in the link: it is not base64url\.$/ },
    { what: 'not compressed', link: 'bm90IGEgam91cm5hbA', notice: /journal in the link: its compressed data is damaged or cut off\.$/ },
    { what: 'cut off', link: good.slice(0, -6), notice: /journal in the link: its compressed data is damaged or cut off\.$/ },
    { what: 'a character changed', link: good.slice(0, 20) + (good[20] === 'A' ? 'B' : 'A') + good.slice(21),
      notice: /journal in the link: its compressed data is damaged or cut off\.$/ },
    { what: 'another site\'s program', link: fragment('vga-journal 1\nprogram nosuch\nend 0 0\n'),
      notice: /^Replay refused: exit status 2 \(usage or host error\)\. journal 'link\.journal' is for nosuch, which this site does not have\.$/ },
    // What decodes goes to the console's parser, whose refusal is the notice's line.
    { what: 'another version', link: fragment('vga-journal 2\nprogram talviren\n'),
      notice: /^The replay of [a-z]+ \(link\.journal\) was refused: exit status 2 \(usage or host error\)\. [a-z]+: journal 'link\.journal', line 1: journal version 2, this build reads version 1$/ },
    { what: 'a bad key', link: fragment('vga-journal 1\nprogram talviren\nkey 0 999\n'),
      notice: /^The replay of talviren \(link\.journal\) was refused: exit status 2 .*line 3: key code '999' is not a key/ },
    { what: 'markup as its program', link: fragment('vga-journal 1\nprogram <img src=x onerror="window.hacked=1">\n'),
      notice: /\(link\.journal\) was refused: exit status 2 .*: journal 'link\.journal', line 2: /, markup: true },
    { what: 'a file cut off in its line', file: { name: 'cut run?.journal', text: 'vga-journal 1\nprogram talviren\nkey 0 49' },
      notice: /^The replay of talviren \(cut run_\.journal\) was refused: exit status 2 .*talviren: journal 'cut run_\.journal', line 3: cut off: the line has no line end$/ },
  ];
  const page = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  for (const c of cases) {
    // A page of its own for each: a link that differs only in its fragment would replay in the
    // page already open, whose notice is the last case's until the new one comes.
    await page.goto('about:blank');
    if (c.link) {
      await page.goto(`${site.url}run.html?program=none#journal=${c.link}`);
    } else {
      await page.goto(`${site.url}run.html?program=none`);
      const file = path.join(scratch, 'chosen.journal');
      writeFileSync(file, c.file.text, 'latin1');
      await page.setInputFiles('#journal-file', { name: c.file.name, mimeType: 'text/plain', buffer: readFileSync(file) });
    }
    // The refusal, not the list of programs that ?program=none shows before a file is chosen.
    await waitFor(page, () => !document.getElementById('notice').hidden &&
      document.getElementById('notice-programs').hidden);
    const notice = await noticeOf(page);
    assert.match(notice, c.notice, c.what);
    assert.ok(!notice.includes('\n'), c.what + ': one line');
    const outcome = await page.evaluate(() => ({
      frame: !!(suite.run && suite.run.frame), status: suite.run ? suite.run.status : 2,
      markup: document.querySelectorAll('#notice img').length, hacked: 'hacked' in window }));
    assert.deepEqual(outcome, { frame: false, status: 2, markup: 0, hacked: false }, c.what + ': nothing ran');
    assert.ok(!(await shown(page, 'link')) && !(await shown(page, 'download-journal')), c.what + ': nothing to offer');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('the address is read as the command line reads it: a value it cannot read ends the run in one line, an unknown program lists the programs', async () => {
  // Every value goes to the run as its option, a repeated one too; the line is the console's.
  const cases = [
    ['&aspect=wide', /^quensari: --aspect needs 4:3 or square, not 'wide'$/],
    ['&aspect=', /^quensari: --aspect needs 4:3 or square, not ''$/],
    ['&speed=fast', /^quensari: --speed needs .*not 'fast'$/],
    ['&speed=1M&speed=fast', /^quensari: .*--speed/],
    ['&scale=3', /^quensari: --scale 3 sizes a window: the page takes --scale fit$/],
    ['&scale=wide', /^quensari: --scale needs a whole number from 1 to 16, or fit, not 'wide'$/],
  ];
  for (const [query, line] of cases) {
    const { page, errors } = await open('quensari', query, { ready: false });
    const end = await ended(page);
    assert.equal(end.status, 2, query);
    const said = /^quensari has ended: exit status 2 \(usage or host error\)\. (.*)$/.exec(end.notice);
    assert.ok(said, `${query}: ${end.notice}`);
    assert.match(said[1], line, query);
    assert.doesNotMatch(end.notice, /--help|\n/, query + ': one line, with no --help to point to');
    assert.equal(await page.evaluate(() => suite.run.frame), null, query + ': nothing was drawn');
    assert.equal(new URL(page.url()).search, '?program=quensari' + query, query + ': the address keeps it');
    assert.deepEqual(errors, []);
    await page.close();
  }

  // An unknown program: the programs, each a link to its run with the address's other settings.
  const { page, errors } = await open('nosuch', '&speed=250k', { ready: false });
  await waitFor(page, () => !document.getElementById('notice').hidden);
  assert.equal(await noticeOf(page), 'There is no program \'nosuch\' here. The programs:');
  const links = await page.locator('#notice-programs a').evaluateAll((a) => a.map((e) => [e.textContent, e.href]));
  assert.deepEqual(links, programs.map((p) => [p, `${site.url}run.html?program=${p}&speed=250k`]));
  assert.match(await page.locator('#state').textContent(), /^no program nosuch$/);
  await page.locator('#notice-programs a', { hasText: 'talviren' }).click();
  await waitFor(page, () => suite.run && suite.run.name === 'talviren' && suite.run.started);
  await waitFor(page, () => suite.speed === 250000);
  assert.deepEqual(errors, []);
  await page.close();
});

// ---- The site for everyone: the front page, phones and touch, offline, the keyboard alone

const repoFile = (name) => fileURLToPath(new URL('../../' + name, import.meta.url));
const listed = readFileSync(repoFile('programs.list'), 'latin1').replace(/#.*/g, '').split(/\s+/).filter(Boolean);

// Elements that reach past the sides of the viewport, and whether the page scrolls sideways.
async function overflow(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const wide = [...document.querySelectorAll('body *')].filter((e) => {
      const box = e.getBoundingClientRect();
      return box.width > 0 && (box.left < -0.5 || box.right > width + 0.5);
    }).map((e) => e.id || e.tagName.toLowerCase());
    return { wide, scrolls: document.documentElement.scrollWidth > width };
  });
}
const noOverflow = { wide: [], scrolls: false };

test('the front page lists every program with its gallery picture and a Run link that starts it', async () => {
  assert.deepEqual(programs, listed, 'the site has every program of programs.list');
  assert.equal(programs.length, 5);
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const entries = async () => {
    await page.waitForFunction(() => [...document.images].every((image) => image.complete));
    return page.locator('#programs > li').evaluateAll((items) => items.map((item) => {
      const image = item.querySelector('img');
      return {
        name: item.querySelector('h2').textContent,
        picture: image.currentSrc.replace(/^.*\//, ''),
        size: [image.naturalWidth, image.naturalHeight],
        alt: image.alt,
        text: [...item.querySelectorAll('p')].map((p) => p.textContent),
        run: item.querySelector('a.run').getAttribute('href'),
      };
    }));
  };
  await page.goto(site.url);
  const shown = await entries();
  assert.deepEqual(shown.map((e) => e.name), programs);
  for (const entry of shown) {
    const animated = existsSync(repoFile(`docs/gallery/${entry.name}.gif`));
    const picture = entry.name + (animated ? '.gif' : '.png');
    assert.equal(entry.picture, picture, entry.name + ': the gallery\'s animation where it has one');
    assert.deepEqual(entry.size, [640, 480], entry.name + ': the picture has loaded');
    assert.ok(entry.alt.includes(entry.name), entry.name + ': the picture says what it is');
    // The site's copy is the gallery's file.
    const served = await page.evaluate(async (src) => {
      const bytes = new Uint8Array(await (await fetch(src)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, 'gallery/' + picture);
    assert.ok(Buffer.from(served, 'base64').equals(readFileSync(repoFile('docs/gallery/' + picture))), picture);
    // What the model shows (two sentences or more with what it asks) and what it asks.
    assert.ok(entry.text.join(' ').split(/[.!?](\s|$)/).filter((s) => s && s.trim()).length >= 2, entry.name + ': ' + entry.text);
    assert.match(entry.text[entry.text.length - 1], /^Asks /, entry.name);
    assert.equal(entry.run, 'run.html?program=' + entry.name);
  }
  // Less motion asked for: the still pictures.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.reload();
  assert.ok((await entries()).every((e) => e.picture === e.name + '.png'), 'still pictures for less motion');
  await page.emulateMedia({ reducedMotion: 'no-preference' });

  // Every Run link starts its program.
  for (const program of programs) {
    await page.goto(site.url);
    await page.getByRole('link', { name: 'Run ' + program, exact: true }).click();
    await waitFor(page, (name) => window.suite && suite.run && suite.run.name === name && suite.run.started &&
      suite.run.paints > 0, program);
    assert.equal(new URL(page.url()).pathname, '/run.html');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  }
  // A link to a run from before the front page (the site's folder with ?program=) still runs.
  await page.goto(site.url + '?program=quensari&speed=250k');
  await waitFor(page, () => window.suite && suite.run && suite.run.name === 'quensari' && suite.speed === 250000);
  assert.equal(page.url(), site.url + 'run.html?program=quensari&speed=250k');

  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto(site.url);
  assert.deepEqual(await overflow(page), noOverflow, 'the front page at 360 pixels wide');
  assert.deepEqual(errors, []);
  await page.close();
});

// A phone held upright, touched and never typed at: keyboard events are counted from the start.
async function phonePage(query) {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.keyboardEvents = 0;
    for (const type of ['keydown', 'keyup', 'keypress'])
      window.addEventListener(type, () => { ++window.keyboardEvents; }, true);
  });
  await page.goto(`${site.url}run.html?program=${query}`);
  await page.waitForFunction(() => window.suite && suite.run && suite.run.started);
  const key = (name) => page.locator('#keypad').getByRole('button', { name, exact: true });
  return { page, errors, key };
}

// The picture takes the width of a narrow page (less main's padding), with sharp pixels.
async function fillsTheWidth(page) {
  // Laid out again once the browser has told the page of a new size.
  await page.waitForFunction(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return box.right <= document.documentElement.clientWidth;
  }, null, { timeout: 5000 }).catch(() => {});
  const box = await page.locator('#screen').boundingBox();
  const width = await page.evaluate(() => document.documentElement.clientWidth);
  assert.ok(box.x >= 0 && box.x + box.width <= width && box.width >= width - 17, `the screen is ${box.width} of ${width} pixels wide`);
  assert.equal(await page.locator('#screen').evaluate((c) => getComputedStyle(c).imageRendering), 'pixelated');
}

test('on a phone with touch alone: a tap passes vortelis\'s notice, the keypad types 0 Enter, and it draws', async () => {
  const { page, errors, key } = await phonePage('vortelis');
  await waitFor(page, () => suite.stat('empty_polls') > 0);  // the notice, again and again
  assert.ok(await page.locator('#keypad').isHidden(), 'no keypad before a prompt');
  await page.locator('#screen').tap();
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.locator('#keypad').waitFor({ state: 'visible' });
  // Every key a button named as the key, large enough for a thumb.
  for (const name of ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.', 'e', 'Backspace', 'Enter']) {
    const box = await key(name).boundingBox();
    assert.ok(box && box.width >= 44 && box.height >= 44, `${name}: ${box && box.width}x${box && box.height}`);
  }
  assert.deepEqual(await overflow(page), noOverflow, 'with the keypad');
  // With a correction, as typed on a keyboard: 7, Backspace, 0 is a frame time of 0.
  for (const name of ['7', 'Backspace', '0', 'Enter'])
    await key(name).tap();
  await waitFor(page, () => suite.stat('mode') === 13);
  await waitFor(page, () => document.getElementById('keypad').hidden);
  const base = await page.evaluate(() => ({ polls: suite.stat('empty_polls'), paints: suite.run.paints }));
  // Had the 7 stayed, each frame would wait 70 seconds.
  await waitFor(page, (b) => suite.stat('empty_polls') >= b.polls + 30 && suite.run.paints > b.paints + 2, base);
  assert.ok(await litPixels(page, 1, 1, 318, 194) > 0, 'the structure grows');
  await fillsTheWidth(page);
  assert.deepEqual(await overflow(page), noOverflow, 'while it draws');
  await page.locator('#screen').tap();
  const end = await ended(page);
  assert.equal(end.status, 0);
  assert.match(end.notice, /^vortelis has ended: exit status 0/);
  assert.deepEqual(await overflow(page), noOverflow, 'with the end notice');
  assert.equal(await page.evaluate(() => window.keyboardEvents), 0, 'no keyboard event at all');
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone with touch alone: quensari takes 50 from the keypad and draws the headless host\'s picture; nothing overflows from 360 pixels wide', async () => {
  const expected = nativeSnapshot('quensari', '50{Enter}x');
  const { page, errors, key } = await phonePage('quensari');
  await waitFor(page, () => suite.stat('input_active') === 1);
  await page.locator('#keypad').waitFor({ state: 'visible' });
  for (const name of ['5', '0', 'Enter'])
    await key(name).tap();
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
  await page.waitForTimeout(100);
  assertSamePixels(await canvasPixels(page), expected, 'quensari from the keypad');
  await fillsTheWidth(page);
  assert.ok(await page.locator('#keypad').isHidden(), 'the keypad goes with the prompt');

  // The narrowest phones: the run's controls fold behind a button, and unfold within the width.
  await page.setViewportSize({ width: 360, height: 740 });
  await fillsTheWidth(page);
  assert.ok(await page.locator('#speed').isHidden(), 'the controls are folded');
  assert.deepEqual(await overflow(page), noOverflow, 'at 360 pixels, folded');
  await page.getByRole('button', { name: 'Controls' }).tap();
  assert.equal(await page.locator('#menu').getAttribute('aria-expanded'), 'true');
  for (const id of ['speed', 'pause', 'stop', 'snapshot', 'record', 'aspect', 'fullscreen', 'replay-file'])
    assert.ok(await page.locator('#' + id).isVisible(), id + ' unfolded');
  assert.deepEqual(await overflow(page), noOverflow, 'at 360 pixels, unfolded');

  // A tap ends it; the end notice and the link's field stay within the width too.
  await page.locator('#screen').tap();
  const end = await ended(page);
  assert.equal(end.status, 0);
  await page.locator('#link').waitFor({ state: 'visible' });
  await page.locator('#link').tap();
  await page.locator('#link-text').waitFor({ state: 'visible' });
  assert.deepEqual(await overflow(page), noOverflow, 'at 360 pixels, with the link');
  assert.equal(await page.evaluate(() => window.keyboardEvents), 0, 'no keyboard event at all');
  assert.deepEqual(errors, []);
  await page.close();
});

test('offline after a first visit: a reload of the run page starts pelloran and draws it, the front page comes too, and the site can be installed', async () => {
  // A server of its own, shut down after the first visit.
  const own = await serveSite(options.site);
  const context = await browser.newContext({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(own.url + 'run.html?program=pelloran');
  await waitFor(page, () => window.suite && suite.run && suite.run.paints > 0);
  // The worker is active once it has stored the whole site.
  const stored = await page.evaluate(async () => {
    const late = new Promise((resolve, reject) => setTimeout(() => reject(new Error('no service worker is active')), 20000));
    await Promise.race([navigator.serviceWorker.ready, late]);
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return { caches: names.length, files: (await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort() };
  });
  const siteFiles = (dir, prefix = '') => readdirSync(path.join(options.site, dir), { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? siteFiles(path.join(dir, e.name), prefix + e.name + '/') : [prefix + e.name]);
  assert.equal(stored.caches, 1);
  assert.deepEqual(stored.files, siteFiles('').filter((f) => f !== 'service_worker.js').sort(), 'every file of the site is stored');

  // The site is installable: a manifest read without errors, and no reason against but the
  // test browser's private profile.
  const cdp = await context.newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'), []);

  await context.setOffline(true);
  own.close();
  await waitForNoServer(own.url);
  await page.reload();
  await waitFor(page, () => window.suite && suite.run && suite.run.name === 'pelloran' && suite.run.started &&
    suite.stat('empty_polls') > 500);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the stored site answered');
  assert.ok(await litPixels(page, 1, 1, 635, 470) > 500, 'pelloran draws');
  await page.keyboard.press('x');
  assert.equal((await ended(page)).status, 0);
  await page.goto(own.url);
  await page.waitForFunction(() => [...document.images].every((image) => image.complete));
  const pictures = await page.locator('#programs img').evaluateAll((images) => images.map((i) => i.naturalWidth));
  assert.deepEqual(pictures, programs.map(() => 640), 'the front page and its pictures, offline');
  assert.deepEqual(errors, []);
  await context.close();
});

// Until nothing answers at the address's port.
async function waitForNoServer(url) {
  const { port } = new URL(url);
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      const socket = net.connect(Number(port), '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (!up)
      return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the server at ' + url + ' is still there');
}

test('keyboard alone: Tab reaches every control in order, each with a name a screen reader reads; keys typed at a control still reach the program', async () => {
  const expected = nativeSnapshot('quensari', '50{Enter}x');
  const { page, errors } = await open('quensari');
  await waitFor(page, () => suite.stat('input_active') === 1 && suite.run.frame !== null);
  // The name and role Chromium gives assistive technology for the element with the keyboard.
  const cdp = await page.context().newCDPSession(page);
  const focused = async () => {
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false });
    const id = await page.evaluate(() => document.activeElement === document.body ? '' : document.activeElement.id);
    return { id, role: nodes[0].role && nodes[0].role.value, name: nodes[0].name && nodes[0].name.value };
  };
  // Round the page from the screen, which has the keyboard when it opens, and back to it.
  const round = async (key) => {
    const seen = [];
    for (let i = 0; i < 30; ++i) {
      await page.keyboard.press(key);
      const f = await focused();
      if (f.id === 'screen')
        return seen;
      if (f.id)
        seen.push(f);
    }
    throw new Error(key + ' never came back to the screen: ' + JSON.stringify(seen));
  };
  const bar = [
    ['home', 'link', 'VGA console suite'], ['program', 'combobox', 'Program'], ['restart', 'button', 'Restart'],
    ['speed', 'combobox', 'Speed'], ['pause', 'button', 'Pause'], ['step', 'button', 'Step'], ['stop', 'button', 'Stop'],
    ['snapshot', 'button', 'Snapshot'], ['record', 'button', 'Record'], ['aspect', 'combobox', 'Aspect'],
    ['fit', 'button', 'Fit'], ['fullscreen', 'button', 'Full screen'], ['keys', 'button', 'Keys'],
    ['replay-file', 'button', 'Replay a journal…'],
  ].map(([id, role, name]) => ({ id, role, name }));
  assert.deepEqual(await focused(), { id: 'screen', role: 'application', name: 'Program screen' });
  assert.deepEqual(await round('Tab'), bar);
  assert.deepEqual(await round('Shift+Tab'), [...bar].reverse());

  // The status line is announced politely.
  assert.equal(await page.locator('#state').getAttribute('aria-live'), 'polite');
  assert.equal(await page.locator('#state').getAttribute('role'), 'status');

  // At a list or a button, the program's keys go to the program; the control keeps only its own.
  const tabTo = async (id) => {
    for (let i = 0; i < 30 && (await focused()).id !== id; ++i)
      await page.keyboard.press('Tab');
    assert.equal((await focused()).id, id);
  };
  await tabTo('speed');
  await page.keyboard.type('5');
  assert.equal(await page.inputValue('#speed'), 'full', 'the 5 chose no speed');
  await tabTo('pause');
  await page.keyboard.press('9');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('0');
  // The hotkeys work at a control, and a button pressed with its key gives the screen the
  // keyboard back.
  await page.keyboard.press('Alt+P');
  await waitFor(page, () => suite.stat('paused') === 1);
  assert.match(await page.locator('#state').textContent(), /paused/);
  await page.keyboard.press('Alt+P');
  await waitFor(page, () => suite.stat('paused') === 0);
  assert.equal((await focused()).id, 'pause');
  await page.keyboard.press('Space');
  await waitFor(page, () => suite.stat('paused') === 1);
  assert.equal((await focused()).id, 'screen');
  await page.keyboard.press('Alt+P');
  await page.keyboard.press('Enter');
  await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
  await page.waitForTimeout(100);
  assertSamePixels(await canvasPixels(page), expected, 'quensari after 5 at the speed list, 9 Backspace 0 at Pause');

  // A stopped run: Tab goes on from the screen to the notice's buttons.
  await tabTo('stop');
  await page.keyboard.press('Enter');
  assert.equal((await ended(page)).status, 0);
  await waitFor(page, () => !document.getElementById('download-journal').hidden);
  await page.locator('#screen').focus();
  const after = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
    after.push(await focused());
  }
  assert.deepEqual(after, [
    { id: 'again', role: 'button', name: 'Run again' }, { id: 'link', role: 'button', name: 'Link to this run' },
    { id: 'download-journal', role: 'button', name: 'Download journal' }]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('"Link to this run" offers the system\'s share sheet where the browser has one, and copies the link where not', async () => {
  for (const share of [true, false]) {
    const context = await browser.newContext({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1,
      permissions: share ? [] : ['clipboard-read', 'clipboard-write'] });
    if (share)
      await context.addInitScript(() => {
        window.shared = [];
        navigator.share = async (data) => { window.shared.push(data); };
      });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(site.url + 'run.html?program=quensari');
    await page.waitForFunction(() => window.suite && suite.run && suite.stat('input_active') === 1);
    assert.equal(await page.evaluate(() => typeof navigator.share), share ? 'function' : 'undefined');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await waitFor(page, () => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0);
    await page.keyboard.press('x');
    assert.equal((await ended(page)).status, 0);
    await page.locator('#link').waitFor({ state: 'visible' });
    await page.click('#link');
    await waitFor(page, () => /\((shared|copied)\):$/.test(document.getElementById('link-note').textContent));
    const link = await page.inputValue('#link-text');
    assert.match(link, /run\.html\?program=quensari#journal=[A-Za-z0-9_-]+$/);
    if (share) {
      assert.deepEqual(await page.evaluate(() => window.shared), [{ title: 'A run of quensari', url: link }]);
      assert.equal(await page.locator('#link-note').textContent(), 'Link to this run (shared):');
    } else {
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
      assert.equal(await page.locator('#link-note').textContent(), 'Link to this run (copied):');
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});
