// The browser benchmark: maredune's steps per second and vortelis's frames 1 to 300 (frame
// time 0) in the page, against the native headless host on the same machine, the frames per
// second the page paints meanwhile, and the processor time the page takes while a program
// waits. Processor times are read from Linux's /proc: the program's thread is the page's
// worker (a thread named DedicatedWorker in the renderer process), or the renderer's main
// thread where the program runs there.
//
//   node bench.mjs --site DIR --native BUILD_DIR [--runs N] [--only maredune|vortelis|idle]
import { performance } from 'node:perf_hooks';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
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

// The native run's wall time and processor time (user + system, through bash's time).
function timeNative(program, keys) {
  const binary = path.join(options.native, program, program);
  const start = performance.now();
  const times = execFileSync('bash', ['-c', 'TIMEFORMAT="%U %S"; { time "$@" >/dev/null 2>&1; } 2>&1', 'bash',
    binary, '--headless', '--clock', '45000.5', '--keys', keys], { encoding: 'utf8' });
  const seconds = (performance.now() - start) / 1000;
  const [user, system] = times.trim().split(/\s+/).map(Number);
  return { seconds, cpu: user + system };
}

// Processor time in seconds of the renderer processes' threads so far: the program's thread
// (the worker's, else the main thread of the renderer that has no worker), or all of them. On a
// busy machine it is the steadier figure: wall time also counts the time a thread waited for
// a processor.
function threadSeconds(task) {
  try {
    return Number(readFileSync(task + '/schedstat', 'utf8').split(' ')[0]) / 1e9;
  } catch {
    const fields = readFileSync(task + '/stat', 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  }
}
async function rendererTime(browserCdp, which) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  let all = 0, workers = 0, mains = 0;
  for (const { type, id } of processInfo) {
    if (type !== 'renderer')
      continue;
    let worker = 0, main = 0, any = false;
    for (const tid of readdirSync(`/proc/${id}/task`)) {
      const task = `/proc/${id}/task/${tid}`;
      const name = readFileSync(task + '/comm', 'utf8').trim();
      const seconds = threadSeconds(task);
      all += seconds;
      if (name.startsWith('DedicatedWorker')) {
        worker += seconds;
        any = true;
      } else if (Number(tid) === id) {
        main = seconds;
      }
    }
    workers += worker;
    if (!any)
      mains += main;
  }
  return which === 'all' ? all : workers || mains;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const best = (values, larger) => (larger ? Math.max : Math.min)(...values);

const browserSession = async (browser) => browser.newBrowserCDPSession();

// Opens the page on a program and waits until it runs (by default: until it is in mode 12).
async function openProgram(browser, url, program, ready = () => window.suite && suite.stat('mode') === 12) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(url + 'run.html?program=' + program);
  await page.waitForFunction(ready);
  return page;
}

async function pageMaredune(browser, url) {
  const page = await openProgram(browser, url, 'maredune');
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.stat('empty_polls') > 1000);
  await page.waitForTimeout(1000);  // past the compilers' warm-up
  const cdp = await browserSession(page.context().browser());
  const sample = async () => ({ cpu: await rendererTime(cdp, 'program'), ...await page.evaluate(() => ({
    polls: suite.stat('empty_polls'), now: performance.now(), paints: suite.run.paints })) });
  const a = await sample();
  await page.waitForTimeout(MAREDUNE_PAGE_SECONDS * 1000);
  const b = await sample();
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.run.status !== null);
  await page.close();
  const seconds = (b.now - a.now) / 1000;
  return { steps: (b.polls - a.polls) / seconds, stepsPerCpu: (b.polls - a.polls) / (b.cpu - a.cpu),
    fps: (b.paints - a.paints) / seconds };
}

async function pageVortelis(browser, url) {
  const page = await openProgram(browser, url, 'vortelis');
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.stat('input_active') === 1);
  await page.locator('#screen').press('0');
  const cdp = await browserSession(page.context().browser());
  const cpuStart = await rendererTime(cdp, 'program');
  // Enter is dispatched inside the page, so that the clock starts as the key arrives.
  await page.evaluate((frames) => {
    const base = suite.stat('empty_polls');
    // Frame k polls after base + k - 1 empty polls: the mark falls at the poll of the last frame.
    suite.markAtPolls(base + frames - 1);
    window.benchPaints = suite.run.paints;
    window.benchStart = performance.now();
    document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  }, VORTELIS_FRAMES);
  await page.waitForFunction(() => suite.markTime() >= 0, null, { timeout: 120000, polling: 50 });
  const result = await page.evaluate(() => ({
    seconds: (suite.markTime() - window.benchStart) / 1000,
    paints: suite.run.paints - window.benchPaints,
    elapsed: (performance.now() - window.benchStart) / 1000,
  }));
  // The thread's processor time up to the mark, taking the little run after it as like the rest.
  const cpu = (await rendererTime(cdp, 'program') - cpuStart) * result.seconds / result.elapsed;
  await page.locator('#screen').press('x');
  await page.waitForFunction(() => suite.run.status !== null);
  await page.close();
  // Paints counted up to a little after the mark: a rate, not a count of the run's frames.
  return { seconds: result.seconds, cpu, fps: result.paints / result.elapsed };
}

// The share of a processor the page's renderer takes (all its threads) while a program waits
// on a still screen: the notice and the closing message are written again and again between
// two polls.
async function pageIdle(browser, url, program, setUp) {
  const page = await openProgram(browser, url, program,
    () => window.suite && suite.run && (suite.run.started || suite.run.module));
  await setUp(page);
  await page.waitForTimeout(1000);  // the screen has stood still long enough to sleep
  const cdp = await browserSession(browser);
  const a = { cpu: await rendererTime(cdp, 'all'), t: performance.now() };
  await page.waitForTimeout(5000);
  const b = { cpu: await rendererTime(cdp, 'all'), t: performance.now() };
  await page.close();
  return (b.cpu - a.cpu) / ((b.t - a.t) / 1000);
}

const IDLE_CASES = [
  ['vortelis at its notice', 'vortelis', async (page) => {
    await page.waitForFunction(() => suite.stat('empty_polls') > 0);
  }],
  ['vortelis at its frame-time prompt', 'vortelis', async (page) => {
    await page.locator('#screen').press('x');
    await page.waitForFunction(() => suite.stat('input_active') === 1);
  }],
  ['quensari at "Press any key" (q = 50)', 'quensari', async (page) => {
    await page.waitForFunction(() => suite.stat('input_active') === 1);
    await page.locator('#screen').press('5');
    await page.locator('#screen').press('0');
    await page.locator('#screen').press('Enter');
    await page.waitForFunction(() => suite.stat('mode') === 12 && suite.stat('empty_polls') > 0, null, { timeout: 60000 });
  }],
];

const site = await serveSite(options.site);
const browser = await launchBrowser();
try {
  const nativeMaredune = [], nativeVortelis = [], webMaredune = [], webVortelis = [], fps = [], vfps = [];
  const nativeMaredunePerCpu = [], webMaredunePerCpu = [], nativeVortelisCpu = [], webVortelisCpu = [];
  for (let run = 0; run < options.runs; ++run) {
    if (options.only === null || options.only === 'maredune') {
      const n = timeNative('maredune', `x{polls:${MAREDUNE_NATIVE_STEPS - 1}}x`);
      nativeMaredune.push(MAREDUNE_NATIVE_STEPS / n.seconds);
      nativeMaredunePerCpu.push(MAREDUNE_NATIVE_STEPS / n.cpu);
      const m = await pageMaredune(browser, site.url);
      webMaredune.push(m.steps);
      webMaredunePerCpu.push(m.stepsPerCpu);
      fps.push(m.fps);
    }
    if (options.only === null || options.only === 'vortelis') {
      const n = timeNative('vortelis', `x0{Enter}{polls:${VORTELIS_FRAMES - 1}}x`);
      nativeVortelis.push(n.seconds);
      nativeVortelisCpu.push(n.cpu);
      const v = await pageVortelis(browser, site.url);
      webVortelis.push(v.seconds);
      webVortelisCpu.push(v.cpu);
      vfps.push(v.fps);
    }
  }
  const report = (label, native, page, unit, higherIsBetter) => {
    if (!native.length)
      return;
    const ratio = (n, p) => (higherIsBetter ? p / n : n / p);
    const fmt = (v) => (unit === 's' ? v.toFixed(3) + ' s' : Math.round(v) + ' ' + unit);
    console.log(`${label}: native ${fmt(median(native))}, page ${fmt(median(page))}, ` +
      `page/native speed ${ratio(median(native), median(page)).toFixed(2)} (median); ` +
      `best ${fmt(best(native, higherIsBetter))} vs ${fmt(best(page, higherIsBetter))}, ` +
      `${ratio(best(native, higherIsBetter), best(page, higherIsBetter)).toFixed(2)}`);
  };
  report('maredune steps per second', nativeMaredune, webMaredune, 'steps/s', true);
  report(`vortelis frames 1 to ${VORTELIS_FRAMES} (frame time 0)`, nativeVortelis, webVortelis, 's', false);
  report('maredune steps per processor second', nativeMaredunePerCpu, webMaredunePerCpu, 'steps/s', true);
  report(`vortelis frames 1 to ${VORTELIS_FRAMES}, processor time`, nativeVortelisCpu, webVortelisCpu, 's', false);
  if (fps.length)
    console.log(`painted frames per second while maredune draws: ${median(fps).toFixed(1)}`);
  if (vfps.length)
    console.log(`painted frames per second while vortelis grows: ${median(vfps).toFixed(1)}`);
  if (options.only === null || options.only === 'idle') {
    for (const [label, program, setUp] of IDLE_CASES)
      console.log(`processor use of the page while ${label}: ${(100 * await pageIdle(browser, site.url, program, setUp)).toFixed(1)} % of a core`);
  }
  console.log(`(${options.runs} runs each, on ${os.cpus().length} processors, load ${os.loadavg()[0].toFixed(1)})`);
} finally {
  await browser.close();
  site.close();
}
