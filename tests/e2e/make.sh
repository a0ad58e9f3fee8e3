#!/bin/bash
# End to end through `vev new` and `vev make` on a folder of pictures and sounds made here:
# every role is taken, the manifest written beside the movie rebuilds it, a round trip through
# `vev unpack` and `vev make` gives the same bytes, the movie plays headless with the sprite's
# surround transparent, and bad input is refused with the file named and nothing written.
#
# usage: tests/e2e/make.sh [BUILD_DIR]   (default: $VEV_BUILD_DIR, else build/default)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-${VEV_BUILD_DIR:-build/default}}
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
VEV=$BUILD/apps/vev/vev
E2E=$PWD/tests/e2e
[ -x "$VEV" ] || { echo "make.sh: no vev in $BUILD (build it first)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TMPDIR=$WORK/tmp
mkdir -p "$TMPDIR"
export XDG_CONFIG_HOME=$WORK/config
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

# fixtures DIR: backdrop.png (blue, 320 x 200), cat.png (a red disc on a transparent surround,
# one opaque white pixel), bird.gif (two frames), music.mid, bounce/appear/restart.wav, notes.txt.
fixtures() {
  python3 - "$1" <<'EOF'
import struct, sys, zlib, os
d = sys.argv[1]
os.makedirs(d, exist_ok=True)

def png(path, w, h, rgba):
    raw = b''.join(b'\0' + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def gif(path, w, h, frames):
    # Global table of four colours; LZW with 3-bit codes, a clear code every two pixels so the
    # code size never grows.
    out = b'GIF89a' + struct.pack('<HHBBB', w, h, 0xF1, 0, 0) + bytes([0, 0, 0, 255, 0, 0, 0, 200, 0, 255, 255, 255])
    for pixels, disposal in frames:
        out += bytes([0x21, 0xF9, 4, (disposal << 2) | 1, 10, 0, 0, 0])  # index 0 is transparent
        out += b',' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        codes = []
        for i, p in enumerate(pixels):
            if i % 2 == 0:
                codes.append(4)
            codes.append(p)
        codes.append(5)
        bits, nbits, data = 0, 0, bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 255); bits >>= 8; nbits -= 8
        if nbits:
            data.append(bits & 255)
        out += b'\x02'
        for i in range(0, len(data), 255):
            out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        out += b'\0'
    with open(path, 'wb') as f:
        f.write(out + b';')

def wav(path):
    samples = bytes([128]) * 800
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 1, 8000, 8000, 1, 8) + b'data' + struct.pack('<I', len(samples)) + samples)

W, H = 320, 200
png(os.path.join(d, 'backdrop.png'), W, H, [0, 0, 200, 255] * (W * H))
S = 40
cat = []
for y in range(S):
    for x in range(S):
        inside = (x - S / 2 + 0.5) ** 2 + (y - S / 2 + 0.5) ** 2 < (S / 2 - 2) ** 2
        cat += [220, 0, 0, 255] if inside else [255, 255, 255, 0]
cat[(20 * S + 20) * 4:(20 * S + 20) * 4 + 4] = [255, 255, 255, 255]
png(os.path.join(d, 'cat.png'), S, S, cat)
G = 16
gif(os.path.join(d, 'bird.gif'), G, G, [([2 if 4 <= x < 12 and 4 <= y < 12 else 0 for y in range(G) for x in range(G)], 2),
                                        ([1 if 2 <= x < 14 and 6 <= y < 10 else 0 for y in range(G) for x in range(G)], 2)])
with open(os.path.join(d, 'music.mid'), 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', 4) + b'\x00\xff\x2f\x00')
for name in ('bounce', 'appear', 'restart'):
    wav(os.path.join(d, name + '.wav'))
with open(os.path.join(d, 'notes.txt'), 'w') as f:
    f.write('not part of the movie\n')
EOF
}

IN=$WORK/cast
fixtures "$IN"

# ---------------------------------------------------------------- vev new takes every role
"$VEV" new "$IN" -o "$WORK/movie.vev" --loop --movers 12 >"$WORK/new.out" 2>"$WORK/new.err"
RC=$?
if [ $RC -ne 0 ]; then
  fail "vev new exited $RC: $(cat "$WORK/new.err")"
else
  OUT=$(cat "$WORK/new.out")
  ok=1
  for want in "backdrop:       backdrop.png" "bird.gif (2 frames)" "cat.png (1 frame)" "background:     music.mid (loops)" \
              "bounce:         bounce.wav" "appear:         appear.wav" "restart:        restart.wav" \
              "left out:       notes.txt" "cat.png: 1 opaque pixel(s)" "12 movers, bounce style"; do
    grep -qF -- "$want" <<<"$OUT" || { fail "vev new does not say '$want':"$'\n'"$OUT"; ok=0; }
  done
  [ -f "$WORK/movie.json" ] || { fail "vev new wrote no manifest beside the movie"; ok=0; }
  [ $ok = 1 ] && pass "vev new takes the backdrop, both actors, the four tracks and says so"
fi

# The manifest it wrote rebuilds the same movie.
"$VEV" make "$WORK/movie.json" -o "$WORK/again.vev" >/dev/null 2>"$WORK/make.err" \
  && cmp -s "$WORK/movie.vev" "$WORK/again.vev" && pass "vev make on the written manifest gives the same bytes" \
  || fail "the written manifest does not rebuild the movie: $(cat "$WORK/make.err")"

# vev new refuses to overwrite the manifest it wrote unless asked.
if "$VEV" new "$IN" -o "$WORK/movie.vev" >/dev/null 2>"$WORK/again.err"; then
  fail "vev new replaced an existing manifest without --force"
else
  "$VEV" new "$IN" -o "$WORK/movie.vev" --force --loop --movers 12 >/dev/null 2>&1 && pass "an existing manifest is kept unless --force" \
    || fail "vev new --force failed"
fi

# ---------------------------------------------------------------- round trip through unpack
"$VEV" unpack "$WORK/movie.vev" "$WORK/unpacked" >/dev/null 2>"$WORK/unpack.err" \
  && "$VEV" make "$WORK/unpacked/movie.json" -o "$WORK/round.vev" >/dev/null 2>>"$WORK/unpack.err" \
  && cmp -s "$WORK/movie.vev" "$WORK/round.vev" && pass "vev new, vev unpack, vev make: byte-identical" \
  || fail "round trip differs: $(cat "$WORK/unpack.err")"

# ---------------------------------------------------------------- it plays; the surround is transparent
if "$VEV" render "$WORK/movie.vev" --size 640x480 --frames 300 --every 50 --out "$WORK/frames" >/dev/null 2>"$WORK/render.err"; then
  python3 - "$E2E" "$WORK/frames" <<'EOF' >"$WORK/pixels.out" 2>&1
import glob, struct, sys, zlib
sys.path.insert(0, sys.argv[1])
from pixels import unfilter
red = white = blue = 0
for path in sorted(glob.glob(sys.argv[2] + '/*.png')):
    blob = open(path, 'rb').read()
    pos, idat, header = 8, b'', None
    while pos < len(blob):
        length, kind = struct.unpack('>I4s', blob[pos:pos + 8])
        body = blob[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
    w, h, bits, colour = header[:4]
    ch = {2: 3, 6: 4}[colour]
    rows = unfilter(zlib.decompress(idat), w, h, ch, w * ch)
    for i in range(0, len(rows), ch):
        r, g, b = rows[i], rows[i + 1], rows[i + 2]
        if r > 180 and g < 60 and b < 60:
            red += 1
        elif r == g == b == 255:
            white += 1
        elif r < 30 and g < 30 and b > 150:
            blue += 1
print(red, white, blue)
sys.exit(0 if red > 0 and blue > 0 and white == 0 else 1)
EOF
  if [ $? -eq 0 ]; then
    pass "the movie plays: the red sprite shows over the blue backdrop, no white surround ($(cat "$WORK/pixels.out"))"
  else
    fail "pixel check (red, white, blue pixels): $(cat "$WORK/pixels.out")"
  fi
else
  fail "vev render failed: $(cat "$WORK/render.err")"
fi

# ---------------------------------------------------------------- bad input
# expect_refusal NAME WANT_IN_MESSAGE COMMAND...: non-zero exit, the message, no movie written.
expect_refusal() {
  local name=$1 want=$2; shift 2
  rm -f "$WORK/bad.vev" "$WORK/bad.json" "$WORK/bad.vev.part"
  "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  local rc=$?
  if [ $rc -eq 0 ]; then
    fail "$name: exit 0"
  elif ! grep -qF -- "$want" "$WORK/$name.err"; then
    fail "$name: message does not name '$want': $(cat "$WORK/$name.err")"
  elif ls "$WORK"/bad.* >/dev/null 2>&1; then
    fail "$name: left $(ls "$WORK"/bad.*)"
  else
    pass "$name refused: $(head -c 160 "$WORK/$name.err")"
  fi
}

cp -r "$IN" "$WORK/damaged"
head -c 60 "$IN/cat.png" >"$WORK/damaged/cat.png"
expect_refusal "damaged PNG" "cat.png" "$VEV" new "$WORK/damaged" -o "$WORK/bad.vev"

cp -r "$IN" "$WORK/badgif"
head -c 40 "$IN/bird.gif" >"$WORK/badgif/bird.gif"
expect_refusal "damaged GIF" "bird.gif" "$VEV" new "$WORK/badgif" -o "$WORK/bad.vev"

cp -r "$IN" "$WORK/badjpeg"
printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00' >"$WORK/badjpeg/photo.jpg"
expect_refusal "damaged JPEG" "photo.jpg" "$VEV" new "$WORK/badjpeg" -o "$WORK/bad.vev"

mkdir -p "$WORK/noactor"
cp "$IN/backdrop.png" "$IN/music.mid" "$WORK/noactor/"
expect_refusal "a folder with no actor" "no actor" "$VEV" new "$WORK/noactor" -o "$WORK/bad.vev"

cp -r "$IN" "$WORK/ogg"
printf 'OggS\0\2' >"$WORK/ogg/music.ogg"
rm "$WORK/ogg/music.mid"
expect_refusal "an Ogg background" "WAV" "$VEV" new "$WORK/ogg" -o "$WORK/bad.vev"

# A picture over the readers' size limit: a PNG header claiming 40000 x 1.
cp -r "$IN" "$WORK/huge"
python3 - "$WORK/huge/cat.png" <<'EOF'
import struct, sys, zlib
body = struct.pack('>IIBBBBB', 40000, 1, 8, 6, 0, 0, 0)
chunk = lambda k, b: struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', body) + chunk(b'IDAT', zlib.compress(b'\0' * 10)) + chunk(b'IEND', b''))
EOF
expect_refusal "an oversized PNG" "too large" "$VEV" new "$WORK/huge" -o "$WORK/bad.vev"

# vev make with a damaged frame writes nothing either.
sed "s#\"cast/#\"damaged/#g" "$WORK/movie.json" >"$WORK/damaged.json"
expect_refusal "vev make with a damaged PNG" "cat.png" "$VEV" make "$WORK/damaged.json" -o "$WORK/bad.vev"

# The help lists the rules.
"$VEV" new --help | grep -q "bounce.wav" && "$VEV" make --help | grep -q -- "--alpha-threshold" \
  && pass "vev new --help and vev make --help list the rules" || fail "help texts"

# A wrong command line: one line saying what is wrong (and the synopsis), status 2, nothing written.
while IFS='|' read -r want words; do
  rm -f "$WORK/bad.vev"
  # shellcheck disable=SC2086
  "$VEV" $words >/dev/null 2>"$WORK/cli.err"
  rc=$?
  if [ $rc = 2 ] && [ "$(head -1 "$WORK/cli.err")" = "$want" ] && [ ! -e "$WORK/bad.vev" ]; then
    pass "command line refused: $words"
  else
    fail "command line '$words': exit $rc, $(head -1 "$WORK/cli.err")"
  fi
done <<EOF2
vev make: unknown option --bogus|make $WORK/movie.json -o $WORK/bad.vev --bogus
vev make: -o needs a value (FILE)|make $WORK/movie.json -o
vev make: --mode needs a value (WxH)|make $WORK/movie.json --mode
vev new: unknown option -x|new $IN -x -o $WORK/bad.vev
vev new: --movers needs a value (N)|new $IN -o $WORK/bad.vev --movers
vev new: --loop takes no value|new $IN -o $WORK/bad.vev --loop=yes
vev info: unknown option --jsonx|info $WORK/movie.vev --jsonx
vev unpack: unknown option --force|unpack $WORK/movie.vev $WORK/out --force
EOF2
"$VEV" new "$IN" --output="$WORK/joined.vev" --movers=3 --force >/dev/null 2>"$WORK/joined.err" \
  && grep -q '"MoverCount": 3' "$WORK/joined.json" && pass "values joined with = are read" \
  || fail "joined values: $(head -1 "$WORK/joined.err")"

[ $FAILS -eq 0 ] && echo "make.sh: all passed" || echo "make.sh: $FAILS failed" >&2
[ $FAILS -eq 0 ]
