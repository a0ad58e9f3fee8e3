// The sound of one <vev-player>: the core's wave and MIDI calls, played through Web Audio.
//
// The core asks for sounds as it does on every system (a wave file to start, looping or once,
// cut off by the next; a MIDI file to play from .. to); the player's module hands the calls over
// after each frame as lines ("<frame> wave <name> <flags>", "<frame> midi play <id> <from> <to>").
// Waves are decoded with decodeAudioData. MIDI goes through a General MIDI soundfont synthesiser
// (FluidSynth compiled to wasm, from the npm registry, with the TimGM6mb soundfont that Debian
// packages), fetched as soon as a movie opens a MIDI track.
const here = new URL('.', import.meta.url);
const LOOP = 0x0008;

let synthPromise = null;
let soundfontPromise = null;

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = resolve;
    s.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.appendChild(s);
  });
}

// The synthesiser's scripts, once for the page.
export function loadSynth() {
  if (!synthPromise) {
    synthPromise = loadScript(new URL('synth/libfluidsynth.js', here).href)
      .then(() => loadScript(new URL('synth/js-synthesizer.min.js', here).href))
      .then(() => window.JSSynth.waitForReady())
      .then(() => window.JSSynth);
  }
  return synthPromise;
}

export function loadSoundfont() {
  if (!soundfontPromise) {
    soundfontPromise = fetch(new URL('synth/gm.sf2', here)).then((r) => {
      if (!r.ok) throw new Error('the soundfont could not be fetched');
      return r.arrayBuffer();
    });
  }
  return soundfontPromise;
}

// Starts fetching the synthesiser and the soundfont; a failure shows when a track plays.
export function preloadMidi() {
  loadSynth().catch(() => {});
  loadSoundfont().catch(() => {});
}

// Renders seconds of a MIDI file offline: its left and right channels.
export async function renderMidi(midiBytes, seconds, sampleRate = 44100) {
  const JSSynth = await loadSynth();
  const synth = new JSSynth.Synthesizer();
  synth.init(sampleRate);
  await synth.loadSFont(await loadSoundfont());
  await synth.addSMFDataToPlayer(midiBytes.slice().buffer);
  await synth.playPlayer();
  const frames = Math.round(seconds * sampleRate);
  const left = new Float32Array(frames), right = new Float32Array(frames);
  for (let at = 0; at < frames; at += 1024) {
    const n = Math.min(1024, frames - at);
    const l = new Float32Array(n), r = new Float32Array(n);
    synth.render([l, r]);
    left.set(l, at);
    right.set(r, at);
  }
  synth.close();
  return [left, right];
}

export class VevSound {
  constructor(element) {
    this.element = element;
    this.context = null;
    this.master = null;
    this.folder = '/';
    this.decoded = new Map();  // file bytes' key -> AudioBuffer promise
    this.wave = null;          // the source playing now
    this.waveSerial = 0;       // a newer start cuts off the decoding of an older one
    this.loopWave = null;      // the looping wave to start again on unmute
    this.midiFiles = [];       // opened and not yet played, in order
    this.midiById = new Map();
    this.midi = null;          // {synth, node, id}
    this.played = [];          // what started, for the page's tests: {kind, name}
  }

  reset(folder) {
    this.stopAll();
    this.folder = folder;
    this.decoded.clear();
    this.midiFiles = [];
    this.midiById.clear();
    this.played = [];
  }

  // The context is made with the first play; a browser that refuses sound without a gesture
  // leaves it suspended, and the element offers "Unmute".
  ensureContext(muted) {
    if (!this.context) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return null;
      this.context = new Ctx();
      this.master = this.context.createGain();
      this.master.connect(this.context.destination);
    }
    this.muted = !!muted;
    if (this.muted) this.context.suspend().catch(() => {});
    else if (this.context.state === 'suspended') this.context.resume().catch(() => {});
    const blocked = this.muted || this.context.state !== 'running';
    this.element._showUnmute(blocked);
    // resume() settles after the check above: look again once it has.
    if (!this.muted) setTimeout(() => this.element._showUnmute(this.context.state !== 'running'), 250);
    return this.context;
  }

  async start() {
    this.muted = false;
    if (!this.ensureContext(false)) return false;
    try { await this.context.resume(); } catch (e) { return false; }
    if (this.loopWave && !this.wave) this._startWave(this.loopWave.bytes, this.loopWave.name, true);
    if (this.midiPlaying != null && !this.midi && !this.midiToken) this._midiPlay(this.midiPlaying);
    return this.context.state === 'running';
  }

  suspend() {
    if (this.context && this.context.state === 'running') this.context.suspend().catch(() => {});
  }

  get running() { return !!this.context && this.context.state === 'running' && !this.muted; }

  stopAll() {
    this._cutWave();
    this.loopWave = null;
    this.midiPlaying = null;
    this._stopMidi();
  }

  // The lines of one frame's sound calls.
  calls(text) {
    for (const line of text.split('\n')) {
      const f = line.split(' ');
      if (f[1] === 'wave') this._wave(f[2], parseInt(f[3], 10) || 0);
      else if (f[1] === 'midi' && f[2] === 'open') this._midiOpen(f.slice(3).join(' '));
      else if (f[1] === 'midi' && f[2] === 'play') this._midiPlay(+f[3]);
      else if (f[1] === 'midi' && (f[2] === 'stop' || f[2] === 'close')) this._midiStop(+f[3]);
    }
  }

  // The core's file of that name: the movie's folder first, then the run's temporary folders.
  _read(name) {
    const FS = this.element.core.FS;
    const find = (dir, depth) => {
      let entries;
      try { entries = FS.readdir(dir); } catch (e) { return null; }
      for (const e of entries) {
        if (e === '.' || e === '..') continue;
        const p = `${dir}/${e}`.replace('//', '/');
        const st = FS.stat(p);
        if (FS.isDir(st.mode)) {
          if (depth < 4) { const hit = find(p, depth + 1); if (hit) return hit; }
        } else if (e === name) return p;
      }
      return null;
    };
    const path = find(this.folder, 0) || find('/tmp', 0);
    return path ? FS.readFile(path) : null;
  }

  _wave(name, flags) {
    if (name === '-' || !name) {
      this._cutWave();
      this.loopWave = null;
      return;
    }
    const bytes = this._read(name);
    if (!bytes) return;
    const loop = (flags & LOOP) !== 0;
    this.loopWave = loop ? { bytes, name } : null;
    this.played.push({ kind: 'wave', name, loop });
    this._startWave(bytes, name, loop);
  }

  _startWave(bytes, name, loop) {
    this._cutWave();
    if (!this.running) return;  // muted: a looping wave starts again on unmute
    const serial = ++this.waveSerial;
    const key = `${name}:${bytes.length}`;
    if (!this.decoded.has(key))
      this.decoded.set(key, this.context.decodeAudioData(bytes.slice().buffer).catch(() => null));
    this.decoded.get(key).then((buffer) => {
      if (!buffer || serial !== this.waveSerial || !this.running) return;
      const source = this.context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.connect(this.master);
      source.start();
      this.wave = source;
      this.lastDecoded = { name, duration: buffer.duration, channels: buffer.numberOfChannels };
      source.onended = () => { if (this.wave === source) this.wave = null; };
    });
  }

  _cutWave() {
    ++this.waveSerial;
    if (this.wave) {
      try { this.wave.stop(); } catch (e) { /* already ended */ }
      this.wave = null;
    }
  }

  // A movie with a MIDI track opens it when it loads, long before its first play: the
  // synthesiser and its 6 MB soundfont are fetched from here, so the first note is not late.
  // Waves never wait for them.
  _midiOpen(name) {
    const bytes = this._read(name);
    this.midiFiles.push(bytes);
    if (bytes) setTimeout(preloadMidi);  // after the first frame is shown
  }

  // The core plays its track whole (from 0 to the end) and plays it again on the notice.
  _midiPlay(id) {
    if (!this.midiById.has(id) && this.midiFiles.length) this.midiById.set(id, this.midiFiles.shift());
    const bytes = this.midiById.get(id);
    if (!bytes) return;
    this.played.push({ kind: 'midi', id });
    this.midiPlaying = id;  // until the core stops it or the music ends
    this._stopMidi();
    if (!this.running) return;  // muted: the track starts on unmute
    const token = {};
    this.midiToken = token;
    Promise.all([loadSynth(), loadSoundfont()]).then(async ([JSSynth, sf]) => {
      if (this.midiToken !== token || !this.running) return;
      const synth = new JSSynth.Synthesizer();
      synth.init(this.context.sampleRate);
      const node = synth.createAudioNode(this.context, 4096);
      node.connect(this.master);
      await synth.loadSFont(sf);
      await synth.addSMFDataToPlayer(bytes.slice().buffer);
      await synth.playPlayer();
      if (this.midiToken !== token) { node.disconnect(); synth.close(); return; }
      this.midi = { synth, node, id };
      // The end of the music is the play's completion notice to the core.
      await synth.waitForPlayerStopped();
      if (this.midiToken !== token) return;
      this._stopMidi();
      this.midiPlaying = null;
      const element = this.element;
      if (element.core && element.pid >= 0) element.core._vev_player_midi_ended(element.pid);
    }).catch(() => {});
  }

  _midiStop(id) {
    if (this.midiPlaying === id) this.midiPlaying = null;
    if (this.midi && this.midi.id !== id) return;
    this._stopMidi();
  }

  _stopMidi() {
    this.midiToken = null;
    if (!this.midi) return;
    try { this.midi.synth.stopPlayer(); } catch (e) { /* closed */ }
    this.midi.node.disconnect();
    this.midi.synth.close();
    this.midi = null;
  }
}
