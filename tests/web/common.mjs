// tests/web/common.mjs - what the browser tests share: the talvex-shot
// script language, the native PNG frames as RGB 5-6-5 values, a small
// server for the site, and the frame comparison.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

export const W = 240, H = 320, TICKS = 166;

// ---- scripts -----------------------------------------------------------------

// The talvex-shot script language: wait N, tap X Y, down/move/up X Y, shot
// NAME, key K, focus lost/gained, quit (ticks is not used by these scripts and is refused).
export function parseScript(file) {
  const events = [];  // {frame, kind: 'down'|'move'|'up'|'quit', x, y}
  const shots = [];   // {frame, name}
  let frame = 0;
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const words = raw.replace(/#.*/, '').trim().split(/\s+/).filter(Boolean);
    if (!words.length) continue;
    const [cmd, a, b] = words;
    if (cmd === 'wait') frame += Number(a);
    else if (cmd === 'tap') {
      events.push({ frame, kind: 'down', x: Number(a), y: Number(b) });
      frame++;
      events.push({ frame, kind: 'up', x: Number(a), y: Number(b) });
    } else if (cmd === 'down' || cmd === 'move' || cmd === 'up') events.push({ frame, kind: cmd, x: Number(a), y: Number(b) });
    else if (cmd === 'shot') shots.push({ frame, name: a });
    else if (cmd === 'key') events.push({ frame, kind: 'key', key: a });
    else if (cmd === 'focus') events.push({ frame, kind: a === 'lost' ? 'blur' : 'focus' });
    else if (cmd === 'quit') events.push({ frame, kind: 'quit' });
    else throw new Error(`${file}: cannot follow '${raw.trim()}'`);
  }
  return { events, shots, end: frame };
}

// ---- native frames -------------------------------------------------------------

// Decodes an 8-bit RGB PNG (as talvex-shot writes) into RGB 5-6-5 values.
export function readPng565(file) {
  const buf = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error(`${file}: not 8-bit RGB`);
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
      let p = line[i];
      if (f === 1) p += a;
      else if (f === 2) p += b;
      else if (f === 3) p += (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + i] = p & 255;
    }
  }
  const out = new Uint16Array(width * height);
  for (let i = 0; i < out.length; i++)
    out[i] = ((rgb[i * 3] >> 3) << 11) | ((rgb[i * 3 + 1] >> 2) << 5) | (rgb[i * 3 + 2] >> 3);
  return { width, height, pixels: out };
}

export function readDir(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir).sort()) files[name] = fs.readFileSync(path.join(dir, name)).toString('base64');
  return files;
}

// ---- the page ------------------------------------------------------------------

export const mime = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.pak': 'application/octet-stream',
  '.gz': 'application/gzip', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
// Serves `dir` until server.offline is set; then every request fails as if
// the network were gone. With `encoded` the .gz files go out as some servers
// send them: with Content-Encoding: gzip, so the browser inflates them.
export function serve(dir, encoded = false) {
  const server = http.createServer((req, res) => {
    if (server.offline) {
      req.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': mime[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (encoded && file.endsWith('.gz')) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function describeMismatch(got, want) {
  let n = 0, first = -1;
  for (let i = 0; i < want.length; i++) if (got[i] !== want[i]) { if (first < 0) first = i; n++; }
  if (!n) return '';
  const x = first % W, y = Math.floor(first / W);
  return `${n} pixels differ, the first at (${x}, ${y}): 0x${got[first].toString(16)} where the native frame has 0x${want[first].toString(16)}`;
}
