// The studio page in the system's Chromium, driven over the DevTools protocol.
// tests/e2e/studio.sh builds the page, the folders, the native movies and frames, serves them on
// 127.0.0.1 and runs this file with VEV_WEB_URL (the site) and CHROMIUM (the browser).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';

const BASE = process.env.VEV_WEB_URL;
const SITE = process.env.VEV_WEB_SITE;
const FRAMES = +(process.env.VEV_STUDIO_FRAMES || 150);
const SHOT = process.env.VEV_STUDIO_SHOT;
const DOWNLOADS = process.env.VEV_STUDIO_DOWNLOADS || fs.mkdtempSync(path.join(os.tmpdir(), 'vev-downloads-'));
const INDEX = JSON.parse(fs.readFileSync(path.join(SITE, 'fixtures/index.json')));
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const ref = (name) => fs.readFileSync(path.join(SITE, 'ref', name));
let browser, profile;

before(async () => {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vev-chromium-'));
  fs.mkdirSync(DOWNLOADS, { recursive: true });
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--autoplay-policy=no-user-gesture-required', '--window-size=1280,1024'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: DOWNLOADS, eventsEnabled: true });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

async function studio() {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${BASE}/studio.html?offline=off`);
  await page.waitForFunction(() => window.studio && window.studio.ready, { timeout: 15000 }).catch((e) => {
    throw new Error(`the studio did not start: ${errors.join('; ') || e.message}`);
  });
  await page.evaluate(() => window.studio.ready.then(() => true));
  return page;
}

// Drops the files of a fixture folder on the page as the browser hands a drop to it; resolves
// once the page has built (or refused) them.
async function drop(page, folder) {
  return page.evaluate(async (folder, names) => {
    const dt = new DataTransfer();
    for (const n of names) {
      const r = await fetch(`fixtures/${folder}/${n}`);
      dt.items.add(new File([await r.arrayBuffer()], n));
    }
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    const built = await window.studio.last;
    return { built, problem: window.studio.problem, status: document.getElementById('status').textContent };
  }, folder, INDEX[folder]);
}

// Clicks a download button and answers the bytes of the file the browser saved.
async function download(page, button, name) {
  const file = path.join(DOWNLOADS, name);
  fs.rmSync(file, { force: true });
  await page.click(`#${button}`);
  for (let i = 0; i < 200; ++i) {
    if (fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`)) {
      const bytes = fs.readFileSync(file);
      if (bytes.length) return bytes;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${name}`);
}

// The names of the entries of a ZIP, from its central directory.
function zipNames(bytes) {
  const names = [];
  for (let at = bytes.indexOf(Buffer.from('PK\x01\x02', 'latin1')); at >= 0;
    at = bytes.indexOf(Buffer.from('PK\x01\x02', 'latin1'), at + 46)) {
    const n = bytes.readUInt16LE(at + 28);
    names.push(bytes.subarray(at + 46, at + 46 + n).toString('latin1'));
  }
  return names;
}

test('a dropped folder gives the movie vev new writes, byte for byte, and its cast', async () => {
  const page = await studio();
  const folders = ['cast', 'photos'].filter((f) => INDEX[f]);
  for (const folder of folders) {
    const r = await drop(page, folder);
    assert.equal(r.built, true, `${folder}: ${r.problem}`);
    const movie = await download(page, 'download-movie', 'cast.vev');
    assert.ok(movie.equals(ref(`${folder}.vev`)), `${folder}: the downloaded movie differs from vev new's`);
  }
  assert.ok(folders.includes('photos'), 'the JPEG folder was made (cjpeg)');

  // The same folder through the folder picker, as a user picks it.
  const picker = await page.$('#folder-input');
  await picker.uploadFile(path.join(SITE, 'fixtures/cast'));
  const picked = await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 0));
    return [await window.studio.last, window.studio.session && window.studio.session.name];
  });
  assert.deepEqual(picked, [true, 'cast'], 'the picked folder builds');
  assert.ok((await download(page, 'download-movie', 'cast.vev')).equals(ref('cast.vev')), 'picked: differs from vev new\'s');

  // The cast of the make.sh folder: every frame drawn from the module's RGBA, the key rule, the
  // nudged pixel of cat.png.
  await drop(page, 'cast');
  const cast = await page.evaluate(() => [...document.querySelectorAll('#cast li')].map((li) => ({
    name: li.querySelector('strong').textContent,
    frames: [...li.querySelectorAll('.frames canvas')].map((c) => {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let clear = 0, red = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i + 3] === 0) ++clear;
        else if (d[i] > 180 && d[i + 1] < 60) ++red;
      }
      return { w: c.width, h: c.height, clear, red };
    }),
    key: li.querySelector('input[type=color]').value,
    tolerance: li.querySelector('input[type=number]').value,
    nudged: li.querySelector('.nudged').textContent,
  })));
  assert.deepEqual(cast.map((a) => [a.name, a.frames.length, a.key, a.tolerance]),
    [['bird', 2, '#ffffff', '0'], ['cat', 1, '#ffffff', '0']]);
  const cat = cast[1].frames[0];
  assert.equal(cat.w, 40);
  assert.ok(cat.red > 900 && cat.clear > 100, `cat.png's disc shows and its surround is clear: ${JSON.stringify(cat)}`);
  assert.match(cast[1].nudged, /\b1 nudged pixel\b/);
  assert.match(cast[0].nudged, /\b0 nudged pixels\b/);

  // The manifest and its parts, and the packed movie.
  const zip = await download(page, 'download-zip', 'cast.zip');
  const names = zipNames(zip);
  for (const want of ['movie.json', 'cast/cat.png', 'cast/bird.gif', 'cast/music.mid'])
    assert.ok(names.includes(want), `the ZIP holds ${want}: ${names}`);
  const packed = await download(page, 'download-packed', 'cast-packed.vev');
  assert.equal(packed.subarray(0, 2).toString('latin1'), 'PK');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a changed setting: the movie is vev make\'s and the preview restarts and plays vev render\'s frames', async () => {
  const page = await studio();
  assert.equal((await drop(page, 'cast')).built, true);
  const r = await page.evaluate(async (frames) => {
    const p = document.getElementById('preview');
    p.setAttribute('clock', '1234567');
    const before = p.frame;
    const input = document.getElementById('set-MoverCount');
    input.value = '3';
    input.dispatchEvent(new Event('change'));
    await window.studio.building;
    p.pause();
    const restarted = p.frame;
    const reached = p.runFrames(frames - p.frame);
    const rgba = p.pixels();
    const native = new Uint8Array(await (await fetch('ref/tuned.rgb')).arrayBuffer());
    let differing = native.length * 4 === rgba.length * 3 ? 0 : -1;
    for (let i = 0, j = 0; differing >= 0 && j < native.length; i += 4, j += 3)
      if (rgba[i] !== native[j] || rgba[i + 1] !== native[j + 1] || rgba[i + 2] !== native[j + 2]) ++differing;
    const bytes = window.studio.movieBytes('movie');
    return { before, restarted, reached, differing, bytes: Array.from(bytes), problem: window.studio.problem };
  }, FRAMES);
  assert.equal(r.problem, '');
  assert.ok(r.restarted <= 2, `the preview starts again from its first frame (at ${r.restarted})`);
  assert.equal(r.reached, FRAMES);
  assert.equal(r.differing, 0, 'pixels differing from vev render\'s frame');
  assert.ok(Buffer.from(r.bytes).equals(ref('tuned.vev')), 'the tuned movie differs from vev make\'s');

  // A value the manifest reader refuses: the reason, and the preview plays on with the last movie.
  const bad = await page.evaluate(async () => {
    const p = document.getElementById('preview');
    p.play();
    const input = document.getElementById('set-Speed');
    input.value = '99999999999';
    input.dispatchEvent(new Event('change'));
    await window.studio.building;
    const at = p.frame;
    await new Promise((res) => setTimeout(res, 300));
    return { problem: window.studio.problem, running: p.running, moved: p.frame > at,
      same: window.studio.movieBytes('movie').length };
  });
  assert.match(bad.problem, /Speed: out of range/);
  assert.match(bad.problem, /last movie that built/);
  assert.equal(bad.running, true);
  assert.equal(bad.moved, true, 'the preview keeps playing');
  assert.equal(bad.same, ref('tuned.vev').length);

  // Many changes in a row: the player module holds the files of one movie, not one a change.
  const kept = await page.evaluate(async () => {
    const input = document.getElementById('set-SizePercent');
    for (let i = 0; i < 20; ++i) {
      input.value = String(80 + i);
      input.dispatchEvent(new Event('change'));
      await window.studio.building;
    }
    const core = document.getElementById('preview').core;
    return core.FS.readdir('/movies').filter((n) => n !== '.' && n !== '..');
  });
  assert.ok(kept.length <= 2, `the player module keeps ${kept.length} movies' files`);
  await page.close();
});

test('a sample opened and saved unchanged gives the same bytes', async () => {
  const page = await studio();
  const input = await page.$('#movie-input');
  await input.uploadFile(path.join(SITE, 'fixtures/demo.vev'));
  const ok = await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 0));
    return window.studio.last;
  });
  assert.equal(ok, true, await page.evaluate(() => window.studio.problem));
  const saved = await download(page, 'download-movie', 'demo.vev');
  assert.ok(saved.equals(fs.readFileSync(path.join(SITE, 'fixtures/demo.vev'))), 'saved unchanged, the bytes differ');
  await page.close();
});

test('damaged files are refused with their names; the page works on and its memory stays bounded', async () => {
  const page = await studio();
  const cases = [['bad-png', 'cat.png'], ['bad-gif', 'bird.gif'], ['bad-bmp', 'short.bmp'], ['bad-zero', 'empty.png'],
    ['bad-wide', 'wide.png']];
  const heap = [];
  for (const [folder, file] of cases) {
    const r = await drop(page, folder);
    assert.equal(r.built, false, `${folder} was built`);
    assert.ok(r.problem.includes(file), `${folder}: the message names ${file}: ${r.problem}`);
    heap.push(await page.evaluate(() => window.studio.heapBytes()));
    // The page works on: the good folder builds at once.
    const good = await drop(page, 'cast');
    assert.equal(good.built, true, `after ${folder}: ${good.problem}`);
    assert.equal(good.problem, '');
  }
  const most = Math.max(...heap);
  console.log(`studio heap after the damaged files: ${heap.map((h) => h >> 20).join(', ')} MiB`);
  assert.ok(most <= 128 * 1048576, `the module's memory grew to ${most >> 20} MiB`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('keyboard only: every control is reached and labelled; axe finds no level A violation', async () => {
  const page = await studio();
  assert.equal((await drop(page, 'cast')).built, true);
  await page.click('#help-button');
  const want = await page.evaluate(() => [...document.querySelectorAll('button, input, select, a[href], [tabindex]')]
    .filter((e) => !e.disabled && !e.hidden && e.getClientRects().length && e.tabIndex >= 0)
    .map((e, i) => e.id || (e.id = `control-${i}`)));
  await page.evaluate(() => { document.activeElement && document.activeElement.blur(); });
  const reached = new Set();
  for (let i = 0; i < want.length * 2 + 10; ++i) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement && document.activeElement.id);
    if (id) reached.add(id);
  }
  const missed = want.filter((id) => !reached.has(id));
  assert.deepEqual(missed, [], 'controls Tab does not reach');
  assert.ok(want.length > 30, `${want.length} controls`);

  await page.addScriptTag({ path: AXE });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag21a'] } });
    return r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, []);

  await page.close();
});

// The README's picture: the demo movie opened for editing, its preview playing, its cast listed.
if (SHOT) test('the picture of the studio for the README', async () => {
  const page = await studio();
  await page.setViewport({ width: 1200, height: 820 });
  const input = await page.$('#movie-input');
  await input.uploadFile(path.join(SITE, 'fixtures/demo.vev'));
  const ok = await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 0));
    return window.studio.last;
  });
  assert.equal(ok, true, await page.evaluate(() => window.studio.problem));
  await page.waitForFunction(() => document.querySelector('vev-player').frame >= 800, { timeout: 40000 });
  await page.evaluate(() => document.querySelector('vev-player').pause());
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: SHOT });
  await page.close();
});

test('a 50-megapixel PNG within the readers\' limits is taken as vev new takes it, in bounded memory', async () => {
  const page = await studio();
  const r = await drop(page, 'bad-huge');
  assert.equal(r.built, true, r.problem);
  const after = await page.evaluate(() => {
    const big = [...document.querySelectorAll('#cast li')].find((li) => li.querySelector('strong').textContent === 'huge');
    const c = big.querySelector('canvas');
    return { heap: window.studio.heapBytes(), thumb: [c.width, c.height] };
  });
  assert.deepEqual(after.thumb, [256, 128], 'the thumbnail is shrunk');
  console.log(`studio heap after a 50-megapixel actor: ${after.heap >> 20} MiB`);
  assert.ok(after.heap <= 1024 * 1048576, `${after.heap >> 20} MiB`);
  const good = await drop(page, 'cast');
  assert.equal(good.built, true, good.problem);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the picture, key and play controls give the movies vev make makes of the same manifest', async () => {
  const page = await studio();
  // [reference, [selector, value]...]: each set of controls on a fresh movie of the make.sh folder.
  const cases = [
    ['fitted', [['#opt-fit', 'letterbox'], ['#opt-mode', '800x600']]],
    ['keyed', [['#cast li:nth-child(2) input[type=color]', '#dc0000'], ['#cast li:nth-child(2) input[type=number]', '20']]],
    ['styled', [['#set-MotionStyle', '4'], ['#set-BackgroundColour', '#336699'], ['#set-RotateActors', true],
      ['#opt-loop', true]]],
  ];
  for (const [name, steps] of cases) {
    assert.equal((await drop(page, 'cast')).built, true);
    const r = await page.evaluate(async (steps) => {
      for (const [selector, value] of steps) {
        const input = document.querySelector(selector);
        if (typeof value === 'boolean') input.checked = value;
        else input.value = value;
        input.dispatchEvent(new Event('change'));
        await window.studio.building;
      }
      return { bytes: Array.from(window.studio.movieBytes("movie")), problem: window.studio.problem, manifest: JSON.stringify(window.studio.session.manifest) };
    }, steps);
    assert.equal(r.problem, '', name);
    assert.ok(Buffer.from(r.bytes).equals(ref(`${name}.vev`)), `${name}: differs from vev make\x27s: ${r.manifest}`);
  }
  // The style list names every style, random last.
  const styles = await page.$$eval('#set-MotionStyle option', (o) => o.map((x) => x.textContent));
  assert.deepEqual(styles, ['bounce (0)', 'fall (1)', 'whirlpool (2)', 'drift (3)', 'wander (4)', 'burst (5)',
    'sparkle (6)', 'random (7)']);
  await page.close();
});

test('pictures too large for the studio\'s memory: a message, and a fresh module that works on', async () => {
  const page = await studio();
  assert.equal((await drop(page, 'cast')).built, true);
  const r = await drop(page, 'bad-toolarge');
  assert.equal(r.built, false);
  assert.match(r.problem, /ran out of memory/);
  const playing = await page.evaluate(() => document.getElementById('preview').running);
  assert.equal(playing, true, 'the preview plays on');
  const good = await drop(page, 'cast');
  assert.equal(good.built, true, good.problem);
  assert.deepEqual(page.errors, []);
  await page.close();
});
