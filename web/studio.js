// The studio: a folder of pictures and sounds made into a movie by the studio module (vev new and
// vev make, the same code as the command line), tuned setting by setting with a live preview,
// and downloaded as a movie or as its manifest with the parts. An existing movie is opened
// through vev unpack and rebuilt with vev make.
//
// The module's files, one folder a session (/s/N):
//   src/     the manifest (movie.json) and what it names: the picked folder (src/NAME/...) or
//            the parts of an opened movie; the manifest ZIP holds this folder
//   out/     movie.vev and packed.vev, as built
//   thumbs/  each frame of the cast as raw RGBA, written by the module from the built movie
import './vev-player.js';

const $ = (id) => document.getElementById(id);
const preview = $('preview');
const statusLine = $('status');
const problem = $('problem');
const messagesBox = $('messages');

let mod = null;         // the studio module
let lines = [];         // what the running command printed
let info = null;        // the settings table and the style names, from the module
let session = null;     // {root, manifestPath, moviePath, manifest, name, fromMovie}
let sessions = 0;
let lastGood = null;    // the bytes of the movie the preview plays
let building = null;    // the rebuild running, and whether another was asked for meanwhile
let pending = false;
let lastTask = Promise.resolve();  // the pick or drop taken last, for the tests
const controls = {};    // setting name -> its input

const BACKGROUND_MODES = ['starfield', 'desktop', 'colour', 'backdrop picture'];

// What the studio reads of the files given to it: the module keeps them in memory, which the
// browser bounds far below what a native process may have.
const FILE_MAX_BYTES = 256 << 20;
const FILES_MAX_BYTES = 512 << 20;

const startModule = () => createVevStudio({
  print: (l) => lines.push(l),
  printErr: (l) => lines.push(l),
}).then((m) => {
  mod = m;
  return m;
});
let ready = startModule().then((m) => {
  info = JSON.parse(call('vev_studio_settings'));
  buildControls();
  return m;
});

// A C function of the module with string arguments; a string answer is copied out. A module
// that runs out of memory aborts: it is let go and a new one started (the preview plays on with
// the last movie's bytes, which the page holds), and the answer is null.
function call(name, ...args) {
  if (!mod) return null;
  const m = mod;
  let ptrs = [];
  try {
    ptrs = args.map((a) => {
      if (typeof a !== 'string') return a;
      const n = m.lengthBytesUTF8(a) + 1, p = m._malloc(n);
      m.stringToUTF8(a, p, n);
      return p;
    });
    const r = m['_' + name](...ptrs);
    return name === 'vev_studio_describe' || name === 'vev_studio_settings' ? m.UTF8ToString(r) : r;
  } catch (e) {
    moduleLost(e);
    return null;
  } finally {
    if (mod === m) ptrs.forEach((p, i) => { if (typeof args[i] === 'string') m._free(p); });
  }
}

let lost = '';
function moduleLost(e) {
  lost = `the studio ran out of memory (${(e && e.message) || e}); give it smaller pictures`;
  session = null;
  mod = null;
  ready = startModule();
  for (const id of ['download-movie', 'download-packed', 'download-zip']) $(id).disabled = true;
  setProblem(`vev: ${lost}. Drop the folder again to go on.`);
}

// Runs a vev command in the module: {status, lines}; aborted when the module ran out of memory.
function run(...args) {
  lines = [];
  const status = call('vev_studio_run', args.join('\n'));
  if (status !== null) return { status, lines: lines.slice() };
  return { status: 1, lines: [...lines, `vev: ${lost}`], aborted: true };
}

function mkdirs(path) {
  let at = '';
  for (const part of path.split('/').filter(Boolean)) {
    at += '/' + part;
    if (!mod.FS.analyzePath(at).exists) mod.FS.mkdir(at);
  }
}

function removeTree(path) {
  if (!mod.FS.analyzePath(path).exists) return;
  const stat = mod.FS.stat(path);
  if (mod.FS.isDir(stat.mode)) {
    for (const n of mod.FS.readdir(path)) if (n !== '.' && n !== '..') removeTree(`${path}/${n}`);
    mod.FS.rmdir(path);
  } else {
    mod.FS.unlink(path);
  }
}

const safeName = (n) => n.replace(/[\\/]/g, '_').replace(/^\.+/, '_').slice(0, 200) || '_';
const readText = (p) => mod.FS.readFile(p, { encoding: 'utf8' });
const showMessages = (l) => { messagesBox.textContent = l.join('\n'); };

function setStatus(text) { statusLine.textContent = text; }
function setProblem(text) {
  problem.textContent = text || '';
  problem.hidden = !text;
}

// A new session folder. The one before stays until the new one has built (the preview keeps
// playing it otherwise), then goes, so the module's files stay bounded.
function newSession() {
  const root = `/s/${++sessions}`;
  mkdirs(`${root}/src`);
  mkdirs(`${root}/out`);
  mkdirs(`${root}/thumbs`);
  return { root, manifestPath: `${root}/src/movie.json`, moviePath: `${root}/out/movie.vev` };
}

// The options the picture controls give vev new and vev make.
function pictureOptions() {
  const alpha = Math.max(0, Math.min(100, parseInt($('opt-alpha').value, 10) || 0));
  return ['--alpha-threshold', String(alpha)];
}

// Files picked or dropped: {name, file} with the name as the folder spells it. A single .vev
// is opened for editing; anything else is the folder of a new movie.
async function takeFiles(files, folderName) {
  await ready;
  if (!files.length) return false;
  if (files.length === 1 && /\.vev$/i.test(files[0].name)) return openMovie(files[0].file, files[0].name);
  const big = files.find((f) => f.file.size > FILE_MAX_BYTES);
  const total = files.reduce((n, f) => n + f.file.size, 0);
  if (big || total > FILES_MAX_BYTES) {
    failed([big ? `vev: ${big.name}: too large for the studio (${Math.round(big.file.size / 1048576)} MB; at most ${FILE_MAX_BYTES >> 20} MB a file)`
      : `vev: the files come to ${Math.round(total / 1048576)} MB; the studio takes at most ${FILES_MAX_BYTES >> 20} MB`]);
    return false;
  }
  const s = newSession();
  const name = safeName(folderName || 'cast');
  mkdirs(`${s.root}/src/${name}`);
  for (const f of files) {
    const bytes = new Uint8Array(await f.file.arrayBuffer());
    mod.FS.writeFile(`${s.root}/src/${name}/${safeName(f.name)}`, bytes);
  }
  // vev new writes the manifest beside the movie; the movie itself is moved out of the parts.
  const r = run('new', `${s.root}/src/${name}`, '-o', `${s.root}/src/movie.vev`, '--force', ...pictureOptions());
  showMessages(r.lines);
  if (r.status !== 0) {
    if (!r.aborted) removeTree(s.root);
    failed(r.lines);
    return false;
  }
  mod.FS.rename(`${s.root}/src/movie.vev`, s.moviePath);
  s.manifest = JSON.parse(readText(s.manifestPath));
  s.name = name;
  s.notes = r.lines;
  adopt(s);
  if (!await showMovie(`${name}.vev`)) return false;
  setStatus(`Made a movie of ${files.length} file${files.length === 1 ? '' : 's'} from ${name}.`);
  return true;
}

// An existing movie: its parts and manifest by vev unpack, then built again by vev make.
async function openMovie(file, name) {
  await ready;
  if (file.size > FILE_MAX_BYTES) {
    failed([`vev: ${name}: too large for the studio (${Math.round(file.size / 1048576)} MB; at most ${FILE_MAX_BYTES >> 20} MB)`]);
    return false;
  }
  const s = newSession();
  const input = `${s.root}/in.vev`;
  mod.FS.writeFile(input, new Uint8Array(await file.arrayBuffer()));
  let r = run('unpack', input, `${s.root}/src`);
  if (r.status === 0) {
    s.manifest = JSON.parse(readText(s.manifestPath));
    if (s.manifest.format !== 'project') r = { status: 1, lines: [`${name}: an actor file, not a movie`] };
  }
  if (!r.aborted) mod.FS.unlink(input);
  if (r.status === 0) r = run('make', s.manifestPath, '-o', s.moviePath, ...pictureOptions());
  showMessages(r.lines);
  if (r.status !== 0) {
    if (!r.aborted) removeTree(s.root);
    failed(r.lines.map((l) => l.split(`${s.root}/`).join('')));
    return false;
  }
  s.name = safeName(name.replace(/\.vev$/i, ''));
  s.notes = [];
  s.fromMovie = true;
  adopt(s);
  if (!await showMovie(name)) return false;
  setStatus(`Opened ${name}.`);
  return true;
}

function adopt(s) {
  if (session) removeTree(session.root);
  session = s;
  showSettings();
}

// A build that did not work: the reason, with the module's folders left out of it.
function failed(output) {
  const root = /\/s\/\d+\/(src\/)?/g;
  const text = output.map((l) => l.replace(root, '')).filter((l) => l.startsWith('vev')).join('\n') ||
    output.join('\n') || 'The movie could not be built.';
  setProblem(lastGood ? `${text}\n(The preview keeps the last movie that built.)` : text);
}

// The built movie into the preview (from its first frame) and the cast list.
async function showMovie(name) {
  const bytes = mod.FS.readFile(session.moviePath);
  lastGood = bytes.slice();
  setProblem('');
  const [w, h] = $('opt-mode').value.split('x');
  preview.setAttribute('width', w);
  preview.setAttribute('height', h);
  const ok = await loadPreview(lastGood);
  if (!ok) setProblem(`The preview cannot play the movie: ${preview.messages.join(' ') || 'no reason given'}`);
  for (const id of ['restart', 'download-movie', 'download-packed', 'download-zip']) $(id).disabled = false;
  showCast(name);
  return ok && session !== null;
}

// The preview from its first frame (the element drops the files of the load before).
async function loadPreview(bytes) {
  const ok = await preview.load(bytes, { name: 'movie.vev' });
  if (ok) preview.play();
  return ok;
}

// Rebuilds the movie from the manifest as it stands; a change during a build gives one more.
async function rebuild() {
  if (!session) return;
  if (building) {
    pending = true;
    return building;
  }
  building = (async () => {
    do {
      pending = false;
      if (!session) break;
      mod.FS.writeFile(session.manifestPath, JSON.stringify(session.manifest, null, 2) + '\n');
      const r = run('make', session.manifestPath, '-o', `${session.root}/out/next.vev`, ...pictureOptions());
      showMessages(r.lines);
      if (r.status !== 0) {
        failed(r.lines);
        if (r.aborted) break;
        continue;
      }
      mod.FS.rename(`${session.root}/out/next.vev`, session.moviePath);
      session.notes = r.lines;
      await showMovie(session.name);
      setStatus('Rebuilt; the preview starts again.');
    } while (pending);
  })();
  try { await building; } finally { building = null; }
}

// ---------------------------------------------------------------- the settings
function colourText(v) {
  if (typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v)) return v.toLowerCase();
  const n = Number(v) >>> 0;
  const hex = (x) => (x & 255).toString(16).padStart(2, '0');
  return `#${hex(n)}${hex(n >> 8)}${hex(n >> 16)}`;  // red in the lowest byte
}

function buildControls() {
  const box = $('play-settings');
  for (const s of info.settings) {
    const div = document.createElement('div');
    div.className = 'setting';
    const id = `set-${s.name}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = s.name.replace(/([a-z])([A-Z])/g, '$1 $2');
    let input;
    if (s.name === 'MotionStyle' || s.name === 'BackgroundMode') {
      input = document.createElement('select');
      const names = s.name === 'MotionStyle' ? info.styles : BACKGROUND_MODES;
      names.forEach((n, i) => input.add(new Option(`${n} (${i})`, String(i))));
    } else if (s.name === 'BackgroundColour') {
      input = document.createElement('input');
      input.type = 'color';
    } else if (s.min === 0 && s.max === 1) {
      input = document.createElement('input');
      input.type = 'checkbox';
    } else {
      input = document.createElement('input');
      input.type = 'number';
      input.min = s.min;
      input.max = s.max;
      input.step = 1;
    }
    input.id = id;
    input.name = s.name;
    const help = document.createElement('small');
    help.id = `${id}-help`;
    help.textContent = input.type === 'number' ? `${s.help} (${s.min} to ${s.max})` : s.help;
    input.setAttribute('aria-describedby', help.id);
    input.disabled = true;
    input.addEventListener('change', () => settingChanged(s.name, input));
    div.append(label, input, help);
    box.append(div);
    controls[s.name] = input;
  }
  for (const id of ['opt-fit', 'opt-mode', 'opt-alpha', 'opt-loop']) $(id).addEventListener('change', pictureChanged);
}

function showSettings() {
  const settings = session.manifest.settings || {};
  for (const s of info.settings) {
    const input = controls[s.name], v = settings[s.name];
    input.disabled = false;
    if (input.type === 'checkbox') input.checked = !!v;
    else if (input.type === 'color') input.value = colourText(v ?? 0);
    else input.value = String(typeof v === 'boolean' ? Number(v) : (v ?? 0));
  }
  $('opt-loop').checked = !!session.manifest.loop_background;
  // A new movie shows its own fit: what the manifest says, else what vev make takes without it.
  const b = session.manifest.backdrop;
  $('opt-fit').value = (b && b.fit) || 'keep';
  $('opt-mode').value = (b && b.size) || '1024x768';
}

function settingChanged(name, input) {
  if (!session) return;
  let v;
  if (input.type === 'checkbox') v = input.checked ? 1 : 0;
  else if (input.type === 'color') v = input.value;
  else {
    v = parseInt(input.value, 10);
    if (!Number.isFinite(v)) {
      setProblem(`${name}: a whole number, ${input.min ?? ''} to ${input.max ?? ''}`);
      return;
    }
  }
  session.manifest.settings = session.manifest.settings || {};
  session.manifest.settings[name] = v;
  return rebuild();
}

function pictureChanged() {
  if (!session) return;
  session.manifest.loop_background = $('opt-loop').checked;
  const b = session.manifest.backdrop;
  // The fit applies to a backdrop picture made from a file; an unpacked one is a BMP as well.
  if (b && b.file) {
    b.fit = $('opt-fit').value;
    b.size = $('opt-mode').value;
  }
  return rebuild();
}

// ---------------------------------------------------------------- the cast
function thumbnail(frame, label) {
  const canvas = document.createElement('canvas');
  canvas.width = frame.thumb_width || 1;
  canvas.height = frame.thumb_height || 1;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', label);
  if (frame.rgba) {
    const rgba = mod.FS.readFile(frame.rgba);
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
      frame.thumb_width, frame.thumb_height), 0, 0);
  }
  return canvas;
}

function showCast() {
  const thumbs = `${session.root}/thumbs`;
  removeTree(thumbs);
  mkdirs(thumbs);
  const answer = call('vev_studio_describe', session.moviePath, thumbs);
  if (answer === null) return;
  const d = JSON.parse(answer);
  session.description = d;
  const list = $('cast'), back = $('backdrop');
  list.replaceChildren();
  back.replaceChildren();
  if (d.error) {
    list.textContent = d.error;
    return;
  }
  if (d.backdrop && d.backdrop.rgba) {
    const t = thumbnail(d.backdrop, `backdrop ${d.backdrop.name}, ${d.backdrop.width} by ${d.backdrop.height}`);
    t.className = 'backdrop';
    back.append('Backdrop: ', t, ` ${d.backdrop.name} (${d.backdrop.width}×${d.backdrop.height})`);
  }
  const manifestActors = session.manifest.actors || [];
  d.actors.forEach((a, i) => {
    const li = document.createElement('li');
    const head = document.createElement('div');
    const files = ((manifestActors[i] || {}).frames || []).map((f) => (typeof f === 'string' ? f : f && f.file)).filter(Boolean);
    const nudged = (session.notes || []).map((l) => /^(.*): (\d+) opaque pixel\(s\) in the key colour nudged/.exec(l))
      .filter((m) => m && files.some((f) => m[1].endsWith(f))).reduce((n, m) => n + Number(m[2]), 0);
    head.className = 'actor-head';
    head.innerHTML = '';
    const title = document.createElement('strong');
    title.textContent = a.name;
    head.append(title, ` ${a.frames.length} frame${a.frames.length === 1 ? '' : 's'}, `);
    // The key colour and tolerance are the actor's own: editable, rebuilt as any setting.
    const keyLabel = document.createElement('label');
    keyLabel.textContent = 'key ';
    const key = document.createElement('input');
    key.type = 'color';
    key.value = a.key;
    key.setAttribute('aria-label', `Key colour of ${a.name}`);
    keyLabel.append(key);
    const tolLabel = document.createElement('label');
    tolLabel.textContent = ' tolerance ';
    const tol = document.createElement('input');
    tol.type = 'number';
    tol.min = 0;
    tol.max = 255;
    tol.value = a.tolerance;
    tol.setAttribute('aria-label', `Key tolerance of ${a.name} (0 to 255)`);
    tolLabel.append(tol);
    const nudge = document.createElement('span');
    nudge.className = 'nudged';
    nudge.textContent = `, ${nudged} nudged pixel${nudged === 1 ? '' : 's'}`;
    head.append(keyLabel, tolLabel, nudge);
    const changeKey = () => {
      const m = session.manifest.actors && session.manifest.actors[i];
      if (!m) return;
      const hex = key.value;
      m.key_bgr = [parseInt(hex.slice(5, 7), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(1, 3), 16)];
      m.tolerance = Math.max(0, Math.min(255, parseInt(tol.value, 10) || 0));
      rebuild();
    };
    key.addEventListener('change', changeKey);
    tol.addEventListener('change', changeKey);
    const strip = document.createElement('div');
    strip.className = 'frames';
    a.frames.forEach((f, n) => strip.append(thumbnail(f, `${a.name} frame ${n + 1}: ${f.name}`)));
    li.append(head, strip);
    list.append(li);
  });
  const names = ['background', 'bounce', 'appear', 'restart'];
  $('tracks').textContent = d.tracks.some(Boolean)
    ? 'Sounds: ' + d.tracks.map((t, i) => (t ? `${names[i]} ${t}` : '')).filter(Boolean).join(', ')
    : 'No sounds.';
}

// ---------------------------------------------------------------- downloads
function save(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function movieBytes(kind) {
  if (!session) return null;
  if (kind === 'movie') return mod.FS.readFile(session.moviePath);
  if (kind === 'packed') {
    const out = `${session.root}/out/packed.vev`;
    const r = run('make', session.manifestPath, '-o', out, '--packed', ...pictureOptions());
    if (r.status !== 0) {
      failed(r.lines);
      return null;
    }
    const b = mod.FS.readFile(out);
    mod.FS.unlink(out);
    return b;
  }
  const out = `${session.root}/out/parts.zip`;
  if (!call('vev_studio_zip', `${session.root}/src`, out)) return null;
  const b = mod.FS.readFile(out);
  mod.FS.unlink(out);
  return b;
}

// Each download is named after the folder or movie it came from.
for (const [id, kind, suffix, type] of [['download-movie', 'movie', '.vev'], ['download-packed', 'packed', '-packed.vev'],
  ['download-zip', 'zip', '.zip', 'application/zip']]) {
  $(id).addEventListener('click', () => {
    const name = session && session.name;
    const b = movieBytes(kind);
    if (b) save(b, `${name}${suffix}`, type);
  });
}
$('restart').addEventListener('click', () => lastGood && loadPreview(lastGood));

// ---------------------------------------------------------------- picking and dropping
const listOf = (fileList) => [...fileList].map((f) => ({ name: f.name, file: f, path: f.webkitRelativePath || f.name }));

$('pick-folder').addEventListener('click', () => $('folder-input').click());
$('pick-files').addEventListener('click', () => $('files-input').click());
$('pick-movie').addEventListener('click', () => $('movie-input').click());
$('folder-input').addEventListener('change', (e) => {
  const all = listOf(e.target.files);
  // The folder's own files: vev new leaves sub-folders out.
  const top = all.filter((f) => f.path.split('/').length <= 2);
  lastTask = takeFiles(top, all.length ? all[0].path.split('/')[0] : 'cast');
  e.target.value = '';
});
$('files-input').addEventListener('change', (e) => {
  lastTask = takeFiles(listOf(e.target.files), 'cast');
  e.target.value = '';
});
$('movie-input').addEventListener('change', (e) => {
  const f = e.target.files[0];
  if (f) lastTask = openMovie(f, f.name);
  e.target.value = '';
});

$('help-button').addEventListener('click', () => {
  const help = $('help');
  help.hidden = !help.hidden;
  $('help-button').setAttribute('aria-expanded', String(!help.hidden));
});

// A dropped folder's own files (not its sub-folders), or the files dropped.
async function droppedFiles(dt) {
  const entries = [...(dt.items || [])].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  const folder = entries.length === 1 && entries[0].isDirectory ? entries[0] : null;
  if (!folder) return { files: listOf(dt.files), name: 'cast' };
  const reader = folder.createReader();
  const all = [];
  for (;;) {
    const batch = await new Promise((res, rej) => reader.readEntries(res, rej));
    if (!batch.length) break;
    all.push(...batch);
  }
  const files = [];
  for (const e of all.filter((x) => x.isFile)) files.push({ name: e.name, file: await new Promise((res, rej) => e.file(res, rej)) });
  return { files, name: folder.name };
}

const dropHint = $('drop');
window.addEventListener('dragover', (e) => { e.preventDefault(); dropHint.hidden = false; });
window.addEventListener('dragleave', (e) => { if (!e.relatedTarget) dropHint.hidden = true; });
window.addEventListener('drop', async (e) => {
  e.preventDefault();
  dropHint.hidden = true;
  lastTask = droppedFiles(e.dataTransfer).then(({ files, name }) => takeFiles(files, name));
});

// For the page's tests: the module's memory, the current manifest and bytes, the last build.
window.studio = {
  get ready() { return ready; },
  takeFiles,
  openMovie,
  rebuild,
  movieBytes,
  heapBytes: () => call('vev_studio_heap_bytes'),
  get session() { return session; },
  get building() { return building; },
  get last() { return lastTask; },
  get problem() { return problem.hidden ? '' : problem.textContent; },
};

// Offline as the player page is: the same worker keeps every file of the site, this page's too.
if ('serviceWorker' in navigator && new URLSearchParams(location.search).get('offline') !== 'off')
  navigator.serviceWorker.register('sw.js').catch(() => {});
