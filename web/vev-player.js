// <vev-player src="movie.vev" mode="viewer|saver">: a movie playing in a canvas.
//
// One player module (vev-core.js and its wasm) serves every element on the page; each element
// is a player of its own in it, on a host of its own, so two elements play as each would alone.
// The page drives frames from requestAnimationFrame: one frame of the movie a display refresh.
//
// Script API: load(urlOrBytes, {name, files}), play(), pause(), stop(), startAudio(),
// runFrames(n) (frames at once, for tests and benchmarks), pixels() (the movie's screen as RGBA,
// at its own size), canvasPixels() (the canvas as shown, at its backing size).
// Events: 'ended' (detail.reason: 'input', 'stopped', 'movie'), 'error' (detail.message: the
// player's own message text), 'frame' is not sent (read .frame instead).
import { VevSound } from './vev-sound.js';

const here = new URL('.', import.meta.url);
let corePromise = null;
let boxSink = null;  // the element whose call into the core is running: boxes go to it

// The one module of the page, loaded on first use.
export function loadCore() {
  if (corePromise) return corePromise;
  corePromise = new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = new URL('vev-core.js', here).href;
    script.onload = () => {
      createVevCore({
        locateFile: (name) => new URL(name, here).href,
        print: () => {},
        // Every box also reaches standard error as one line: the running element shows it.
        printErr: (line) => { if (boxSink && /^\[(Error|Information)\] /.test(line)) boxSink._box(line); },
      }).then(resolve, reject);
    };
    script.onerror = () => reject(new Error('the player module could not be loaded'));
    document.head.appendChild(script);
  });
  return corePromise;
}

let nextFolder = 0;

// The user's sound choice (the settings dialog's "Sound Effects"), kept for the next visit.
export const settings = {
  get soundsOn() { return localStorage.getItem('vev.soundsOn') !== 'N'; },
  set soundsOn(on) { localStorage.setItem('vev.soundsOn', on ? 'Y' : 'N'); },
};

const style = `
:host { display: block; position: relative; background: #000; overflow: hidden; aspect-ratio: 4 / 3; }
:host([hidden]) { display: none; }
canvas { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: contain; image-rendering: pixelated; }
.unmute { position: absolute; right: 8px; bottom: 8px; font: 14px system-ui, sans-serif; padding: 6px 12px;
  border-radius: 16px; border: 0; background: rgba(255,255,255,.85); cursor: pointer; }
.box { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); max-width: 80%;
  background: #f0f0f0; color: #000; font: 14px system-ui, sans-serif; border: 1px solid #888;
  box-shadow: 0 4px 16px rgba(0,0,0,.5); padding: 0 0 10px; }
.box h2 { margin: 0 0 10px; padding: 4px 8px; font-size: 13px; background: #1c3f94; color: #fff; }
.box p { margin: 0 16px 10px; white-space: pre-wrap; }
.box button { display: block; margin: 0 auto; min-width: 72px; }
[hidden] { display: none !important; }
`;

class VevPlayerElement extends HTMLElement {
  static get observedAttributes() { return ['src']; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${style}</style><canvas part="screen"></canvas>
      <button class="unmute" part="unmute" hidden>Unmute</button>
      <div class="box" role="alertdialog" hidden><h2></h2><p></p><button>OK</button></div>`;
    this.canvas = root.querySelector('canvas');
    this.context2d = this.canvas.getContext('2d');
    this.unmuteButton = root.querySelector('.unmute');
    this.boxElement = root.querySelector('.box');
    this.unmuteButton.addEventListener('click', (e) => { e.stopPropagation(); this.startAudio(); });
    this.boxElement.querySelector('button').addEventListener('click', () => { this.boxElement.hidden = true; });
    this.core = null;
    this.pid = -1;
    this.running = false;
    this.playing = false;
    this.frame = 0;
    this.messages = [];
    this.sound = null;
    this.raf = 0;
    this.imageData = null;
    this.loaded = null;   // {path, folder} of the movie in the module's files
    this.lazy = null;
    this.movieSize = null;    // [width, height] of the screen the movie plays on
    this.frameCanvas = null;  // the movie's screen at its own size, when the canvas is scaled
    this.resizer = null;
    this._onInput = this._onInput.bind(this);
    this._tick = this._tick.bind(this);
  }

  get mode() { return this.getAttribute('mode') === 'saver' ? 'saver' : 'viewer'; }
  get autoplay() { return this.getAttribute('autoplay') !== 'off' && this.getAttribute('autoplay') !== 'false'; }

  connectedCallback() {
    // The canvas's backing follows the element's box in device pixels, so the frame is never
    // scaled twice; the movie's own screen keeps the size it opened with.
    if ('ResizeObserver' in window && !this.resizer) {
      this.resizer = new ResizeObserver(() => this._fitCanvas());
      this.resizer.observe(this);
    }
    if (!this.hasAttribute('src') || !this.autoplay) return;
    // Only a movie that is to play is fetched: one scrolled into view, or played by script.
    if ('IntersectionObserver' in window) {
      this.lazy = new IntersectionObserver((entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          this.lazy.disconnect();
          this.lazy = null;
          this.load(this.getAttribute('src')).then((ok) => ok && this.play());
        }
      });
      this.lazy.observe(this);
    } else {
      this.load(this.getAttribute('src')).then((ok) => ok && this.play());
    }
  }

  disconnectedCallback() {
    if (this.lazy) this.lazy.disconnect();
    if (this.resizer) this.resizer.disconnect();
    this.resizer = null;
    this.stop('stopped');
  }

  attributeChangedCallback(name, old, value) {
    if (name === 'src' && old !== null && value && value !== old && this.isConnected && this.autoplay)
      this.load(value).then((ok) => ok && this.play());
  }

  // The screen the movie sees: the width and height attributes, else the element's own box in
  // device pixels (the whole screen in saver mode), as a monitor of that size would be.
  _screenSize() {
    const w = parseInt(this.getAttribute('width'), 10), h = parseInt(this.getAttribute('height'), 10);
    if (w > 0 && h > 0) return [Math.min(w, 8192), Math.min(h, 8192)];
    const dpr = window.devicePixelRatio || 1;
    const box = this.mode === 'saver' ? { width: screen.width, height: screen.height } : this.getBoundingClientRect();
    const bw = Math.round((box.width || 1024) * dpr), bh = Math.round((box.height || 768) * dpr);
    return [Math.max(1, Math.min(bw, 8192)), Math.max(1, Math.min(bh, 8192))];
  }

  // A box of the core's; the movie's place in the module's files is named as the user named it.
  _box(line) {
    const folder = this.loaded && this.loaded.folder;
    this.messages.push(folder ? line.split(`${folder}/`).join('') : line);
  }

  // Calls into the core with this element's boxes going to it.
  // A run that ends the process (a box, then the end, as the native player does when a packed
  // movie does not fit) ends only this player's host: the next load makes it a new one.
  _call(fn) {
    const previous = boxSink;
    boxSink = this;
    try {
      return fn();
    } catch (e) {
      if (!e || e.name !== 'ExitStatus') throw e;
      this.pid = -1;
      this.running = false;
      return 0;
    } finally {
      boxSink = previous;
    }
  }

  // Loads a movie: a URL, or its bytes (ArrayBuffer, typed array, Blob or File). options.name
  // names bytes; options.files holds the other files of a movie kept in pieces, by their path
  // relative to the movie ({'separate/fish.act': bytes}). Resolves to true once the first frame
  // is drawn; false (and an 'error' event with the message) when the movie does not open.
  async load(source, options = {}) {
    this.stop('stopped');
    this.messages = [];
    this.boxElement.hidden = true;
    let bytes, name = options.name;
    this.baseURL = null;
    try {
      if (typeof source === 'string' || source instanceof URL) {
        const url = new URL(source, document.baseURI);
        const response = await fetch(url);
        if (!response.ok) throw new Error(`${url.pathname.split('/').pop()}: ${response.status} ${response.statusText}`);
        bytes = new Uint8Array(await response.arrayBuffer());
        name = name || decodeURIComponent(url.pathname.split('/').pop()) || 'movie.vev';
        this.baseURL = url;
      } else if (source instanceof Blob) {
        bytes = new Uint8Array(await source.arrayBuffer());
        name = name || source.name || 'movie.vev';
      } else {
        bytes = source instanceof Uint8Array ? source : new Uint8Array(source.buffer || source);
        name = name || 'movie.vev';
      }
    } catch (e) {
      this._fail(`The movie could not be fetched: ${e.message}`);
      return false;
    }
    const core = this.core = await loadCore();
    this.arrived = performance.now();
    if (this.pid < 0) this.pid = core._vev_player_new();
    // Each load has a folder of its own: a packed movie unpacks beside itself.
    const folder = `/movies/${nextFolder++}`;
    core.FS.mkdirTree(folder);
    const safe = (p) => p.split(/[\\/]+/).filter((s) => s && s !== '.' && s !== '..').join('/');
    const moviePath = `${folder}/${safe(name) || 'movie.vev'}`;
    mkParents(core, moviePath);
    core.FS.writeFile(moviePath, bytes);
    for (const [rel, data] of Object.entries(options.files || {})) {
      const p = `${folder}/${safe(rel)}`;
      if (p === moviePath || !safe(rel)) continue;
      mkParents(core, p);
      const b = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : new Uint8Array(data.buffer || data);
      core.FS.writeFile(p, b);
    }
    const profile = `${folder}.ini`;
    core.FS.writeFile(profile, `[EnableSound]\nSoundsOn=${settings.soundsOn ? 'Y' : 'N'}\n`);
    const [w, h] = this._screenSize();
    const depth = [8, 16, 24, 32].includes(+this.getAttribute('depth')) ? +this.getAttribute('depth') : 32;
    const clock = this.hasAttribute('clock') ? +this.getAttribute('clock') : -1;
    const before = this.loaded && this.loaded.folder;
    this.loaded = { path: moviePath, folder, name };
    const open = () => this._call(() => withStrings(core, [moviePath, profile], (pm, pp) =>
      core._vev_player_open(this.pid, pm, w, h, depth, clock, pp, 1)));
    let ok = open();
    // A movie fetched from a URL that keeps its actors in files of their own: each file the
    // movie names is fetched from beside it, and the movie is opened again (a few at most).
    for (let tries = 0; !ok && this.baseURL && tries < 64; ++tries) {
      const missing = this.messages.map((m) => /actor file.*\((.+)\)\s*$/.exec(m)).find(Boolean);
      const rel = missing && safe(missing[1].replace(/\\/g, '/'));
      if (!rel || core.FS.analyzePath(`${folder}/${rel}`).exists) break;
      const response = await fetch(new URL(rel, this.baseURL)).catch(() => null);
      if (!response || !response.ok) break;
      const p = `${folder}/${rel}`;
      mkParents(core, p);
      core.FS.writeFile(p, new Uint8Array(await response.arrayBuffer()));
      this.messages = [];
      ok = open();
    }
    // The movie before is closed now: its folder goes, so a page that loads often keeps one
    // movie's files, not all of them.
    if (before && before !== folder) {
      removeTree(core, before);
      removeTree(core, `${before}.ini`);
    }
    this.movieSize = [w, h];
    this.imageData = null;
    this.fitted = false;  // a new movie starts on a clear canvas
    this._fitCanvas(false);
    if (!this.sound) this.sound = new VevSound(this);
    this.sound.reset(folder);
    this._takeSounds();
    if (!ok) {
      this.running = false;
      this._clearCanvas();
      this._fail(this.messages.length ? this.messages.join('\n') : 'The movie could not be played.');
      return false;
    }
    this.running = true;
    this.frame = core._vev_player_frame(this.pid);
    this._present();
    this.firstFrameMs = performance.now() - this.arrived;
    this._showBoxes();
    return true;
  }

  _clearCanvas() {
    this.context2d.fillStyle = '#000';
    this.context2d.fillRect(0, 0, this.canvas.width, this.canvas.height);
    if (this.frameCanvas) this.frameCanvas.getContext('2d').clearRect(0, 0, this.frameCanvas.width, this.frameCanvas.height);
  }

  // The canvas's backing size: the element's box in device pixels, cut to the movie's aspect
  // (the movie's own size while the element has no box). Redraws the frame shown at once
  // (redraw false: the caller presents next), from the module's copy of the whole screen.
  _fitCanvas(redraw = true) {
    if (!this.movieSize) return;
    const [w, h] = this.movieSize;
    const dpr = window.devicePixelRatio || 1;
    const box = this.getBoundingClientRect();
    let cw = w, ch = h;
    if (box.width > 0 && box.height > 0) {
      const scale = Math.min((box.width * dpr) / w, (box.height * dpr) / h);
      cw = Math.max(1, Math.min(8192, Math.round(w * scale)));
      ch = Math.max(1, Math.min(8192, Math.round(h * scale)));
    }
    if (cw === this.canvas.width && ch === this.canvas.height && this.fitted) return;
    this.fitted = true;
    this.canvas.width = cw;  // clears it
    this.canvas.height = ch;
    this.context2d.imageSmoothingEnabled = false;
    const scaled = cw !== w || ch !== h;
    if (scaled && !this.frameCanvas) this.frameCanvas = document.createElement('canvas');
    if (this.frameCanvas && (this.frameCanvas.width !== w || this.frameCanvas.height !== h)) {
      this.frameCanvas.width = w;
      this.frameCanvas.height = h;
    }
    this.scaled = scaled;
    if (redraw && this.running && this.imageData) {
      this._image();
      this._draw([0, 0, w, h]);
    }
  }

  _fail(message) {
    this._showBox(message);
    this.dispatchEvent(new CustomEvent('error', { detail: { message } }));
  }

  _showBoxes() {
    if (this.messages.length) this._showBox(this.messages.join('\n'));
  }

  // A box as the native player shows it: its title and text, an OK button.
  _showBox(text) {
    const lines = text.split('\n');
    const error = lines.some((l) => l.startsWith('[Error]'));
    this.boxElement.querySelector('h2').textContent = error ? 'Error' : 'Information';
    this.boxElement.querySelector('p').textContent = lines.map((l) => l.replace(/^\[(Error|Information)\] /, '')).join('\n');
    this.boxElement.hidden = false;
  }

  get message() { return this.boxElement.hidden ? '' : this.boxElement.querySelector('p').textContent; }

  play() {
    if (!this.running || this.playing) return;
    this.playing = true;
    if (this.sound) this.sound.ensureContext(this.hasAttribute('muted'));
    if (this.mode === 'saver') {
      if (this.requestFullscreen && !document.fullscreenElement) this.requestFullscreen().catch(() => {});
      this.inputArmed = performance.now();
      for (const type of ['keydown', 'mousemove', 'mousedown', 'touchstart', 'wheel'])
        window.addEventListener(type, this._onInput, { capture: true, passive: true });
    }
    this.raf = requestAnimationFrame(this._tick);
  }

  pause() {
    this.playing = false;
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    if (this.sound) this.sound.suspend();
  }

  // Ends the run (reason: 'stopped' from the page, 'input' in saver mode, 'movie' by itself).
  stop(reason = 'stopped') {
    const wasRunning = this.running;
    this.pause();
    this._unwatch();
    if (this.running && this.core) this._call(() => this.core._vev_player_stop(this.pid));
    this.running = false;
    if (this.sound) this.sound.stopAll();
    if (document.fullscreenElement === this && document.exitFullscreen) document.exitFullscreen().catch(() => {});
    if (wasRunning) this.dispatchEvent(new CustomEvent('ended', { detail: { reason } }));
  }

  _unwatch() {
    for (const type of ['keydown', 'mousemove', 'mousedown', 'touchstart', 'wheel'])
      window.removeEventListener(type, this._onInput, { capture: true });
  }

  // Saver mode: the input the saver itself watches goes to the core, which ends the run.
  _onInput(e) {
    if (!this.running) return;
    if (e.type === 'mousemove') {
      const r = this.canvas.getBoundingClientRect();
      const [w, h] = this.movieSize || [this.canvas.width, this.canvas.height];
      const x = Math.round(((e.clientX - r.left) / (r.width || 1)) * w);
      const y = Math.round(((e.clientY - r.top) / (r.height || 1)) * h);
      this._call(() => this.core._vev_player_input(this.pid, 1, x, y));
    } else {
      this._call(() => this.core._vev_player_input(this.pid, e.type === 'keydown' ? 0 : 2, 0, 0));
    }
  }

  // Resumes sound from a click of the page's own (browsers start audio only from a gesture).
  startAudio() {
    this.removeAttribute('muted');
    if (!this.sound) this.sound = new VevSound(this);
    const started = this.sound.start();
    this.unmuteButton.hidden = true;
    return started;
  }

  _showUnmute(show) { this.unmuteButton.hidden = !show; }

  _tick(time) {
    this.raf = 0;
    if (!this.playing) return;
    if (this.frameTimes) this.frameTimes.push(time);
    this._step();
    if (this.playing) this.raf = requestAnimationFrame(this._tick);
  }

  // One frame: the core's step, the changed rectangle onto the canvas, its sounds.
  _step() {
    const going = this._call(() => this.core._vev_player_step(this.pid));
    this.frame = this.core._vev_player_frame(this.pid);
    this._takeSounds();
    if (this.messages.length) this._showBoxes();
    if (!going) {
      this.running = true;  // stop() tears down what is left and tells the page
      this.stop(this.mode === 'saver' ? 'input' : 'movie');
      return false;
    }
    this._present();
    return true;
  }

  // Frames at once, without waiting for the display (tests, benchmarks); the frames reached.
  runFrames(count) {
    for (let i = 0; i < count && this.running; ++i) if (!this._step()) break;
    return this.frame;
  }

  _present() {
    const core = this.core;
    if (!core._vev_player_present(this.pid)) return;
    this._image();
    const d = core._vev_player_dirty(this.pid) >> 2;
    this._draw([...core.HEAP32.subarray(d, d + 4)]);
  }

  // The module's copy of the whole screen as RGBA: a view of its memory, made again when the
  // memory has grown (the old view is then detached).
  _image() {
    const core = this.core;
    const w = core._vev_player_width(this.pid), h = core._vev_player_height(this.pid);
    const ptr = core._vev_player_rgba(this.pid);
    if (!this.imageData || this.imagePtr !== ptr || this.imageBuffer !== core.HEAPU8.buffer ||
        this.imageData.width !== w || this.imageData.height !== h) {
      this.imageData = new ImageData(new Uint8ClampedArray(core.HEAPU8.buffer, ptr, w * h * 4), w, h);
      this.imagePtr = ptr;
      this.imageBuffer = core.HEAPU8.buffer;
    }
    return this.imageData;
  }

  // The changed rectangle onto the canvas: straight when it has the movie's size, else onto
  // the movie-sized copy and from there, scaled, onto the canvas.
  _draw([x, y, dw, dh]) {
    if (!this.scaled) {
      this.context2d.putImageData(this.imageData, 0, 0, x, y, dw, dh);
    } else if (dw > 0 && dh > 0) {
      this.frameCanvas.getContext('2d').putImageData(this.imageData, 0, 0, x, y, dw, dh);
      // Only the canvas pixels the change reaches (a pixel more each side), on whole pixels.
      const [w, h] = this.movieSize, sx = this.canvas.width / w, sy = this.canvas.height / h;
      const X0 = Math.max(0, Math.floor((x - 1) * sx)), X1 = Math.min(this.canvas.width, Math.ceil((x + dw + 1) * sx));
      const Y0 = Math.max(0, Math.floor((y - 1) * sy)), Y1 = Math.min(this.canvas.height, Math.ceil((y + dh + 1) * sy));
      this.context2d.drawImage(this.frameCanvas, X0 / sx, Y0 / sy, (X1 - X0) / sx, (Y1 - Y0) / sy, X0, Y0, X1 - X0, Y1 - Y0);
    }
    this.lastDirty = [x, y, dw, dh];
  }

  _takeSounds() {
    const text = this.core.UTF8ToString(this.core._vev_player_take_sounds(this.pid));
    if (text && this.sound) this.sound.calls(text);
  }

  // The movie's screen as RGBA at its own size, read back from the canvas that holds it.
  pixels() {
    if (!this.scaled) return this.canvasPixels();
    return this.frameCanvas.getContext('2d').getImageData(0, 0, this.frameCanvas.width, this.frameCanvas.height).data;
  }

  // The canvas as shown, at its backing size.
  canvasPixels() {
    return this.context2d.getImageData(0, 0, this.canvas.width, this.canvas.height).data;
  }
}

// Removes a file or a folder with all it holds from the module's file system, if it is there.
function removeTree(core, path) {
  if (!core.FS.analyzePath(path).exists) return;
  if (core.FS.isDir(core.FS.stat(path).mode)) {
    for (const n of core.FS.readdir(path)) if (n !== '.' && n !== '..') removeTree(core, `${path}/${n}`);
    core.FS.rmdir(path);
  } else {
    core.FS.unlink(path);
  }
}

function mkParents(core, path) {
  const dir = path.slice(0, path.lastIndexOf('/'));
  if (dir) core.FS.mkdirTree(dir);
}

// Calls fn with the strings copied into the module's memory, freed afterwards.
function withStrings(core, strings, fn) {
  const ptrs = strings.map((s) => {
    const n = core.lengthBytesUTF8(s) + 1;
    const p = core._malloc(n);
    core.stringToUTF8(s, p, n);
    return p;
  });
  try { return fn(...ptrs); } finally { ptrs.forEach((p) => core._free(p)); }
}

if (!customElements.get('vev-player')) customElements.define('vev-player', VevPlayerElement);
export { VevPlayerElement };
