// Browser tests of the web build: the site served on 127.0.0.1, Debian's chromium driven by
// playwright-core, the keys typed as a user types them.
//
//   node browser_test.mjs --site DIR --native BUILD_DIR
//
// The native build supplies the headless host's snapshots that the canvas must match pixel for
// pixel (through the palette) for the same run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serveSite, launchBrowser, decodePng, runNative } from './harness.mjs';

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
  await page.goto(site.url + '?program=none');
  programs = await page.evaluate(() => window.SUITE_PROGRAMS);
  await page.close();
});

after(async () => {
  await browser?.close();
  site?.close();
  if (scratch)
    rmSync(scratch, { recursive: true, force: true });
});

// At 700x620 CSS pixels the page lays the screen out at exactly 640x480.
async function open(program, query = '') {
  const page = await browser.newPage({ viewport: { width: 700, height: 620 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.url}?program=${program}${query}`);
  await page.waitForFunction(() => window.suite && suite.run && suite.run.module);
  return { page, errors };
}

const stat = (page, what) => page.evaluate((w) => suite.stat(w), what);
const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 20 });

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
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Array(canvas.width * canvas.height * 3);
    for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
      rgb[j] = data[i];
      rgb[j + 1] = data[i + 1];
      rgb[j + 2] = data[i + 2];
    }
    return { width: canvas.width, height: canvas.height, rgb };
  });
}

function nativeSnapshot(program, keys) {
  const file = path.join(scratch, program + '.png');
  const status = runNative(path.join(options.native, program, program),
    ['--headless', '--keys', keys, '--snapshot', file]);
  assert.equal(status, 0, `native ${program} ends normally`);
  return decodePng(file);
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

// Pixels of the canvas that are not black, counted inside a rectangle.
async function litPixels(page, x1, y1, x2, y2) {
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
    await waitFor(page, (name) => suite.run && suite.run.name === name && suite.run.module && suite.run.paints > 0, program);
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
    await waitFor(page, () => suite.stat('input_active') === 1);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await waitFor(page, () => suite.stat('input_active') === 1);
    await page.keyboard.type('-1');
    await page.keyboard.press('Enter');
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
  await waitFor(page, () => suite.run.module && suite.stat('empty_polls') > 0 && suite.stat('input_active') === 0);
  await page.keyboard.press('x');
  await waitFor(page, () => suite.stat('input_active') === 1);
  assert.deepEqual(errors, []);
  await page.close();

  // A host option the console refuses: usage error, with the console's message in the notice.
  const bad = await open('quensari', '&args=--clock%2099999');
  const end = await ended(bad.page);
  assert.equal(end.status, 2);
  assert.match(end.notice, /exit status 2 \(usage or host error\)/);
  assert.match(end.notice, /clock/);
  await bad.page.close();
});
