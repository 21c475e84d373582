// bench/web/measure.mjs - the browser build in headless Chromium: time to the
// first frame and CPU use while idle on the title screen.
//
//   node bench/web/measure.mjs [SITE [SECONDS]]   (default build-web, 10)
//
// Uses puppeteer-core from tests/web (npm ci there first) and Debian's
// chromium. The page is served from this machine as the player's browser
// would get it. First frame: milliseconds from navigation to the first frame
// on the canvas, over three loads. Idle: after a tap past the logo (which
// also starts the sound), the CPU time of all of Chromium's processes over
// SECONDS, as a share of one core, and the page's main thread alone.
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
const site = path.resolve(process.argv[2] || path.join(source, 'build-web'));
const seconds = Number(process.argv[3] || 10);

const mime = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const file = path.join(site, path.normalize(new URL(req.url, 'http://x').pathname.slice(1) || 'index.html'));
  if (!file.startsWith(site) || !fs.existsSync(file)) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': mime[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));

// CPU ticks (user + system) of a process and all its descendants.
function treeTicks(pid) {
  let total = 0;
  const children = new Map();
  for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(p), ticks: Number(f[11]) + Number(f[12]) });
    } catch { /* gone */ }
  }
  const walk = (p) => { for (const c of children.get(p) || []) { total += c.ticks; walk(c.pid); } };
  const self = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = self.slice(self.lastIndexOf(')') + 2).split(' ');
  total += Number(f[11]) + Number(f[12]);
  walk(pid);
  return total;
}

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', headless: true, userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'talvex-bench-')),
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 1000 });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const firsts = [];
  for (let i = 0; i < 3; i++) {
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.Module && Module.talvex && Module.talvex.firstFrameMs > 0, { timeout: 60000 });
    firsts.push(await page.evaluate(() => Module.talvex.firstFrameMs));
  }
  firsts.sort((a, b) => a - b);
  console.log(`first frame: ${firsts.map((x) => Math.round(x)).join(', ')} ms (median ${Math.round(firsts[1])})`);

  await new Promise((r) => setTimeout(r, 2500));
  await page.mouse.click(360, 500);  // past the logo to the title; starts the sound
  await new Promise((r) => setTimeout(r, 2000));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const pid = browser.process().pid;
  const hz = 100;  // USER_HZ
  const t0 = treeTicks(pid), m0 = await metric('TaskDuration'), f0 = await page.evaluate(() => Module._web_frame_count());
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const t1 = treeTicks(pid), m1 = await metric('TaskDuration'), f1 = await page.evaluate(() => Module._web_frame_count());
  const audio = await page.evaluate(() => Module.talvex.audio && Module.talvex.audio.ctx.state);
  console.log(`idle on the title over ${seconds} s: Chromium ${(100 * (t1 - t0) / hz / seconds).toFixed(1)}% of one core, ` +
    `the page's main thread ${(100 * (m1 - m0) / seconds).toFixed(1)}%, ${((f1 - f0) / seconds).toFixed(1)} frames/s, sound ${audio}`);
} finally {
  await browser.close();
  server.close();
}
