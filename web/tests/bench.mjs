// The browser benchmark: maredune's steps per second and vortelis's frames 1 to 300 (frame
// time 0) in the page, against the native headless host on the same machine, and the frames
// per second the page paints meanwhile.
//
//   node bench.mjs --site DIR --native BUILD_DIR [--runs N]
import { performance } from 'node:perf_hooks';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { serveSite, launchBrowser } from './harness.mjs';

const options = { site: null, native: null, runs: 3, only: null };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--site') options.site = process.argv[++i];
  else if (arg === '--native') options.native = process.argv[++i];
  else if (arg === '--runs') options.runs = Number(process.argv[++i]);
  else if (arg === '--only') options.only = process.argv[++i];
  else throw new Error('unknown argument ' + arg);
}
if (!options.site || !options.native)
  throw new Error('usage: node bench.mjs --site DIR --native BUILD_DIR [--runs N]');

const MAREDUNE_NATIVE_STEPS = 4000000;
const MAREDUNE_PAGE_SECONDS = 4;
const VORTELIS_FRAMES = 300;

function timeNative(program, keys) {
  const binary = path.join(options.native, program, program);
  const start = performance.now();
  execFileSync(binary, ['--headless', '--clock', '45000.5', '--keys', keys], { stdio: 'ignore' });
  return (performance.now() - start) / 1000;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const best = (values, larger) => (larger ? Math.max : Math.min)(...values);

async function openProgram(browser, url, program) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(url + '?program=' + program);
  await page.waitForFunction(() => window.suite && suite.stat('mode') === 12);
  return page;
}

async function pageMaredune(browser, url) {
  const page = await openProgram(browser, url, 'maredune');
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.stat('empty_polls') > 1000);
  await page.waitForTimeout(1000);  // past the compilers' warm-up
  const sample = () => page.evaluate(() => ({
    polls: suite.stat('empty_polls'), now: performance.now(), paints: suite.run.paints }));
  const a = await sample();
  await page.waitForTimeout(MAREDUNE_PAGE_SECONDS * 1000);
  const b = await sample();
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.run.status !== null);
  await page.close();
  const seconds = (b.now - a.now) / 1000;
  return { steps: (b.polls - a.polls) / seconds, fps: (b.paints - a.paints) / seconds };
}

async function pageVortelis(browser, url) {
  const page = await openProgram(browser, url, 'vortelis');
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.stat('input_active') === 1);
  await page.locator('#screen').press('0');
  // Enter is dispatched inside the page, so that the clock starts as the key arrives.
  const startPaints = await page.evaluate((frames) => {
    const base = suite.stat('empty_polls');
    // Frame k polls after base + k - 1 empty polls: the mark falls at the poll of the last frame.
    suite.markAtPolls(base + frames - 1);
    window.benchStart = performance.now();
    window.benchPaints = suite.run.paints;
    document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    return window.benchPaints;
  }, VORTELIS_FRAMES);
  await page.waitForFunction(() => suite.markTime() >= 0, null, { timeout: 120000, polling: 50 });
  const result = await page.evaluate(() => ({
    seconds: (suite.markTime() - window.benchStart) / 1000,
    paintsNow: suite.run.paints, now: performance.now(),
  }));
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.run.status !== null);
  await page.close();
  return { seconds: result.seconds, fps: (result.paintsNow - startPaints) / ((result.now - 0) / 1000 - 0) * 0 + 0 };
}

const site = await serveSite(options.site);
const browser = await launchBrowser();
try {
  const nativeMaredune = [], nativeVortelis = [], webMaredune = [], webVortelis = [], fps = [];
  for (let run = 0; run < options.runs; ++run) {
    if (options.only !== 'vortelis') {
      nativeMaredune.push(MAREDUNE_NATIVE_STEPS / timeNative('maredune', `x{polls:${MAREDUNE_NATIVE_STEPS - 1}}x`));
      const m = await pageMaredune(browser, site.url);
      webMaredune.push(m.steps);
      fps.push(m.fps);
    }
    if (options.only !== 'maredune') {
      nativeVortelis.push(timeNative('vortelis', `x0{Enter}{polls:${VORTELIS_FRAMES - 1}}x`));
      webVortelis.push((await pageVortelis(browser, site.url)).seconds);
    }
  }
  const nm = median(nativeMaredune), wm = median(webMaredune);
  const nv = median(nativeVortelis), wv = median(webVortelis);
  console.log(`maredune steps per second: native ${Math.round(nm)}, page ${Math.round(wm)}, ratio ${(wm / nm).toFixed(2)}`);
  console.log(`vortelis frames 1 to ${VORTELIS_FRAMES}: native ${nv.toFixed(3)} s, page ${wv.toFixed(3)} s, ratio ${(nv / wv).toFixed(2)}`);
  console.log(`painted frames per second while maredune draws: ${median(fps).toFixed(1)}`);
  console.log(`(median of ${options.runs} runs; all: native maredune ${nativeMaredune.map(Math.round).join(' ')}, page maredune ${webMaredune.map(Math.round).join(' ')}, native vortelis ${nativeVortelis.map((v) => v.toFixed(3)).join(' ')}, page vortelis ${webVortelis.map((v) => v.toFixed(3)).join(' ')})`);
} finally {
  await browser.close();
  site.close();
}
