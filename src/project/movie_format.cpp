/*
 * Turns project and actor files into plain structs and back, and builds ZIP archives for packed
 * projects. Parsing moves one bounds-checked cursor forward through the bytes; a failed step
 * returns 0 up the call chain and leaves its reason in the error string. Pictures carry no stored
 * length, so their end is worked out from their own headers. The writers emit fields in the order
 * the parsers take them, so a change to one side needs the same change on the other. Early fields,
 * above all the Embedded word, decide which later ones exist.
 */
#include "project/movie_format.h"

#include <zlib.h>

#include <cstring>

#include "imaging/image.h"
#include "project/actor.h"

namespace {

// At stays at or below Bytes.size() because the readers test Left() before moving it; past the
// end, Left() would wrap to a huge number. Bytes is a reference, so the vector must outlive the
// cursor.
struct Cursor {
  const std::vector<uint8_t>& Bytes;
  size_t At = 0;
  std::string* Error;

  size_t Left() const { return Bytes.size() - At; }
  // Keeps the first reason: an error string that already holds text is left alone. Returning 0
  // lets a caller report and fail in one statement.
  int Fail(const char* why) {
    if (Error && Error->empty()) *Error = std::string(why) + " at byte " + std::to_string(At);
    return 0;
  }
  int U16(uint16_t* v) {
    if (Left() < 2) return Fail("file ends early");
    *v = static_cast<uint16_t>(Bytes[At] | (Bytes[At + 1] << 8));
    At += 2;
    return 1;
  }
  int U32(uint32_t* v) {
    if (Left() < 4) return Fail("file ends early");
    *v = uint32_t(Bytes[At]) | (uint32_t(Bytes[At + 1]) << 8) | (uint32_t(Bytes[At + 2]) << 16) |
         (uint32_t(Bytes[At + 3]) << 24);
    At += 4;
    return 1;
  }
  int Take(size_t n, std::vector<uint8_t>* out) {
    if (Left() < n) return Fail("file ends early");
    out->assign(Bytes.begin() + static_cast<long>(At), Bytes.begin() + static_cast<long>(At + n));
    At += n;
    return 1;
  }
  int Name(std::string* out, uint32_t limit) {
    uint32_t n = 0;
    if (!U32(&n)) return 0;
    if (n > limit) return Fail("name longer than allowed");
    if (Left() < n) return Fail("file ends early");
    out->assign(reinterpret_cast<const char*>(Bytes.data() + At), n);
    At += n;
    return 1;
  }
};

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Follows the BMP reader's steps to find where a stored BMP ends.
int TakeBmp(Cursor* c, StoredBmp* bmp) {
  size_t start = c->At;
  if (c->Left() < 54) return c->Fail("picture headers cut short");
  const uint8_t* p = c->Bytes.data() + start;
  if (p[0] != 'B' || p[1] != 'M') return c->Fail("picture without its BM signature");
  uint32_t offBits = Get32(p + 10);
  std::vector<uint8_t> head(p, p + 54);
  // DescribeBmp needs just the 54 header bytes, so this probe gives the dimensions, bit count and
  // colour count before the picture's length is known.
  StoredBmp probe;
  probe.Bytes = head;
  std::string why;
  if (!DescribeBmp(&probe, &why)) return c->Fail(why.c_str());
  // Four bytes a colour, in 64 bits because a 24-bit picture's colour count is not capped. An
  // 8-bit picture with 256 colours has a 1024-byte table, so its pixel offset must be at least 54
  // + 1024 = 1078.
  uint64_t table = 4ull * probe.ColourCount;
  if (offBits < 54 + table) return c->Fail("picture data overlaps its headers");
  int64_t stride = StrideFor(probe.BitCount, probe.Width);
  uint64_t pixels = uint64_t(stride) * uint64_t(probe.Height);
  uint64_t end = uint64_t(start) + offBits + pixels;
  // Headers and colour table must be there in full, while missing pixel rows are tolerated and
  // noted in Truncated.
  if (uint64_t(start) + 54 + table > c->Bytes.size()) return c->Fail("colour table cut short");
  size_t stop = end > c->Bytes.size() ? c->Bytes.size() : static_cast<size_t>(end);
  if (stop < start + 54 + table) stop = static_cast<size_t>(start + 54 + table);
  bmp->Bytes.assign(c->Bytes.begin() + static_cast<long>(start), c->Bytes.begin() + static_cast<long>(stop));
  if (!DescribeBmp(bmp, &why)) return c->Fail(why.c_str());
  // A cut-short picture takes everything up to the end of the file, so the parse can still succeed
  // only if no field follows it, as with an actor's last frame.
  bmp->Truncated = end > c->Bytes.size() ? 1 : 0;
  c->At = stop;
  return 1;
}

int TakeActor(Cursor* c, StoredActor* a) {
  uint16_t magic = 0, version = 0, type = 0;
  if (!c->U16(&magic)) return 0;
  if (magic != MovieMagic) return c->Fail("not an actor (magic)");
  if (!c->U16(&version)) return 0;
  // Read as signed: a stored 0xFFFF becomes -1, passes the next test and is written back as
  // 0xFFFF.
  a->Version = static_cast<int16_t>(version);
  if (a->Version > 1) return c->Fail("actor of a later version");
  if (!c->U16(&type)) return 0;
  if (type != ActorFileType) return c->Fail("not an actor (file type)");
  uint32_t frames = 0;
  if (!c->U32(&frames) || !c->U32(&a->KeepWidth) || !c->U32(&a->Reserved) || !c->U32(&a->Key[0]) ||
      !c->U32(&a->Key[1]) || !c->U32(&a->Key[2]) || !c->U32(&a->Tolerance))
    return 0;
  if (!c->Name(&a->Name, MaxStoredNameLength)) return 0;
  // Checked before the resize, which would otherwise allocate for whatever count the file claims.
  if (uint64_t(frames) > c->Left() / MinFrameRecordBytes) return c->Fail("more frames declared than the file holds");
  a->Frames.resize(frames);
  for (StoredFrame& f : a->Frames) {
    if (!c->Name(&f.Name, 256)) return 0;
    if (!TakeBmp(c, &f.Picture)) return 0;
  }
  return 1;
}

// The block is one word (absent, or not embedded), two words (a Kind other than 0), or two words
// and a BMP. PutPicture makes the same choices.
int TakePicture(Cursor* c, uint32_t embedded, StoredPicture* p) {
  if (!c->U32(&p->Absent)) return 0;
  if (p->Absent || !embedded) return 1;
  if (!c->U32(&p->Kind)) return 0;
  if (p->Kind != 0) return 1;
  return TakeBmp(c, &p->Picture);
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>* out, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + n);
}
void PutName(std::vector<uint8_t>* out, const std::string& name) {
  Put32(out, static_cast<uint32_t>(name.size()));
  PutBytes(out, name.data(), name.size());
}

// Picture bytes go out without a length, so they must end where their headers say; otherwise
// TakeActor would look for the next frame's name in the wrong place.
void PutActor(std::vector<uint8_t>* out, const StoredActor& a) {
  Put16(out, MovieMagic);
  Put16(out, static_cast<uint16_t>(a.Version));
  Put16(out, ActorFileType);
  Put32(out, static_cast<uint32_t>(a.Frames.size()));
  Put32(out, a.KeepWidth);
  Put32(out, a.Reserved);
  for (uint32_t k : a.Key) Put32(out, k);
  Put32(out, a.Tolerance);
  PutName(out, a.Name);
  for (const StoredFrame& f : a.Frames) {
    PutName(out, f.Name);
    PutBytes(out, f.Picture.Bytes.data(), f.Picture.Bytes.size());
  }
}

void PutPicture(std::vector<uint8_t>* out, uint32_t embedded, const StoredPicture& p) {
  Put32(out, p.Absent);
  if (p.Absent || !embedded) return;
  Put32(out, p.Kind);
  if (p.Kind == 0) PutBytes(out, p.Picture.Bytes.data(), p.Picture.Bytes.size());
}

}  // namespace

// The decoded fields are set after the last test, so a refused picture leaves them as they were.
int DescribeBmp(StoredBmp* bmp, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return 0;
  };
  const std::vector<uint8_t>& b = bmp->Bytes;
  if (b.size() < 54) return fail("picture headers cut short");
  if (b[0] != 'B' || b[1] != 'M') return fail("picture without its BM signature");
  uint32_t infoSize = Get32(&b[14]);
  if (infoSize == 12) return fail("OS/2-style picture");
  if (infoSize != 40) return fail("picture of an unknown header size");
  int32_t width = static_cast<int32_t>(Get32(&b[18]));
  int32_t height = static_cast<int32_t>(Get32(&b[22]));
  uint16_t bits = static_cast<uint16_t>(b[28] | (b[29] << 8));
  uint32_t compression = Get32(&b[30]);
  uint32_t used = Get32(&b[46]);
  if (compression != 0) return fail("compressed picture");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return fail("picture of an unsupported bit count");
  if (bits <= 8 && used > (1u << bits)) return fail("colour table larger than the bit count allows");
  // Has to come before the negation, since -INT32_MIN does not fit in an int32_t.
  if (height == INT32_MIN) return fail("picture too large");
  int32_t rows = height < 0 ? -height : height;
  if (width < 0 || width > ImageMaxSide || rows > ImageMaxSide) return fail("picture too large");
  uint64_t pixels = uint64_t(StrideFor(bits, width)) * uint64_t(rows);
  if (pixels > ImageMaxPixelBytes) return fail("picture too large");
  bmp->Width = width;
  bmp->Height = rows;
  bmp->BitCount = bits;
  // A stored count of 0 stands for the full table: 2 colours for 1 bit, 16 for 4 and 256 for 8.
  // For 24 bits it means no table.
  bmp->ColourCount = used ? used : (bits < 16 ? (1u << bits) : 0);
  return 1;
}

int ParseActor(const std::vector<uint8_t>& bytes, StoredActor* out, std::string* error) {
  Cursor c{bytes, 0, error};
  if (!TakeActor(&c, out)) return 0;
  // Leftover bytes are refused because the model has no place for them, and writing it back would
  // lose them.
  if (c.Left() != 0) return c.Fail("bytes left over after the last frame");
  return 1;
}

// Expects a fresh StoredProject: actors are appended to its lists, and fields the file leaves out
// keep their values. After a failure p holds whatever was read so far.
int ParseProject(const std::vector<uint8_t>& bytes, StoredProject* p, std::string* error) {
  Cursor c{bytes, 0, error};
  uint16_t magic = 0, edition = 0, type = 0;
  if (!c.U16(&magic)) return 0;
  if (magic != MovieMagic) return c.Fail("not a movie file (magic)");
  if (!c.U16(&edition)) return 0;
  p->Edition = static_cast<int16_t>(edition);
  if (p->Edition > 1) return c.Fail("project of a later edition");
  if (!c.U16(&type)) return 0;
  if (type != ProjectFileType) return c.Fail("not a project (file type)");
  if (!c.U32(&p->Settings.Embedded) || !c.U32(&p->Settings.OverDesktop)) return 0;
  for (std::string& name : p->SoundName)
    if (!c.Name(&name, MaxStoredNameLength)) return 0;
  if (!c.U32(&p->Settings.LoopBackground) || !c.U32(&p->TracksFlag)) return 0;
  if (p->TracksFlag) {
    for (StoredTrack& t : p->Tracks) {
      if (!c.U32(&t.Absent)) return 0;
      // In a project that is not embedded, a present track is just its Absent word, with no size
      // or data after it.
      if (t.Absent || !p->Settings.Embedded) continue;
      uint32_t size = 0;
      if (!c.U32(&size) || !c.Take(size, &t.Data)) return 0;
    }
  }
  if (!c.Name(&p->BackdropName, MaxStoredNameLength) || !c.U32(&p->BackdropFlag)) return 0;
  if (p->BackdropFlag && !TakePicture(&c, p->Settings.Embedded, &p->Backdrop)) return 0;
  if (!c.Name(&p->PreviewName, MaxStoredNameLength) || !TakePicture(&c, p->Settings.Embedded, &p->Preview)) return 0;
  for (int i = 0; i < SettingCount; ++i)
    if (!c.U32(&p->Settings[i])) return 0;
  uint32_t count = 0;
  if (!c.U32(&count)) return 0;
  // The least an actor takes: embedded, 6 bytes of magic, version and type, seven words and an
  // empty name's length, 6 + 28 + 4 = 38; otherwise one length word. With 100 bytes left, a count
  // above 2 or above 25 is refused.
  uint64_t least = p->Settings.Embedded ? 38 : 4;
  if (uint64_t(count) > c.Left() / least) return c.Fail("more actors declared than the file holds");
  for (uint32_t i = 0; i < count; ++i) {
    if (p->Settings.Embedded) {
      p->Actors.emplace_back();
      if (!TakeActor(&c, &p->Actors.back())) return 0;
    } else {
      p->ActorFiles.emplace_back();
      if (!c.Name(&p->ActorFiles.back(), MaxStoredNameLength)) return 0;
    }
  }
  if (c.Left() != 0) return c.Fail("bytes left over after the last actor");
  return 1;
}

std::vector<uint8_t> WriteActor(const StoredActor& actor) {
  std::vector<uint8_t> out;
  PutActor(&out, actor);
  return out;
}

// Embedded picks which actor list is counted and written; the other is left out even if it holds
// entries. Track data and pictures likewise need an embedded project.
std::vector<uint8_t> WriteProject(const StoredProject& p) {
  std::vector<uint8_t> out;
  Put16(&out, MovieMagic);
  Put16(&out, static_cast<uint16_t>(p.Edition));
  Put16(&out, ProjectFileType);
  Put32(&out, p.Settings.Embedded);
  Put32(&out, p.Settings.OverDesktop);
  for (const std::string& name : p.SoundName) PutName(&out, name);
  Put32(&out, p.Settings.LoopBackground);
  Put32(&out, p.TracksFlag);
  if (p.TracksFlag) {
    for (const StoredTrack& t : p.Tracks) {
      Put32(&out, t.Absent);
      if (t.Absent || !p.Settings.Embedded) continue;
      Put32(&out, static_cast<uint32_t>(t.Data.size()));
      PutBytes(&out, t.Data.data(), t.Data.size());
    }
  }
  PutName(&out, p.BackdropName);
  Put32(&out, p.BackdropFlag);
  if (p.BackdropFlag) PutPicture(&out, p.Settings.Embedded, p.Backdrop);
  PutName(&out, p.PreviewName);
  PutPicture(&out, p.Settings.Embedded, p.Preview);
  for (int i = 0; i < SettingCount; ++i) Put32(&out, p.Settings[i]);
  if (p.Settings.Embedded) {
    Put32(&out, static_cast<uint32_t>(p.Actors.size()));
    for (const StoredActor& a : p.Actors) PutActor(&out, a);
  } else {
    Put32(&out, static_cast<uint32_t>(p.ActorFiles.size()));
    for (const std::string& name : p.ActorFiles) PutName(&out, name);
  }
  return out;
}

// Each entry is written twice: its header and data to out, and a directory record to central,
// which is appended after the last entry's data.
std::vector<uint8_t> WritePackedProject(const std::vector<PackedEntry>& entries) {
  std::vector<uint8_t> out, central;
  uint64_t total = 0;
  for (const PackedEntry& e : entries) {
    uint32_t crc = static_cast<uint32_t>(crc32(0L, e.Data.data(), static_cast<uInt>(e.Data.size())));
    std::vector<uint8_t> body = e.Data;
    uint16_t method = 0;
    if (e.Deflate && !e.Data.empty()) {
      z_stream z;
      std::memset(&z, 0, sizeof z);
      // Negative window bits give a raw deflate stream, without zlib's own header and checksum, as
      // a ZIP entry requires.
      if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(e.Data.size())));
        z.next_in = const_cast<Bytef*>(e.Data.data());
        z.avail_in = static_cast<uInt>(e.Data.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        // deflateBound sized the buffer for one finishing call. Unless the result is smaller than
        // the input, body stays a plain copy with method 0.
        if (deflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out < e.Data.size()) {
          packed.resize(z.total_out);
          body.swap(packed);
          method = 8;
        }
        deflateEnd(&z);
      }
    }
    // Taken before the local header is written, as the directory record must point at that header.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Fixed date and time (1 January 2000) so that the same sources give the same archive.
    const uint16_t time = 0, date = (20 << 9) | (1 << 5) | 1;
    Put32(&out, 0x04034b50);
    Put16(&out, 20);
    Put16(&out, 0);
    Put16(&out, method);
    Put16(&out, time);
    Put16(&out, date);
    Put32(&out, crc);
    Put32(&out, static_cast<uint32_t>(body.size()));
    Put32(&out, static_cast<uint32_t>(e.Data.size()));
    Put16(&out, static_cast<uint16_t>(e.Name.size()));
    Put16(&out, 0);
    PutBytes(&out, e.Name.data(), e.Name.size());
    PutBytes(&out, body.data(), body.size());

    Put32(&central, 0x02014b50);
    Put16(&central, 20);
    Put16(&central, 20);
    Put16(&central, 0);
    Put16(&central, method);
    Put16(&central, time);
    Put16(&central, date);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(body.size()));
    Put32(&central, static_cast<uint32_t>(e.Data.size()));
    Put16(&central, static_cast<uint16_t>(e.Name.size()));
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, 0);
    Put32(&central, offset);
    PutBytes(&central, e.Name.data(), e.Name.size());
    total += e.Data.size();
  }
  uint32_t cdOffset = static_cast<uint32_t>(out.size());
  PutBytes(&out, central.data(), central.size());
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint16_t>(entries.size()));
  Put16(&out, static_cast<uint16_t>(entries.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, cdOffset);
  Put16(&out, 4);  // the comment is the unpacked-size trailer
  // Capped at the largest word instead of wrapping to a small number. PackedProjectStep reads
  // these last 4 bytes for its space test and as its unpacking limit.
  Put32(&out, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total));
  return out;
}
