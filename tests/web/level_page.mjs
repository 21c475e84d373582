// tests/web/level_page.mjs - the level page (edit.html) and level links,
// in headless Chromium against the native game.
//
//   node level_page.mjs --shot BUILD/talvex-shot --level BUILD/talvex-level --site BUILD-WEB
//
// 1. A level typed into the level page's editor compiles, plays in the
//    frame beside it, and its measures arrive from the worker (luck, stalls,
//    shortcuts, windows, fewer cuts). A typing mistake shows the compiler's
//    line-numbered error, marks the line in the gutter, and the frame goes
//    on playing the last level that compiled.
// 2. Share gives a link to the game page, the same link `talvex-level link`
//    prints for that text, and copies it to the clipboard.
// 3. The link opened in the game page (?ticks=166, stepped as play.mjs
//    steps it) plays the level on its own: P plays the stored solution and
//    the level is won, every frame equal to talvex-shot --link's for the
//    same link and keys; nothing is kept in IndexedDB, and the native run
//    writes nothing in its data folder. Edit opens the link's text on the
//    level page.
// 4. A damaged link shows the one message the native decoder gives.
// 5. Nothing else reaches the console as an error, no request fails.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { W, H, TICKS, parseScript, readPng565, serve, describeMismatch } from './common.mjs';

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const shotTool = path.resolve(arg('--shot', 'build/talvex-shot'));
const levelTool = path.resolve(arg('--level', path.join(path.dirname(shotTool), 'talvex-level')));
const site = path.resolve(arg('--site', 'build-web'));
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

// The level of docs/levels.md, "Your first level", with its solution.
const LEVEL = `title Swing Low
theme space

pin left at 60 40
pin right at 180 40
blue ball b at 120 120
blue pot home at 40 232
red pot trap at 200 232
rope a from left to b slack -3.3
rope c from right to b slack -3.3

solution
tap 150 80 step 30 cuts c
tap 62 46 step 70 cuts a
`;

// The link's play, on both sides: the level as it starts, then P (the
// stored solution, tapped at its steps by the game) until it is won.
const PLAY = `wait 20
shot link_start
key p
wait 40
shot solution_40
wait 60
shot solution_100
wait 100
shot solution_won
`;

// Runs a talvex-shot script on the stepped page: keys and taps at their
// frames, shots as frames.
async function playOnPage(page, script, label) {
  const stops = [...new Set([...script.events.map((e) => e.frame), ...script.shots.map((s) => s.frame), script.end])]
    .sort((a, b) => a - b);
  const shots = {};
  for (const stop of stops) {
    const reached = await page.evaluate((n) => Module.talvex.runTo(n), stop);
    if (!check(reached === stop, `${label}: the game should stop at frame ${stop}, it stopped at ${reached}`)) break;
    for (const s of script.shots.filter((x) => x.frame === stop))
      shots[s.name] = Uint16Array.from(await page.evaluate(() => Module.talvex.frame()));
    for (const e of script.events.filter((x) => x.frame === stop)) {
      if (e.kind === 'key') {
        await page.keyboard.press(e.key);
        continue;
      }
      const box = await page.evaluate(() => {
        const r = document.getElementById('game').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      await page.mouse.move(box.left + (e.x + 0.5) * box.width / W, box.top + (e.y + 0.5) * box.height / H);
      if (e.kind === 'down') await page.mouse.down();
      else if (e.kind === 'up') await page.mouse.up();
    }
    if (script.events.some((x) => x.frame === stop))
      await page.waitForFunction(() => Module.talvex.queue.length > 0, { timeout: 5000 }).catch(() => {});
  }
  return shots;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'talvex-level-page-'));
  const server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, 'chromium'),
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const problems = [];
  const expected = [];  // console errors a check asks for
  const watch = (page, label) => {
    page.on('console', (m) => {
      if (m.type() === 'error' && !expected.some((x) => m.text().includes(x))) problems.push(`${label}: console error: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`${label}: page error: ${e.message}`));
    page.on('requestfailed', (r) => problems.push(`${label}: request failed: ${r.url()} ${r.failure()?.errorText}`));
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`${label}: HTTP ${r.status()}: ${r.url()}`); });
  };
  try {
    // 1. The level page: type the level.
    const context = await browser.createBrowserContext();
    await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const edit = await context.newPage();
    await edit.setViewport({ width: 1280, height: 900 });
    watch(edit, 'level page');
    await edit.goto(`${origin}/edit.html?ticks=${TICKS}`, { waitUntil: 'load' });
    await edit.waitForFunction(() => window.talvexLevelPage && talvexLevelPage.level, { timeout: 30000 });
    await edit.evaluate(() => { const t = document.getElementById('text'); t.value = ''; t.focus(); });
    await edit.keyboard.type(LEVEL);
    const compiled = await edit.waitForFunction(() => talvexLevelPage.good !== null &&
      document.getElementById('text').value === talvexLevelPage.good, { timeout: 10000 }).then(() => true).catch(() => false);
    check(compiled, 'the typed level should compile and play');
    check(await edit.evaluate((t) => document.getElementById('text').value === t, LEVEL), 'the editor should hold the typed text');
    check(await edit.evaluate(() => document.getElementById('errors').textContent) === 'The level compiles.',
      'the editor should say the level compiles');
    await edit.waitForFunction(() => window.Module && Module.talvex && Module.talvex.canvas, { timeout: 30000 });
    check(await edit.evaluate(() => Module.talvex.mode() === 2 && Module.talvexText === talvexLevelPage.good),
      'the frame should play the typed level');
    const measured = await edit.waitForFunction(() => !talvexLevelPage.measuring && talvexLevelPage.measured.length > 0,
      { timeout: 300000 }).then(() => edit.evaluate(() => talvexLevelPage.measured)).catch(() => []);
    for (const want of [/solution won at step \d+/, /^ {2}luck /, /^ {2}stalls /, /^ {2}every rope at step 0: /,
      /^ {2}every rope 15 steps apart: /, /^ {2}windows: /, /^ {2}fewer cuts /, /^ {2}measured in /]) {
      check(measured.some((l) => want.test(l)), `the measures should have a line ${want}: ${JSON.stringify(measured)}`);
    }
    check(await edit.evaluate(() => document.querySelectorAll('#measure-lines li').length) === measured.length,
      'the page should show every measure line');

    // 2. Share.
    await edit.click('#share');
    const link = await edit.evaluate(() => document.getElementById('link').value);
    const file = path.join(work, 'mine.txt');
    fs.writeFileSync(file, LEVEL);
    const native = execFileSync(levelTool, ['link', file, `${origin}/index.html`]).toString().trim();
    check(link === native, `Share should give the link talvex-level gives: ${link} where talvex-level says ${native}`);
    const copied = await edit.waitForFunction(() => /Copied/.test(document.getElementById('share-said').textContent),
      { timeout: 5000 }).then(() => edit.evaluate(() => navigator.clipboard.readText())).catch((e) => `(${e.message})`);
    check(copied === link, `Share should copy the link to the clipboard, the clipboard holds ${copied}`);

    // 1. A typing mistake: the line's error, marked in the gutter; the frame
    // goes on with the last level that compiled.
    const generation = await edit.evaluate(() => Module.talvexGeneration);
    await edit.evaluate(() => {
      const t = document.getElementById('text');
      const at = t.value.indexOf('blue ball b');
      t.focus();
      t.setSelectionRange(at + 5, at + 9);
    });
    await edit.keyboard.type('bal');
    const said = await edit.waitForFunction(() => /^Line /.test(document.getElementById('errors').textContent),
      { timeout: 10000 }).then((h) => h.evaluate(() => document.getElementById('errors').textContent)).catch(() => '');
    const broken = LEVEL.replace('blue ball b', 'blue bal b');
    fs.writeFileSync(file, broken);
    const compiler = spawnSync(levelTool, ['link', file, origin]).stderr.toString().trim();
    check(said !== '' && compiler === `${file}:${said.slice(5)}`,
      `the editor should show the compiler's error "${compiler}" as "Line N: ...", it shows "${said}"`);
    check(await edit.evaluate(() => document.querySelector('#gutter .bad')?.textContent) === '6',
      'the gutter should mark line 6');
    check(await edit.evaluate((g) => Module.talvexGeneration === g && !talvexLevelPage.measuring, generation),
      'a text with an error should neither restart the frame nor start a measure');
    await edit.close();
    await context.close();

    // 3. The link in the game page, against talvex-shot --link.
    const script = path.join(work, 'play.txt');
    fs.writeFileSync(script, PLAY);
    const data = path.join(work, 'data');
    const out = path.join(work, 'native');
    execFileSync(shotTool, ['--pack', path.join(site, 'talvex.pak'), '--data-dir', data, '--script', script,
      '--out', out, '--link', link], { stdio: ['ignore', 'pipe', 'inherit'] });
    check(fs.readdirSync(data).length === 0, `a link's level should write nothing in the data folder: ${fs.readdirSync(data)}`);
    const play = parseScript(script);
    const gameContext = await browser.createBrowserContext();
    const game = await gameContext.newPage();
    await game.setViewport({ width: 720, height: 1000 });
    watch(game, 'link');
    const hash = link.slice(link.indexOf('#'));
    await game.goto(`${origin}/index.html?ticks=${TICKS}${hash}`, { waitUntil: 'load' });
    await game.waitForFunction(() => window.Module && Module.talvex && Module.talvex.canvas, { timeout: 30000 });
    check(await game.evaluate(() => Module.talvex.mode() === 1 && !document.getElementById('edit').hidden),
      'the game page should play the link, with its Edit button');
    const shots = await playOnPage(game, play, 'link');
    for (const s of play.shots) {
      const want = readPng565(path.join(out, `${s.name}.png`)).pixels;
      const why = shots[s.name] ? describeMismatch(shots[s.name], want) : 'no shot';
      check(!why, `link: shot ${s.name}: ${why}`);
    }
    check(await game.evaluate(() => Module._web_outcome()) === 1, 'the stored solution should win the level');
    check(await game.evaluate(() => indexedDB.databases().then((d) => d.length)) === 0,
      'a link\'s level should keep nothing in the browser');
    await Promise.all([game.waitForNavigation({ waitUntil: 'load' }), game.click('#edit')]);
    const opened = await game.waitForFunction(() => window.talvexLevelPage && talvexLevelPage.good !== null,
      { timeout: 30000 }).then(() => game.evaluate(() => document.getElementById('text').value)).catch(() => '');
    check(opened === LEVEL, 'Edit should open the link\'s text on the level page');
    await game.close();

    // 4. A damaged link.
    const damaged = `${hash.slice(0, 30)}!${hash.slice(31)}`;
    const decoder = spawnSync(levelTool, ['unlink', damaged]).stderr.toString().trim();
    expected.push(decoder);
    const bad = await gameContext.newPage();
    watch(bad, 'damaged link');
    await bad.goto(`${origin}/index.html?ticks=${TICKS}${damaged}`, { waitUntil: 'load' });
    const message = await bad.waitForFunction(() => window.Module && Module.talvex && Module.talvex.damaged,
      { timeout: 30000 }).then((h) => h.jsonValue()).catch(() => '');
    check(/^The link is damaged: /.test(message) && message === decoder,
      `a damaged link should show "${decoder}", the page shows "${message}"`);
    check(await bad.evaluate(() => document.getElementById('status').textContent) === message,
      'the page should show the damaged link\'s message');
    check(await bad.evaluate(() => Module.talvex.runTo(30)) === 30, 'the page should go on after a damaged link');
    await gameContext.close();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const p of problems) check(false, p);
  console.log(`level page: ${checks - failures} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
