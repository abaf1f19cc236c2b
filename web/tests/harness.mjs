// Shared by the browser tests and the benchmark: serves the site on 127.0.0.1, launches the
// chromium found on PATH through playwright-core, and reads PNG files.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    if (dir && existsSync(candidate))
      return candidate;
  }
  return null;
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForServer(port, child) {
  for (let i = 0; i < 100; ++i) {
    if (child.exitCode !== null)
      throw new Error('the web server exited with status ' + child.exitCode);
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (ok)
      return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the web server did not start');
}

// Serves siteDir with python3's http.server, as a user of the site would.
export async function serveSite(siteDir) {
  if (!existsSync(path.join(siteDir, 'index.html')))
    throw new Error('no site in ' + siteDir + ' (build it first)');
  const port = await freePort();
  const child = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', siteDir, String(port)],
    { stdio: ['ignore', 'ignore', 'ignore'] });
  await waitForServer(port, child);
  return { url: `http://127.0.0.1:${port}/`, close: () => child.kill() };
}

export async function launchBrowser() {
  const executablePath = process.env.CHROMIUM || findOnPath('chromium');
  if (!executablePath)
    throw new Error('no chromium on PATH');
  const extra = (process.env.CHROMIUM_FLAGS || '').split(/\s+/).filter(Boolean);
  return chromium.launch({ executablePath, headless: true, args: ['--no-sandbox', ...extra] });
}

// Decodes an 8-bit PNG (palette, grey, RGB or RGBA; not interlaced) to RGB triplets.
export function decodePng(buffer) {
  const data = Buffer.isBuffer(buffer) ? buffer : readFileSync(buffer);
  if (data.readUInt32BE(0) !== 0x89504e47)
    throw new Error('not a PNG');
  let offset = 8;
  let width = 0, height = 0, depth = 0, colourType = 0, interlace = 0;
  let palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colourType = body[9];
      interlace = body[12];
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (depth !== 8 || interlace !== 0)
    throw new Error(`unsupported PNG: depth ${depth}, interlace ${interlace}`);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = prev[x];
      const c = x >= channels ? prev[x - channels] : 0;
      let predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error('bad PNG filter ' + filter);
      }
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (colourType === 3) {
      palette.copy(rgb, i * 3, pixels[i] * 3, pixels[i] * 3 + 3);
    } else if (colourType === 0 || colourType === 4) {
      rgb.fill(pixels[i * channels], i * 3, i * 3 + 3);
    } else {
      pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
    }
  }
  return { width, height, rgb };
}

// Runs a native binary headless and returns its exit status.
export function runNative(binary, args) {
  try {
    execFileSync(binary, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (error) {
    if (typeof error.status === 'number')
      return error.status;
    throw error;
  }
}
