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

test('the canvas follows its element: resized mid-movie, its backing fits the box and the frame is redrawn at once', async () => {
  const page = await harness(player('p'));
  const r = await page.evaluate(async (frames) => {
    const p = document.getElementById('p');
    p.setAttribute('depth', 8);
    if (!await p.load('../samples/demo.vev')) return { error: p.message };
    const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await settle();
    const out = { start: [p.canvas.width, p.canvas.height], steps: [] };
    // Canvas pixels at twice the size that are not the movie's own pixel they show.
    const twice = () => {
      const own = p.pixels(), shown = p.canvasPixels();
      let differing = 0;
      for (let y = 0; y < 1536; ++y)
        for (let x = 0; x < 2048; ++x) {
          const i = (y * 2048 + x) * 4, j = ((y >> 1) * 1024 + (x >> 1)) * 4;
          if (shown[i] !== own[j] || shown[i + 1] !== own[j + 1] || shown[i + 2] !== own[j + 2]) ++differing;
        }
      return differing;
    };
    p.runFrames(150 - p.frame);
    // Each box: the canvas's backing, the frame number, and whether the canvas shows the movie's
    // own frame nearest-scaled (checked exactly at the integer scale).
    for (const [w, h] of [[2048, 1536], [1000, 500], [1024, 768]]) {
      const before = p.frame;
      p.style.width = `${w}px`;
      p.style.height = `${h}px`;
      await settle();
      const step = { box: [w, h], canvas: [p.canvas.width, p.canvas.height], frame: p.frame - before };
      if (w === 2048) {
        step.differing = twice();
        step.blank = p.pixels().every((v, i) => i % 4 === 3 || v === 0);
      }
      out.steps.push(step);
      if (w === 2048) p.runFrames(20);
    }
    p.style.width = '2048px';
    p.style.height = '1536px';
    await settle();
    p.runFrames(frames - p.frame);
    out.native = await window.compareWithNative(p, '../ref/demo-8.rgb', p.frame);
    out.canvas = [p.canvas.width, p.canvas.height];
    out.shownAfterFrames = twice();  // the changed rectangles drawn scaled, frame after frame
    return out;
  }, FRAMES);
  await page.close();
  assert.deepEqual(r.start, [512, 384], 'the harness box at one device pixel a CSS pixel');
  assert.deepEqual(r.steps, [
    { box: [2048, 1536], canvas: [2048, 1536], frame: 0, differing: 0, blank: false },
    { box: [1000, 500], canvas: [667, 500], frame: 0 },
    { box: [1024, 768], canvas: [1024, 768], frame: 0 },
  ]);
  assert.deepEqual(r.native, { frame: FRAMES, differing: 0 });
  assert.deepEqual(r.canvas, [2048, 1536]);
  assert.equal(r.shownAfterFrames, 0);
});

test('a device pixel ratio of 2: the backing is the box in device pixels', async () => {
  const page = await harness(player('p'));
  await page.setViewport({ width: 1280, height: 1024, deviceScaleFactor: 2 });
  const r = await page.evaluate(async (frames) => {
    const p = document.getElementById('p');
    if (!await p.load('../samples/sparkle.vev')) return { error: p.message };
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    p.runFrames(frames - p.frame);
    return { dpr: devicePixelRatio, canvas: [p.canvas.width, p.canvas.height], scaled: p.scaled,
      native: await window.compareWithNative(p, '../ref/sparkle-32.rgb', p.frame) };
  }, FRAMES);
  await page.close();
  assert.deepEqual(r, { dpr: 2, canvas: [1024, 768], scaled: false, native: { frame: FRAMES, differing: 0 } });
});

// A folder as a drop gives it: directory entries read in batches (as Chromium hands them out),
// their files real File objects. Puppeteer cannot put a folder into a drop, so the page's drop
// handler gets these in place of the browser's.
function fakeFolderDrop(tree) {
  const entry = (name, node) => {
    if (node instanceof File) return { name, isFile: true, isDirectory: false, file: (ok) => setTimeout(() => ok(node)) };
    const children = Object.entries(node).map(([n, v]) => entry(n, v));
    return {
      name, isFile: false, isDirectory: true,
      createReader() {
        let at = 0;
        return { readEntries: (ok) => setTimeout(() => { ok(children.slice(at, at + 2)); at += 2; }) };
      },
    };
  };
  const roots = Object.entries(tree).map(([n, v]) => entry(n, v));
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { items: roots.map((r) => ({ kind: 'file', webkitGetAsEntry: () => r })), files: [] } });
  return event;
}

test('the page: a dropped folder of a movie kept in separate files plays and equals the native frame', async () => {
  const dir = process.env.VEV_WEB_SEPARATE_DIR;
  const files = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const p = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(p); else files.push([p, fs.readFileSync(path.join(dir, p)).toString('base64')]);
    }
  };
  walk('');
  const page = await browser.newPage();
  await page.goto(`${BASE}/index.html?offline=off`);
  await page.waitForSelector('#gallery button');
  const r = await page.evaluate(async (files, makeDrop, frames) => {
    const fakeFolderDrop = new Function(`return (${makeDrop})`)();
    const tree = { 'my movie': {} };
    for (const [rel, b64] of files) {
      const parts = rel.split('/');
      let node = tree['my movie'];
      for (const part of parts.slice(0, -1)) node = node[part] = node[part] || {};
      node[parts[parts.length - 1]] = new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], parts[parts.length - 1]);
    }
    const p = document.getElementById('player');
    for (const [k, v] of [['width', 1024], ['height', 768], ['clock', 1234567]]) p.setAttribute(k, v);
    window.dispatchEvent(fakeFolderDrop(tree));
    for (let i = 0; i < 200 && !(p.running && p.frame > 3); ++i) await new Promise((r) => setTimeout(r, 25));
    p.pause();
    const name = p.loaded && p.loaded.name, message = p.message;
    if (!p.running || p.frame >= frames) return { name, message, running: p.running, frame: p.frame };
    p.runFrames(frames - p.frame);
    const ref = new Uint8Array(await (await fetch('ref/separate-32.rgb')).arrayBuffer());
    const rgba = p.pixels();
    let differing = 0;
    for (let i = 0, j = 0; j < ref.length; i += 4, j += 3)
      if (rgba[i] !== ref[j] || rgba[i + 1] !== ref[j + 1] || rgba[i + 2] !== ref[j + 2]) ++differing;
    return { name, message, frame: p.frame, differing };
  }, files, fakeFolderDrop.toString(), FRAMES);
  await page.close();
  assert.ok(files.some(([p]) => p.startsWith('separate/')), 'the fixture keeps its actors in a folder');
  assert.deepEqual(r, { name: 'separate.vev', message: '', frame: FRAMES, differing: 0 });
});

test('the soundfont is on its way as soon as a movie with a MIDI track loads, before the track sounds', async () => {
  const page = await harness(`<vev-player id="p" autoplay="off" width="640" height="480"></vev-player>`);
  const requests = [];
  page.on('request', (q) => requests.push({ url: q.url(), at: Date.now() }));
  const r = await page.evaluate(async () => {
    const p = document.getElementById('p');
    await p.load('../samples/demo.vev');
    await new Promise((r) => setTimeout(r, 100));
    const before = { opened: p.sound.midiFiles.length + p.sound.midiById.size, sounding: !!p.sound.midi };
    const played = Date.now();
    await p.startAudio();  // as from a click: the track begins once the synthesiser has its soundfont
    p.play();
    for (let i = 0; i < 400 && !p.sound.midi; ++i) await new Promise((r) => setTimeout(r, 25));
    const sounding = Date.now();
    p.pause();
    return { before, played, sounding, started: !!p.sound.midi };
  });
  await page.close();
  const sf2 = requests.find((q) => q.url.endsWith('/synth/gm.sf2'));
  const synth = requests.find((q) => q.url.endsWith('/synth/libfluidsynth.js'));
  assert.deepEqual(r.before, { opened: 1, sounding: false });
  assert.ok(sf2 && synth, `the soundfont and the synthesiser were asked for: ${JSON.stringify(requests.map((q) => q.url))}`);
  assert.ok(sf2.at < r.played && synth.at < r.played, 'both before the element played');
  assert.equal(r.started, true, 'the track sounds');
});
