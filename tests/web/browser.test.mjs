// The browser player in the system's Chromium, driven over the DevTools protocol.
// tests/e2e/web.sh builds the page, the native reference frames and the fixtures, serves them on
// 127.0.0.1 and runs this file with VEV_WEB_URL (the site) and CHROMIUM (the browser).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const BASE = process.env.VEV_WEB_URL;
const FIGURES = process.env.VEV_WEB_FIGURES;  // where the measured figures are written (optional)
const FRAMES = 300;
const SAMPLES = JSON.parse(fs.readFileSync(new URL('samples/index.json', `file://${process.env.VEV_WEB_SITE}/`))).map((s) => s.file.replace(/\.vev$/, ''));
let browser, profile;
const figures = {};

before(async () => {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vev-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--autoplay-policy=no-user-gesture-required', '--window-size=1280,1024'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  if (FIGURES) fs.writeFileSync(FIGURES, JSON.stringify(figures, null, 1));
});

// A page of the site's own origin with the element's script loaded.
async function harness(body = '') {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(`${BASE}/tests/harness.html`);
  await page.evaluate((html) => { document.body.innerHTML = html; }, body);
  await page.waitForFunction(() => window.harnessReady === true);
  return page;
}

// Loads a sample into the element #id, plays FRAMES frames at once and counts the pixels of its
// canvas that differ from the native frame.
async function framesDiffer(page, id, movie, depth) {
  return page.evaluate(async (id, movie, depth, frames) => {
    const p = document.getElementById(id);
    p.setAttribute('depth', depth);
    if (!await p.load(`../samples/${movie}.vev`)) return { error: p.message };
    const reached = p.runFrames(frames - p.frame);
    return window.compareWithNative(p, `../ref/${movie}-${depth}.rgb`, reached);
  }, id, movie, depth, FRAMES);
}

const player = (id) => `<vev-player id="${id}" autoplay="off" width="1024" height="768" clock="1234567"></vev-player>`;

test('every sample at depths 32 and 8: the canvas after frame 300 equals the native frame', async () => {
  const page = await harness(player('p'));
  const failures = [];
  for (const movie of SAMPLES) {
    for (const depth of [32, 8]) {
      const r = await framesDiffer(page, 'p', movie, depth);
      if (r.error || r.frame !== FRAMES || r.differing !== 0) failures.push(`${movie} ${depth}: ${JSON.stringify(r)}`);
    }
  }
  await page.close();
  assert.deepEqual(failures, []);
});

test('two players on one page, frames interleaved, each equals the native frame as alone', async () => {
  const page = await harness(player('a') + player('b'));
  const r = await page.evaluate(async (frames) => {
    const a = document.getElementById('a'), b = document.getElementById('b');
    b.setAttribute('depth', 8);
    if (!await a.load('../samples/demo.vev') || !await b.load('../samples/sparkle.vev')) return { error: a.message + b.message };
    while (a.frame < frames || b.frame < frames) {
      if (a.frame < frames) a.runFrames(1);
      if (b.frame < frames) b.runFrames(1);
    }
    return [await window.compareWithNative(a, '../ref/demo-32.rgb', a.frame),
      await window.compareWithNative(b, '../ref/sparkle-8.rgb', b.frame)];
  }, FRAMES);
  await page.close();
  assert.deepEqual(r, [{ frame: FRAMES, differing: 0 }, { frame: FRAMES, differing: 0 }]);
});

test('frames follow requestAnimationFrame: the median interval is within 10 % of the display period', async () => {
  const page = await harness(`<vev-player id="p" autoplay="off" width="640" height="480"></vev-player>`);
  const r = await page.evaluate(async () => {
    // The display's own period, from a bare rAF loop first.
    const bare = await new Promise((resolve) => {
      const t = [];
      const f = (now) => { t.push(now); if (t.length < 61) requestAnimationFrame(f); else resolve(t); };
      requestAnimationFrame(f);
    });
    const p = document.getElementById('p');
    await p.load('../samples/demo.vev');
    p.frameTimes = [];
    const start = p.frame;
    p.play();
    await new Promise((resolve) => { const w = () => (p.frameTimes.length > 60 ? resolve() : setTimeout(w, 20)); w(); });
    p.pause();
    const median = (t) => { const d = t.slice(1).map((x, i) => x - t[i]).sort((x, y) => x - y); return d[d.length >> 1]; };
    return { display: median(bare), player: median(p.frameTimes), frames: p.frame - start, ticks: p.frameTimes.length };
  });
  await page.close();
  figures.rafMedianMs = r.player;
  figures.displayPeriodMs = r.display;
  assert.ok(Math.abs(r.player - r.display) <= 0.1 * r.display, JSON.stringify(r));
  assert.ok(Math.abs(r.frames - r.ticks) <= 1, `one frame a refresh: ${JSON.stringify(r)}`);
});

test('saver mode ends on a key, a mouse move and a touch; viewer mode does not', async () => {
  const results = {};
  for (const mode of ['saver', 'viewer']) {
    for (const input of ['key', 'mouse', 'touch']) {
      const page = await harness(`<vev-player id="p" autoplay="off" mode="${mode}" width="640" height="480"></vev-player>`);
      await page.evaluate(async () => {
        const p = document.getElementById('p');
        window.endedWith = null;
        p.addEventListener('ended', (e) => { window.endedWith = e.detail.reason; });
        await p.load('../samples/demo.vev');
        p.play();
        await new Promise((r) => setTimeout(r, 300));
      });
      if (input === 'key') await page.keyboard.press('KeyA');
      else if (input === 'mouse') { await page.mouse.move(100, 100); await page.mouse.move(300, 200, { steps: 5 }); }
      else await page.touchscreen.tap(200, 200);
      await new Promise((r) => setTimeout(r, 500));
      results[`${mode} ${input}`] = await page.evaluate(() => ({ running: document.getElementById('p').running, ended: window.endedWith }));
      await page.close();
    }
  }
  for (const input of ['key', 'mouse', 'touch']) {
    assert.deepEqual(results[`saver ${input}`], { running: false, ended: 'input' }, `saver ${input}`);
    assert.deepEqual(results[`viewer ${input}`], { running: true, ended: null }, `viewer ${input}`);
  }
});

test('the page: Escape stops the viewer; a dropped movie and a chosen folder of separate files play', async () => {
  const page = await browser.newPage();
  await page.goto(`${BASE}/index.html?offline=off`);
  await page.waitForSelector('#gallery button');
  // A sample from the gallery, then Escape.
  await page.click('#gallery button[data-movie="demo.vev"]');
  await page.waitForFunction(() => document.getElementById('player').running && document.getElementById('player').frame > 5);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('player').running), false);
  // A drop of one movie file.
  const dropped = await page.evaluate(async () => {
    const bytes = await (await fetch('samples/sparkle.vev')).arrayBuffer();
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'sparkle.vev'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    const p = document.getElementById('player');
    for (let i = 0; i < 100 && !(p.running && p.frame > 3); ++i) await new Promise((r) => setTimeout(r, 50));
    return { running: p.running, name: p.loaded && p.loaded.name };
  });
  assert.deepEqual(dropped, { running: true, name: 'sparkle.vev' });
  // The folder of a movie kept in separate files, through the folder picker.
  const input = await page.$('#folder');
  await input.uploadFile(process.env.VEV_WEB_SEPARATE_DIR);
  await page.waitForFunction(() => { const p = document.getElementById('player'); return p.loaded && p.loaded.name === 'separate.vev' && p.running && p.frame > 3; }, { timeout: 10000 });
  assert.equal(await page.evaluate(() => document.getElementById('player').message), '');
  await page.close();
});

test('a damaged, a 0-byte and a ZIP bomb show the native message; the player still plays', async () => {
  const native = JSON.parse(fs.readFileSync(path.join(process.env.VEV_WEB_SITE, 'ref', 'messages.json'), 'utf8'));
  const page = await harness(player('p'));
  const seen = {};
  for (const name of Object.keys(native)) {
    seen[name] = await page.evaluate(async (name) => {
      const p = document.getElementById('p');
      let event = null;
      p.addEventListener('error', (e) => { event = e.detail.message; }, { once: true });
      const bytes = await (await fetch(`../fixtures/${name}`)).arrayBuffer();
      const ok = await p.load(bytes, { name });
      const again = await p.load('../samples/demo.vev');
      return { ok, event, again: again && p.runFrames(5) > 5 };
    }, name);
  }
  // A packed movie that declares more than the page keeps in memory: refused before unpacking,
  // in the words the native player uses for a full disc (the bomb that lies about its size is
  // stopped at the size it declared, as damaged, above).
  seen.bomb = await page.evaluate(async () => {
    const p = document.getElementById('p');
    let event = null;
    p.addEventListener('error', (e) => { event = e.detail.message; }, { once: true });
    const ok = await p.load('../fixtures/bomb-declared.vev');
    const again = await p.load('../samples/packed.vev');
    return { ok, event, again: again && p.runFrames(5) > 5 };
  });
  await page.close();
  assert.equal(seen.bomb.ok, false);
  assert.match(seen.bomb.event || '', /^\[Information\] There is not enough free disc space to load\/decompress .*required: \d+k; available: \d+k$/);
  assert.equal(seen.bomb.again, true, 'a packed movie plays after the bomb');
  // The same text; the native player names the movie by its path, the page by its name.
  const named = (text) => text.replace(/\(([^()]*\/)?([^/()]+)\)/g, '($2)');
  for (const [name, text] of Object.entries(native)) {
    assert.equal(seen[name].ok, false, name);
    assert.equal(seen[name].event, named(text), name);
    assert.equal(seen[name].again, true, `${name}: the next movie plays`);
  }
});

test('sound: the context runs, a wave decodes and plays, the MIDI track renders audio', async () => {
  const page = await harness(`<vev-player id="p" autoplay="off" width="640" height="480"></vev-player><button id="go">go</button>`);
  await page.evaluate(() => {
    document.getElementById('go').addEventListener('click', () => document.getElementById('p').startAudio());
  });
  await page.click('#go');  // the page's own click starts the sound
  const r = await page.evaluate(async () => {
    const p = document.getElementById('p');
    await p.load('../samples/demo.vev');
    p.play();
    for (let i = 0; i < 100 && !p.sound.lastDecoded; ++i) await new Promise((r) => setTimeout(r, 50));
    const state = p.sound.context.state;
    p.pause();
    // The end of the music (told by the synthesiser) completes the play: the core plays it again.
    const plays = () => p.sound.played.filter((s) => s.kind === 'midi').length;
    const before = plays();
    p.core._vev_player_midi_ended(p.pid);
    p.runFrames(2);
    const replayed = plays() - before;
    const midi = p.sound.midiById.get(1) || p.sound.midiFiles[0];
    const { renderMidi } = await import('../vev-sound.js');
    const [left] = await renderMidi(midi, 2);
    let sum = 0;
    for (const v of left) sum += v * v;
    return { state, replayed, decoded: p.sound.lastDecoded, played: p.sound.played.map((s) => s.kind),
      rms: Math.sqrt(sum / left.length) };
  });
  await page.close();
  figures.midiRms = r.rms;
  assert.equal(r.state, 'running');
  assert.equal(r.replayed, 1, 'the track plays again once the music has ended');
  assert.ok(r.decoded && r.decoded.duration > 0, JSON.stringify(r.decoded));
  assert.ok(r.played.includes('wave') && r.played.includes('midi'), JSON.stringify(r.played));
  assert.ok(r.rms > 1e-4, `MIDI audio rms ${r.rms}`);
});

test('figures: time a frame, the first frame after the bytes arrive', async () => {
  const page = await harness(player('p'));
  const r = await page.evaluate(async () => {
    const p = document.getElementById('p');
    const out = {};
    for (const movie of ['demo', 'sparkle']) {
      await p.load(`../samples/${movie}.vev`);
      out[`${movie}FirstFrameMs`] = p.firstFrameMs;
      // The core's frame alone, then the whole frame as the page shows it (the changed
      // rectangle found, converted and put on the canvas).
      let t0 = performance.now();
      for (let i = 0; i < 300; ++i) p.core._vev_player_step(p.pid);
      out[`${movie}CoreFrameMs`] = (performance.now() - t0) / 300;
      await p.load(`../samples/${movie}.vev`);
      t0 = performance.now();
      p.runFrames(300);
      out[`${movie}FrameMs`] = (performance.now() - t0) / 300;
    }
    return out;
  });
  await page.close();
  Object.assign(figures, r);
  assert.ok(r.demoFirstFrameMs < 100, `first frame ${r.demoFirstFrameMs} ms after the bytes`);
});

test('a muted player starts at once with an unmute button; the button starts the sound', async () => {
  const page = await harness(`<vev-player id="p" src="../samples/packed.vev" muted width="640" height="480"></vev-player>`);
  await page.waitForFunction(() => { const p = document.getElementById('p'); return p.running && p.frame > 10; });
  const before = await page.evaluate(() => {
    const p = document.getElementById('p');
    return { shown: !p.shadowRoot.querySelector('.unmute').hidden, state: p.sound.context.state };
  });
  const button = await page.evaluateHandle(() => document.getElementById('p').shadowRoot.querySelector('.unmute'));
  await button.click();
  await page.waitForFunction(() => document.getElementById('p').sound.context.state === 'running');
  const afterClick = await page.evaluate(() => !document.getElementById('p').shadowRoot.querySelector('.unmute').hidden);
  await page.close();
  assert.deepEqual(before, { shown: true, state: 'suspended' });
  assert.equal(afterClick, false);
});

test('the page: an idle start as a saver, and the page works offline once visited', async () => {
  const page = await browser.newPage();
  // 0.02 minutes: the saver starts after 1.2 s without input.
  await page.goto(`${BASE}/index.html?idle=0.02`);
  await page.waitForFunction(() => { const p = document.getElementById('player'); return p.running && p.mode === 'saver'; }, { timeout: 10000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();  // now under the worker's control
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.setOfflineMode(true);
  await page.goto(`${BASE}/index.html?offline=off`);
  const offline = await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 300));
    const p = document.getElementById('player');
    return { samples: document.querySelectorAll('#gallery button').length, ok: await p.load('samples/demo.vev') };
  });
  await page.setOfflineMode(false);
  await page.close();
  assert.ok(offline.samples > 0, 'the gallery comes from the cache');
  assert.equal(offline.ok, true, 'a sample plays offline');
});
