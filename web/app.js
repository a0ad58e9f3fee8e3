// The page: a movie from the address (?movie=URL&mode=saver&idle=N), the file pickers, drag and
// drop (a movie, or the folder of a movie kept in separate files), the samples, the two modes,
// the idle start and the settings.
import { settings } from './vev-player.js';

const player = document.getElementById('player');
const status = document.getElementById('status');
const modeSelect = document.getElementById('mode');
const stopButton = document.getElementById('stop');
const idleInput = document.getElementById('idle');
const params = new URLSearchParams(location.search);

let current = null;  // what was opened last: {source, options}, for the idle start

function setStatus(text) { status.textContent = text; }

async function open(source, options = {}) {
  current = { source, options };
  player.setAttribute('mode', modeSelect.value);
  setStatus('');
  const ok = await player.load(source, options);
  if (!ok) return false;
  player.play();
  stopButton.disabled = false;
  return true;
}

player.addEventListener('error', (e) => {
  stopButton.disabled = true;
  // A movie whose actors are kept beside it needs its folder.
  if (/actor file/i.test(e.detail.message) && !Object.keys((current && current.options.files) || {}).length)
    setStatus('This movie keeps its actors in separate files: open or drop the folder that holds it.');
});
player.addEventListener('ended', (e) => {
  stopButton.disabled = true;
  setStatus(e.detail.reason === 'input' ? 'The saver ended.' : 'Stopped.');
});
stopButton.addEventListener('click', () => player.stop('stopped'));
// Escape stops the viewer; the saver ends on any input by itself.
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && player.mode === 'viewer' && player.running) player.stop('stopped');
});

// Files from a picker or a drop: the movie is the first .vev (or .zip) among them, and every
// other file keeps its path relative to the movie's folder.
function fromFiles(list) {
  const files = [...list].map((f) => ({ file: f, path: f.relativePath || f.webkitRelativePath || f.name }));
  const movie = files.find((f) => /\.vev$/i.test(f.path)) || files.find((f) => /\.zip$/i.test(f.path)) || files[0];
  if (!movie) return null;
  const base = movie.path.includes('/') ? movie.path.slice(0, movie.path.lastIndexOf('/') + 1) : '';
  const extra = {};
  for (const f of files) {
    if (f === movie || !f.path.startsWith(base)) continue;
    extra[f.path.slice(base.length)] = f.file;
  }
  return { source: movie.file, options: { name: movie.path.slice(base.length), files: extra } };
}

document.getElementById('file').addEventListener('change', (e) => {
  const m = fromFiles(e.target.files);
  if (m) open(m.source, m.options);
  e.target.value = '';
});
document.getElementById('folder').addEventListener('change', (e) => {
  const m = fromFiles(e.target.files);
  if (m) open(m.source, m.options);
  else setStatus('That folder holds no movie.');
  e.target.value = '';
});

// Drag and drop: files, and folders read through their entries.
const dropHint = document.getElementById('drop');
let dragDepth = 0;
window.addEventListener('dragenter', (e) => { e.preventDefault(); ++dragDepth; dropHint.hidden = false; });
window.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; dropHint.hidden = true; } });
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', async (e) => {
  e.preventDefault();
  dragDepth = 0;
  dropHint.hidden = true;
  const items = [...(e.dataTransfer.items || [])];
  const entries = items.map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  const files = entries.length ? (await Promise.all(entries.map((en) => readEntry(en, '')))).flat()
    : [...e.dataTransfer.files];
  const m = fromFiles(files);
  if (m) open(m.source, m.options);
});

// Reads a dropped entry: a file, or a folder with everything under it (bounded: a folder of a
// movie is small, a drop of a whole disc is not played).
const DropLimit = 2000;
async function readEntry(entry, prefix, count = { n: 0 }) {
  if (++count.n > DropLimit) return [];
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    file.relativePath = prefix + entry.name;
    return [file];
  }
  const reader = entry.createReader();
  const out = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (!batch.length) break;
    for (const child of batch) out.push(...await readEntry(child, `${prefix}${entry.name}/`, count));
  }
  return out;
}

// The samples, as the build listed them.
fetch('samples/index.json').then((r) => r.json()).then((list) => {
  const gallery = document.getElementById('gallery');
  for (const s of list) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.textContent = s.title;
    b.dataset.movie = s.file;
    b.addEventListener('click', () => {
      player.startAudio();  // a click may start sound
      open(`samples/${s.file}`);
    });
    li.appendChild(b);
    gallery.appendChild(li);
  }
}).catch(() => {});

// The settings dialog: the one "Sound Effects" box, kept in this browser.
const dialog = document.getElementById('settings-dialog');
const soundsOn = document.getElementById('sounds-on');
document.getElementById('settings').addEventListener('click', () => {
  soundsOn.checked = settings.soundsOn;
  dialog.showModal();
});
dialog.addEventListener('close', () => {
  if (dialog.returnValue === 'ok') settings.soundsOn = soundsOn.checked;
});

// Idle start: after N minutes with no input on the page, the last movie (else the first sample)
// starts as a saver.
let idleTimer = 0;
function armIdle() {
  clearTimeout(idleTimer);
  const minutes = parseFloat(idleInput.value);
  if (!(minutes > 0) || (player.running && player.mode === 'saver')) return;
  idleTimer = setTimeout(() => {
    modeSelect.value = 'saver';
    const first = document.querySelector('#gallery button');
    if (current) open(current.source, current.options);
    else if (first) open(`samples/${first.dataset.movie}`);
  }, minutes * 60000);
}
for (const type of ['keydown', 'mousemove', 'mousedown', 'touchstart', 'wheel'])
  window.addEventListener(type, armIdle, { passive: true });
idleInput.addEventListener('change', armIdle);

modeSelect.value = params.get('mode') === 'saver' ? 'saver' : 'viewer';
if (params.get('idle')) idleInput.value = params.get('idle');
armIdle();
if (params.get('movie')) open(params.get('movie'));

if ('serviceWorker' in navigator && params.get('offline') !== 'off')
  navigator.serviceWorker.register('sw.js').catch(() => {});
