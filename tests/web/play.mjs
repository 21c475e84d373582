// tests/web/play.mjs - the browser build played in headless Chromium.
//
//   node play.mjs --shot BUILD/talvex-shot --site BUILD-WEB
//
// 0. The site holds only the files to publish.
// 1. The native game on the headless backend (talvex-shot) plays the new
//    player's run (tools/shot/examples/new_player_level1.txt) from an empty
//    data directory, then the same player's return (returning_player.txt).
// 2. The page, served from --site with ?ticks=166 (the headless backend's
//    virtual clock), plays the same scripts with real pointer input: the
//    game stops after each present, so every tap reaches it at the same frame
//    as the native tape's. Every shot must equal the native frame pixel for
//    pixel, and the canvas must show it.
// 3. After the run the saves in IndexedDB must equal the native saves byte
//    for byte; after a reload the game must find them and show the player.
//    The page is an installable app (Chromium's installability check finds
//    nothing wrong), its service worker keeps it, and the return is played
//    with the server gone: offline, after a reload.
// 4. The sound starts at the first tap and plays the game's blocks, through
//    an AudioWorklet and through the ScriptProcessor fallback.
// 5. After the quit the end screen offers another game, and a tap on it
//    starts the game again from the logo, as a fresh start does. A second
//    tab says that the game runs in another tab, starts no game and writes
//    nothing; it starts once the first tab is closed.
// 6. A phone (390 x 844, touch, device pixel ratio 3) plays the new
//    player's run with touch taps, frame for frame as the native game.
//    A newly published version reaches the service worker, the running page
//    says so, and the next load runs it.
// 7. Nothing may reach the console as an error, and no request may fail.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { W, H, TICKS, parseScript, readPng565, readDir, serve, describeMismatch } from './common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../..');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const shotTool = path.resolve(arg('--shot', path.join(source, 'build/talvex-shot')));
const site = path.resolve(arg('--site', path.join(source, 'build-web')));
const chromium = arg('--chromium', '/usr/bin/chromium');

let failures = 0;
let checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) {
    failures++;
    console.log(`FAIL: ${what}`);
  }
  return ok;
}


const keyNames = { esc: 'Escape', enter: 'Enter', backspace: 'Backspace', space: ' ' };
const keyCodes = { esc: 27, enter: 13, backspace: 8, space: 32 };

// Plays one script on the stopped-and-stepped page; returns the shots.
async function playOnPage(page, script, label, touch = false) {
  const stops = [...new Set([...script.events.map((e) => e.frame), ...script.shots.map((s) => s.frame), script.end])]
    .sort((a, b) => a - b);
  const shots = {};
  let mouse = null;
  let other = null;
  for (const stop of stops) {
    const reached = await page.evaluate((n) => Promise.race([Module.talvex.runTo(n),
      new Promise((r) => setTimeout(() => r(-Module.talvex.frames), 60000))]), stop);
    if (reached <= 0) {
      check(false, `${label}: the game should reach frame ${stop} within a minute, it is still at frame ${-reached}`);
      break;
    }
    if (reached !== stop) {
      // Only the end of the game stops it early; the caller compares where.
      check(await page.evaluate(() => Module.talvex.ended), `${label}: the game should stop at frame ${stop}, it stopped at ${reached}`);
      break;
    }
    for (const s of script.shots.filter((x) => x.frame === stop)) {
      const got = await page.evaluate(() => {
        const frame = Module.talvex.frame();
        const c = document.getElementById('game');
        const rgba = Array.from(c.getContext('2d').getImageData(0, 0, 240, 320).data);
        return { frame, rgba };
      });
      let canvasOk = true;
      for (let i = 0; i < W * H && canvasOk; i++) {
        const p = got.frame[i];
        const r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        canvasOk = got.rgba[i * 4] === ((r << 3) | (r >> 2)) && got.rgba[i * 4 + 1] === ((g << 2) | (g >> 4)) &&
                   got.rgba[i * 4 + 2] === ((b << 3) | (b >> 2)) && got.rgba[i * 4 + 3] === 255;
      }
      check(canvasOk, `${label}: the canvas should show the frame of shot ${s.name}`);
      shots[s.name] = Uint16Array.from(got.frame);
    }
    const events = script.events.filter((e) => e.frame === stop);
    if (!events.length) continue;
    const before = await page.evaluate(() => Module.talvex.queue.length);
    for (const e of events) {
      if (e.kind === 'quit') {
        await page.evaluate(() => Module.talvex.postQuit());
        continue;
      }
      if (e.kind === 'blur') {  // another tab in front: the page is hidden and loses the focus
        other = other || await page.browser().newPage();
        await other.bringToFront();
        continue;
      }
      if (e.kind === 'focus') {
        await page.bringToFront();
        continue;
      }
      if (e.kind === 'key') {
        await page.keyboard.press(keyNames[e.key] || e.key);
        continue;
      }
      const box = await page.evaluate(() => {
        const r = document.getElementById('game').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const px = box.left + (e.x + 0.5) * box.width / W;
      const py = box.top + (e.y + 0.5) * box.height / H;
      if (touch) {
        if (e.kind === 'down') await page.touchscreen.touchStart(px, py);
        else if (e.kind === 'move') await page.touchscreen.touchMove(px, py);
        else await page.touchscreen.touchEnd();
        continue;
      }
      if (!mouse || mouse.x !== px || mouse.y !== py) await page.mouse.move(px, py);
      mouse = { x: px, y: py };
      if (e.kind === 'down') await page.mouse.down();
      else if (e.kind === 'up') await page.mouse.up();
    }
    await page.waitForFunction((n) => Module.talvex.queue.length >= n, { timeout: 5000 }, before + events.length)
      .catch(() => {});
    const after = await page.evaluate(() => Module.talvex.queue.map((m) => m.join(' ')));
    const want = events.map((e) => (e.kind === 'quit' ? '6 0 0' : e.kind === 'blur' ? '5 0 0' : e.kind === 'focus' ? '4 0 0'
      : e.kind === 'key' ? `7 ${keyCodes[e.key] || e.key.charCodeAt(0)} 0`
      : `${{ down: 1, move: 2, up: 3 }[e.kind]} ${e.x} ${e.y}`));
    check(JSON.stringify(after.slice(before)) === JSON.stringify(want),
      `${label}: at frame ${stop} the page should queue [${want}] for the game, it queued [${after.slice(before)}]`);
  }
  if (!touch) await page.mouse.reset();  // a tap the ended game never saw the end of
  if (other) await other.close();
  return shots;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvex-web-'));
  const pack = path.join(site, 'talvex.pak');
  const newPlayer = parseScript(path.join(source, 'tools/shot/examples/new_player_level1.txt'));
  const returning = parseScript(path.join(here, 'returning_player.txt'));

  // Native run.
  const data = path.join(work, 'data');
  const native = {};
  const nativeFrames = {};
  const runs = [['new', 'tools/shot/examples/new_player_level1.txt'], ['again', 'tests/web/returning_player.txt']];
  let savedAfterFirst = null;
  for (const [name, script] of runs) {
    const out = path.join(work, `native-${name}`);
    const said = execFileSync(shotTool, ['--pack', pack, '--data-dir', data, '--script', path.join(source, script), '--out', out],
      { stdio: ['ignore', 'pipe', 'inherit'] }).toString();
    nativeFrames[name] = Number(/(\d+) frames/.exec(said)[1]);
    for (const f of fs.readdirSync(out).filter((f) => f.endsWith('.png'))) native[f.slice(0, -4)] = readPng565(path.join(out, f)).pixels;
    if (!savedAfterFirst) savedAfterFirst = readDir(data);
  }
  check(Object.keys(savedAfterFirst).length > 0, 'the native run should have saved a profile');

  // The site holds the files to publish, and nothing of the build.
  const published = new Set(['index.html', 'sw.js', 'manifest.webmanifest', 'favicon.png', 'icon-192.png', 'icon-512.png',
    'edit.html', 'edit.js', 'edit-worker.js', 'talvex-level.js', 'talvex-level.wasm',
    ...['talvex.js', 'talvex.wasm', 'talvex.pak'].flatMap((f) => [f, `${f}.gz`, `${f}.br`])]);
  const extra = fs.readdirSync(site).filter((f) => !published.has(f) || !fs.statSync(path.join(site, f)).isFile());
  check(extra.length === 0, `${site} should hold only the published files, it also holds ${extra}`);
  for (const f of ['index.html', 'sw.js', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'talvex.pak.gz']) {
    check(fs.existsSync(path.join(site, f)), `${site} should hold ${f}`);
  }

  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/index.html?ticks=${TICKS}`;
  const profile = path.join(work, 'chromium');
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=user-gesture-required'],
  });
  const problems = [];
  const watch = (page, label) => {
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`${label}: console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`${label}: page error: ${e.message}`));
    page.on('requestfailed', (r) => {
      if (!server.offline) problems.push(`${label}: request failed: ${r.url()} ${r.failure()?.errorText}`);
    });
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`${label}: HTTP ${r.status()}: ${r.url()}`); });
  };
  const started = (p) => p.waitForFunction(() => window.Module && Module.talvex && Module.talvex.canvas, { timeout: 30000 });
  const compareShots = (label, got, scripts) => {
    for (const s of scripts.flatMap((x) => x.shots)) {
      if (!check(got[s.name] && native[s.name], `${label}: shot ${s.name} should exist in both runs`)) continue;
      const why = describeMismatch(got[s.name], native[s.name]);
      check(!why, `${label}: shot ${s.name}: ${why}`);
    }
  };
  // As talvex-shot does: at the end of the script the quit message, and
  // again every frame until the game has ended (a fade may swallow one).
  const quitGame = (p) => p.evaluate(async () => {
    const t = Module.talvex;
    for (let i = 0; i < 1000 && !t.ended; i++) {
      t.postQuit();
      await t.runTo(t.frames + 1);
    }
    return t.frames;
  });
  try {
    let page = await browser.newPage();
    await page.setViewport({ width: 720, height: 1000 });
    watch(page, 'first tab');

    const startMs = Date.now();
    await page.goto(url, { waitUntil: 'load' });
    await started(page);
    check(await page.evaluate(() => Module.talvex.runTo(1).then(() => Module.talvex.audioWanted && !Module.talvex.audio)),
      'the game should have asked for sound, and the page should wait for the first tap to start it');
    const web = await playOnPage(page, newPlayer, 'new player');
    const firstFrame = await page.evaluate(() => Module.talvex.firstFrameMs);
    const endFrames = await quitGame(page);
    check(await page.evaluate(() => Module.talvex.ended), 'the game should end after the player quits');
    check(endFrames === nativeFrames.new,
      `the game should end after ${nativeFrames.new} frames as the native game does, it ended after ${endFrames}`);
    check(await page.evaluate(() => {
      const end = document.getElementById('end');
      return !end.hidden && getComputedStyle(end).display !== 'none' && end.textContent.includes('Tap to play again');
    }), 'after the quit the page should show its end screen with "Tap to play again"');
    check(await page.evaluate(() => Module.talvex.audioBlocks) > 0, 'the sound output should have played the game\'s blocks');
    const syncErrors = await page.evaluate(() => Module.talvex.synced());
    check(syncErrors === 0, 'the saves should reach IndexedDB without an error');
    const kept = await page.evaluate(() => Module.talvex.userFiles());
    check(JSON.stringify(kept) === JSON.stringify(savedAfterFirst),
      `the saves in the browser should equal the native saves: browser has ${Object.keys(kept)}, native ${Object.keys(savedAfterFirst)}`);

    // An installable app: the manifest, its icons and the service worker.
    const cdp = await page.createCDPSession();
    const installability = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
    check(installability.length === 0, `Chromium should find the page installable: ${JSON.stringify(installability)}`);
    const manifest = await cdp.send('Page.getAppManifest');
    check(manifest.errors.length === 0 && /"display": "standalone"/.test(manifest.data),
      `the manifest should read without errors: ${JSON.stringify(manifest.errors)}`);
    await cdp.detach();

    // Play again: the end screen's tap starts the game afresh, without a reload.
    await page.click('#end');
    const logo = newPlayer.shots.find((x) => x.name === 'logo');
    const againAt = await page.evaluate((n) => Module.talvex.runTo(n), endFrames + logo.frame);
    check(againAt === endFrames + logo.frame, `after "Tap to play again" the game should run on, it stopped at frame ${againAt}`);
    check(await page.evaluate(() => document.getElementById('end').hidden && !Module.talvex.ended && Module.talvex.games === 2),
      'after "Tap to play again" the end screen should be gone and a second game running');
    const again = Uint16Array.from(await page.evaluate(() => Module.talvex.frame()));
    const againWhy = describeMismatch(again, native.logo);
    check(!againWhy, `the second game's logo should equal a fresh start's: ${againWhy}`);

    // A second tab: it says so, starts no game and writes nothing; it starts
    // once the first tab is closed, with the saves the first one kept.
    const second = await browser.newPage();
    await second.setViewport({ width: 720, height: 1000 });
    watch(second, 'second tab');
    await second.goto(url, { waitUntil: 'load' });
    const busy = await second.waitForFunction(() => window.Module && Module.talvex && Module.talvex.otherTab &&
      document.getElementById('status').textContent, { timeout: 30000 }).then((h) => h.jsonValue()).catch(() => '');
    check(/talvex is already running in another tab/.test(busy), `the second tab should say the game runs in another tab, it says "${busy}"`);
    await new Promise((r) => setTimeout(r, 1000));
    check(await second.evaluate(() => Module.talvex.canvas === null && Module.talvex.frames === 0 && !Module.talvex.syncing &&
      FS.readdir('/user').length === 2), 'the second tab should start no game and read or write no saves');
    await page.close();
    page = second;
    await started(page);
    check(JSON.stringify(await page.evaluate(() => Module.talvex.userFiles())) === JSON.stringify(savedAfterFirst),
      'once the first tab is closed the second should start with the saves the first one kept');

    // Offline: the service worker has kept the game; the server goes away
    // and the return is played after a reload.
    const controlled = await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 })
      .then(() => true).catch(() => false);
    check(controlled, 'the service worker should control the page');
    server.offline = true;
    await page.reload({ waitUntil: 'load' });
    await started(page);
    const reloaded = await page.evaluate(() => Module.talvex.userFiles());
    check(JSON.stringify(reloaded) === JSON.stringify(savedAfterFirst), 'after an offline reload the saves should still be there');
    Object.assign(web, await playOnPage(page, returning, 'returning player, offline'));

    check(await page.evaluate(() => Module.talvex.audio && Module.talvex.audio.node &&
      Module.talvex.audio.node.constructor.name) === 'AudioWorkletNode', 'the sound should play through an AudioWorklet');

    // The fallback for pages without an AudioWorklet: a tap, and the
    // ScriptProcessor must take the game's blocks.
    await page.goto(`${url}&audio=script`, { waitUntil: 'load' });
    await started(page);
    await page.evaluate(() => Module.talvex.runTo(10));
    const box = await page.evaluate(() => {
      const r = document.getElementById('game').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(box.x, box.y);
    await page.evaluate(() => Module.talvex.runTo(20));
    const fallback = await page.waitForFunction(() => Module.talvex.audioBlocks > 0 && Module.talvex.audio.node &&
      Module.talvex.audio.node.constructor.name, { timeout: 10000 }).then((h) => h.jsonValue()).catch(() => null);
    check(fallback === 'ScriptProcessorNode', `the fallback should play the game's blocks through a ScriptProcessor, got ${fallback}`);
    compareShots('desktop', web, [newPlayer, returning]);
    server.offline = false;

    // A phone: its own browser profile, touch taps at a device pixel ratio of 3.
    const phoneContext = await browser.createBrowserContext();
    const phone = await phoneContext.newPage();
    await phone.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    watch(phone, 'phone');
    await phone.goto(url, { waitUntil: 'load' });
    await started(phone);
    const onPhone = await playOnPage(phone, newPlayer, 'phone', true);
    compareShots('phone', onPhone, [newPlayer]);
    await quitGame(phone);
    check(JSON.stringify(await phone.evaluate(() => Module.talvex.synced().then(() => Module.talvex.userFiles()))) ===
      JSON.stringify(savedAfterFirst), 'the phone\'s saves should equal the native saves');
    await phoneContext.close();

    // A new version is published: the service worker takes it, the running
    // page says so, and the next load runs it. This server sends the .gz
    // files with Content-Encoding: gzip, which the page must take as they come.
    const copy = fs.mkdtempSync(path.join(work, 'site-'));
    for (const f of fs.readdirSync(site)) fs.copyFileSync(path.join(site, f), path.join(copy, f));
    const server2 = await serve(copy, true);
    try {
      const updateContext = await browser.createBrowserContext();
      const up = await updateContext.newPage();
      watch(up, 'update');
      const url2 = `http://127.0.0.1:${server2.address().port}/index.html?ticks=${TICKS}`;
      await up.goto(url2, { waitUntil: 'load' });
      await started(up);
      check(await up.evaluate(() => Module.talvex.runTo(60).then(() => Module.talvex.frame())).then((f) =>
        !describeMismatch(Uint16Array.from(f), native.logo)), 'the page should play from a server that sends the .gz files encoded');
      await up.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 }).catch(() => {});
      const old = await up.evaluate(() => Module.talvex.version);
      check(/^\d+\.\d+-[0-9a-f]{8}$/.test(old) && await up.evaluate(() => document.getElementById('version').textContent) === old,
        `the page should show its version, it shows "${old}"`);
      const next = `${old.slice(0, -8)}0badcafe`;
      for (const f of ['index.html', 'sw.js']) {
        const file = path.join(copy, f);
        fs.writeFileSync(file, fs.readFileSync(file, 'utf8').split(old).join(next));
      }
      await up.reload({ waitUntil: 'load' });
      await started(up);
      const kept = await up.waitForFunction((v) => caches.keys().then((k) => k.length === 1 && k[0] === `talvex-${v}`),
        { timeout: 30000 }, next).then(() => true).catch(() => false);
      check(kept, 'the service worker should keep the new version, and only it');
      const said = await up.waitForFunction(() => /new version/.test(document.getElementById('status').textContent),
        { timeout: 10000 }).then(() => true).catch(() => false);
      check(said, 'the running page should say that a new version is ready');
      await up.reload({ waitUntil: 'load' });
      await started(up);
      check(await up.evaluate(() => Module.talvex.version) === next, 'after a reload the page should be the new version');
      await updateContext.close();
    } finally {
      server2.close();
    }

    console.log(`web: ${Object.keys(web).length} + ${Object.keys(onPhone).length} shots compared; first frame ` +
      `${Math.round(firstFrame)} ms after navigation; whole run ${((Date.now() - startMs) / 1000).toFixed(1)} s`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const p of problems) check(false, p);
  console.log(`${checks - failures} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
