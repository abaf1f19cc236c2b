// Shared by the browser tests and the benchmark: serves the site on 127.0.0.1, launches the
// chromium found on PATH through playwright-core, and reads PNG and GIF files.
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

// Decodes an 8-bit PNG (palette, grey, RGB or RGBA; not interlaced) to RGB triplets, and a
// palette image also to its indices and palette.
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
  return { width, height, rgb, indices: colourType === 3 ? pixels : null, palette };
}

// Decodes a GIF and composes its images as a viewer shows them (every image left in place,
// transparent pixels showing what was there). Throws on anything malformed: a bad header or
// block, an image outside the screen, LZW data that does not decode to the image's pixels, a
// missing trailer.
export function decodeGif(buffer) {
  const data = Buffer.isBuffer(buffer) ? buffer : readFileSync(buffer);
  const signature = data.toString('latin1', 0, 6);
  if (signature !== 'GIF89a' && signature !== 'GIF87a')
    throw new Error('not a GIF');
  const width = data.readUInt16LE(6), height = data.readUInt16LE(8);
  const packed = data[10];
  let offset = 13;
  let globalTable = null;
  if (packed & 0x80) {
    const size = 3 << ((packed & 7) + 1);
    globalTable = data.subarray(offset, offset + size);
    offset += size;
  }
  const screen = Buffer.alloc(width * height * 3);
  const frames = [];
  let control = { delay: 0, transparent: -1 };
  const subBlocks = () => {
    const parts = [];
    for (;;) {
      if (offset >= data.length)
        throw new Error('the data runs out inside a block');
      const length = data[offset++];
      if (length === 0)
        return Buffer.concat(parts);
      parts.push(data.subarray(offset, offset + length));
      offset += length;
    }
  };
  for (;;) {
    if (offset >= data.length)
      throw new Error('no trailer');
    const introducer = data[offset++];
    if (introducer === 0x3b)
      break;
    if (introducer === 0x21) {
      const label = data[offset++];
      const body = subBlocks();
      if (label === 0xf9)
        control = { delay: body.readUInt16LE(1), transparent: body[0] & 1 ? body[3] : -1 };
      continue;
    }
    if (introducer !== 0x2c)
      throw new Error('unknown block 0x' + introducer.toString(16) + ' at ' + (offset - 1));
    const left = data.readUInt16LE(offset), top = data.readUInt16LE(offset + 2);
    const w = data.readUInt16LE(offset + 4), h = data.readUInt16LE(offset + 6);
    const flags = data[offset + 8];
    offset += 9;
    if (left + w > width || top + h > height)
      throw new Error('an image outside the screen');
    let table = globalTable;
    if (flags & 0x80) {
      const size = 3 << ((flags & 7) + 1);
      table = data.subarray(offset, offset + size);
      offset += size;
    }
    if (flags & 0x40)
      throw new Error('interlaced images are not expected');
    const codeSize = data[offset++];
    const pixels = lzwDecode(subBlocks(), codeSize, w * h);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const index = pixels[y * w + x];
        if (index === control.transparent)
          continue;
        if (index * 3 >= table.length)
          throw new Error('an index beyond the colour table');
        table.copy(screen, ((top + y) * width + left + x) * 3, index * 3, index * 3 + 3);
      }
    frames.push({ delay: control.delay, rgb: Buffer.from(screen) });
    control = { delay: 0, transparent: -1 };
  }
  return { width, height, frames };
}

function lzwDecode(bytes, minCodeSize, count) {
  const clear = 1 << minCodeSize, end = clear + 1;
  const out = new Uint8Array(count);
  let size = minCodeSize + 1, next = end + 1, previous = -1, written = 0;
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096), lengths = new Int32Array(4096);
  for (let i = 0; i < clear; ++i) {
    suffix[i] = i;
    lengths[i] = 1;
    prefix[i] = -1;
  }
  const firstOf = (code) => {
    while (prefix[code] >= 0)
      code = prefix[code];
    return suffix[code];
  };
  const emit = (code) => {
    const length = lengths[code];
    if (written + length > count)
      throw new Error('more pixels than the image has');
    for (let i = length - 1, c = code; i >= 0; --i, c = prefix[c])
      out[written + i] = suffix[c];
    written += length;
  };
  let bits = 0, held = 0;
  for (let at = 0; ;) {
    while (held < size) {
      if (at >= bytes.length)
        throw new Error('the image data ends without its end code');
      bits |= bytes[at++] << held;
      held += 8;
    }
    const code = bits & ((1 << size) - 1);
    bits >>>= size;
    held -= size;
    if (code === clear) {
      size = minCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code === end)
      break;
    if (previous < 0) {
      if (code >= clear)
        throw new Error('a first code that is no pixel');
      emit(code);
    } else {
      if (code > next)
        throw new Error('a code not yet defined');
      if (next < 4096) {
        prefix[next] = previous;
        suffix[next] = code === next ? firstOf(previous) : firstOf(code);
        lengths[next] = lengths[previous] + 1;
        ++next;
        if (next === 1 << size && size < 12)
          ++size;
      }
      emit(code);
    }
    previous = code;
  }
  if (written !== count)
    throw new Error(`the image has ${written} pixels of ${count}`);
  return out;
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
