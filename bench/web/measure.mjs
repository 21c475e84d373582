// bench/web/measure.mjs - the browser build in headless Chromium: bytes on
// the wire of a cold load, time to the first frame, and the CPU used on each
// kind of screen.
//
//   node bench/web/measure.mjs [SITE [SECONDS]]   (default build-web, 20)
//
// Uses puppeteer-core from tests/web (run `npm ci` there first) and Debian's
// chromium. The page is served from this machine as a plain static server
// serves it (no compression, no caching headers).
// - Wire: the bytes of every response of a cold load (an empty profile),
//   until the game's first frame and the service worker's install are done.
// - First frame: milliseconds from navigation to the first frame on the
//   canvas, over three loads (the median counts).
// - CPU: one fresh page walks through the game by taps: the logo; the title
//   (the tap that leaves the logo starts the sound); the player select; a new
//   player's options screen; the pause menu of level 1. On each it waits 3 s
//   (8 s on the logo, where the start's background work ends),
//   then measures over SECONDS the CPU time of all of Chromium's processes as
//   a share of one core, split by kind of process (the browser, the page's
//   renderer, the GPU process, the audio and network services), the page's
//   main thread alone (DevTools' TaskDuration), and the game's wakes and
//   drawn frames a second.
// With --profile the page's main thread is also sampled on each screen and
// the functions that took the most of it are listed.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../..');
const require = createRequire(path.join(source, 'tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const profile = process.argv.includes('--profile');
const site = path.resolve(args[0] || path.join(source, 'build-web'));
const seconds = Number(args[1] || 20);
const W = 240, H = 320;

// As python3 -m http.server: the files as they are, Last-Modified and no
// other caching header.
const mime = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.gz': 'application/gzip' };
const server = http.createServer((req, res) => {
  const file = path.join(site, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname).slice(1) || 'index.html'));
  if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return res.writeHead(404).end();
  const stat = fs.statSync(file);
  res.writeHead(200, { 'Content-Type': mime[path.extname(file)] || 'application/octet-stream',
    'Content-Length': stat.size, 'Last-Modified': stat.mtime.toUTCString() });
  fs.createReadStream(file).pipe(res);
});
let wire = 0;
const asked = [];
server.on('request', (req) => asked.push(req.url));
server.on('connection', (socket) => {
  const write = socket.write;
  socket.write = function (chunk, ...rest) {
    wire += typeof chunk === 'string' ? Buffer.byteLength(chunk) : chunk.length;
    return write.call(this, chunk, ...rest);
  };
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

// CPU ticks (user + system) of a process and all its descendants, by kind.
function treeTicks(pid) {
  const kids = new Map();
  const info = new Map();
  for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(p));
      // Chromium rewrites its children's command lines into one string.
      const cmd = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
      const type = (/--type=([\w-]+)/.exec(cmd) || [0, 'browser'])[1];
      const sub = (/--utility-sub-type=[\w.]*?\.?(\w+)(?:\s|\0|$)/.exec(cmd) || [0, ''])[1];
      const threads = {};
      for (const task of fs.readdirSync(`/proc/${p}/task`)) {
        try {
          const ts = fs.readFileSync(`/proc/${p}/task/${task}/stat`, 'utf8');
          const name = ts.slice(ts.indexOf('(') + 1, ts.lastIndexOf(')')).replace(/[\d:]+$/, '');
          const tf = ts.slice(ts.lastIndexOf(')') + 2).split(' ');
          threads[name] = (threads[name] || 0) + Number(tf[11]) + Number(tf[12]);
        } catch { /* gone */ }
      }
      info.set(Number(p), { ticks: Number(f[11]) + Number(f[12]), kind: type === 'utility' && sub ? sub : type, threads });
    } catch { /* gone */ }
  }
  const byKind = {};
  const byThread = {};
  let total = 0;
  const walk = (p) => {
    const i = info.get(p);
    if (i) {
      byKind[i.kind] = (byKind[i.kind] || 0) + i.ticks;
      total += i.ticks;
      for (const [name, ticks] of Object.entries(i.threads)) byThread[`${i.kind}/${name}`] = (byThread[`${i.kind}/${name}`] || 0) + ticks;
    }
    for (const c of kids.get(p) || []) walk(c);
  };
  walk(pid);
  return { total, byKind, byThread };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'talvex-bench-')),
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Bytes on the wire of a cold load, and the first frame over three loads.
{
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 720, height: 1000 });
    wire = 0;
    asked.length = 0;
    const firsts = [];
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.Module && Module.talvex && Module.talvex.firstFrameMs > 0, { timeout: 60000 });
    firsts.push(await page.evaluate(() => Module.talvex.firstFrameMs));
    await sleep(3000);
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.getRegistration()
      .then((r) => (r ? navigator.serviceWorker.ready : null)));
    await sleep(1000);
    const cold = wire;
    const coldAsked = asked.slice();
    for (let i = 0; i < 2; i++) {
      await page.goto(url, { waitUntil: 'load' });
      await page.waitForFunction(() => window.Module && Module.talvex && Module.talvex.firstFrameMs > 0, { timeout: 60000 });
      firsts.push(await page.evaluate(() => Module.talvex.firstFrameMs));
    }
    firsts.sort((a, b) => a - b);
    console.log(`cold load: ${cold} bytes on the wire (${(cold / 1e6).toFixed(2)} MB)${profile ? `: ${coldAsked.join(' ')}` : ''}`);
    console.log(`first frame: ${firsts.map((x) => Math.round(x)).join(', ')} ms (median ${Math.round(firsts[1])})`);
  } finally {
    await browser.close();
  }
}

// CPU per screen.
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 1000 });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.talvex && Module.talvex.firstFrameMs > 0, { timeout: 60000 });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const tap = async (x, y) => {
    const r = await page.evaluate(() => {
      const b = document.getElementById('game').getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height };
    });
    await page.mouse.click(r.left + (x + 0.5) * r.width / W, r.top + (y + 0.5) * r.height / H);
    await sleep(400);
  };
  const pid = browser.process().pid;
  const hz = 100;  // USER_HZ
  const measure = async (name, settle = 3000) => {
    await sleep(settle);
    if (profile) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const t0 = treeTicks(pid), m0 = await metric('TaskDuration');
    const c0 = await page.evaluate(() => [Module._web_frame_count(), Module.talvex.draws || 0]);
    await sleep(seconds * 1000);
    const t1 = treeTicks(pid), m1 = await metric('TaskDuration');
    const c1 = await page.evaluate(() => [Module._web_frame_count(), Module.talvex.draws || 0]);
    const sound = await page.evaluate(() => (Module.talvex.audio ? Module.talvex.audio.ctx.state : 'none'));
    const share = (ticks) => (100 * ticks / hz / seconds).toFixed(1);
    const kinds = Object.keys(t1.byKind).map((k) => [k, t1.byKind[k] - (t0.byKind[k] || 0)]).filter(([, v]) => v > 0)
      .sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${share(v)}%`).join(', ');
    console.log(`${name.padEnd(14)} Chromium ${share(t1.total - t0.total).padStart(5)}% of a core ` +
      `(${kinds}); main thread ${(100 * (m1 - m0) / seconds).toFixed(1)}%; ` +
      `${((c1[0] - c0[0]) / seconds).toFixed(1)} wakes/s, ${((c1[1] - c0[1]) / seconds).toFixed(1)} frames drawn/s; sound ${sound}`);
    if (profile) {
      const threads = Object.keys(t1.byThread).map((k) => [k, t1.byThread[k] - (t0.byThread[k] || 0)]).filter(([, v]) => v > 0)
        .sort((a, b) => b[1] - a[1]).slice(0, 8).map(([k, v]) => `${k} ${share(v)}%`).join(', ');
      console.log(`    threads: ${threads}`);
      const { profile: p } = await cdp.send('Profiler.stop');
      const self = new Map();
      const dt = (p.endTime - p.startTime) / Math.max(1, p.samples.length);
      const counts = new Map();
      for (const s of p.samples) counts.set(s, (counts.get(s) || 0) + 1);
      for (const n of p.nodes) {
        const key = `${n.callFrame.functionName || '(anonymous)'} ${path.basename(n.callFrame.url || '')}`.trim();
        self.set(key, (self.get(key) || 0) + (counts.get(n.id) || 0) * dt);
      }
      const top = [...self].filter(([k]) => k !== '(idle)').sort((a, b) => b[1] - a[1]).slice(0, 8);
      for (const [k, us] of top) console.log(`    ${(100 * us / 1e6 / seconds).toFixed(2).padStart(6)}%  ${k}`);
    }
  };
  await measure('logo', 8000);          // after the start's background work (compiling, caching)
  await tap(120, 160);                  // past the logo; the sound starts
  await sleep(1500);
  await measure('title');
  await tap(120, 160);                  // Tap To Start
  await measure('player select');
  await tap(200, 220);                  // NEW PLAYER
  for (const [x, y] of [[150, 220], [12, 177], [150, 220], [60, 177], [12, 177], [200, 262], [200, 290]]) await tap(x, y);
  await measure('options');
  await tap(200, 222);                  // BEGIN
  await sleep(6000);                    // the level's intro
  await page.keyboard.press('Escape');  // the pause menu
  await measure('pause');
} finally {
  await browser.close();
  server.close();
}
