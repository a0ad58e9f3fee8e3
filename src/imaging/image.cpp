// Image: layout, lifetime, copies, conversion to 24 bits, keys, fills and the two searches.
#include "imaging/image.h"
#include "imaging/internal.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "imaging/palette.h"
#include "imaging/transform.h"
#include "platform/platform.h"

// Gives an Image its memory and everything that reshapes it. The header and colour table share one
// block, with Colours pointing 40 bytes into Info, while the pixels have a buffer of their own,
// rows padded to four bytes. Create, CopyTo and ConvertTo24 obtain the new buffers before they
// install them. Free, ConvertTo24, ApplyKey and Fill take a new Id, so that a box remembered under
// the old one no longer counts in OpaqueExtent. The Reusing functions near the end copy into
// buffers that the destination already holds, with a PixelReserve recording their addresses and
// capacities.
ImagingScratch ProcessScratch;

namespace {

// The bound leaves room beyond the largest pixel buffer for a full colour table (256 entries of 4
// bytes, 1024) and the 40-byte header. Null means too large or out of memory.
uint8_t* NewBytes(uint64_t count) {
  // new[0] is valid and gives a unique pointer, so empty pictures still have buffers.
  if (count > ImageMaxPixelBytes + 1024 + 64) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(count)];
}

// The block was made as an array of bytes, so it must be deleted as one, not as a
// BitmapInfoHeader.
void DeleteInfo(BitmapInfoHeader* info) { delete[] reinterpret_cast<uint8_t*>(info); }

// A count of zero or one above what the depth can index means the full table: at 4 bits, 0 gives
// 16, 10 gives 10 and 300 gives 16. Above 8 bits there is no table.
int TableEntriesFor(int32_t depth, uint32_t clrUsed) {
  if (depth > 8 || depth <= 0) return 0;
  uint32_t full = 1u << depth;
  if (clrUsed == 0 || clrUsed > full) return static_cast<int>(full);
  return static_cast<int>(clrUsed);
}

}  // namespace

// Rows are rounded up to whole 4-byte units: 33 pixels at 1 bit take 8 bytes, 5 pixels at 24 bits
// take 15 and become 16. The 64-bit width keeps the products from overflowing.
int64_t StrideFor(int32_t depth, int64_t width) {
  if (width < 0) return 0;
  switch (depth) {
    case 1:
    case 4:
    case 8: return 4 * ((width * depth + 31) / 32);
    case 24: return ((3 * width + 3) / 4) * 4;
    default:
      // 16 and 32 bits never live in the system, but stride arithmetic stays defined.
      if (depth > 0 && depth <= 32) return 4 * ((width * depth + 31) / 32);
      return 0;
  }
}

Image::Image() { First = nullptr; }

Image::~Image() { Free(); }

// Colours is only cleared, never deleted, because it points into the Info block. Next, First, the
// frame numbers and the key stay as they were; a chain is freed by FreeImageChain, not from here.
void Image::Free() {
  Id = NewImageId();
  delete[] Name;
  Name = nullptr;
  delete FileHeader;
  FileHeader = nullptr;
  DeleteInfo(Info);
  Info = nullptr;
  Colours = nullptr;
  DeletePixelBytes(Pixels);
  Pixels = nullptr;
  for (std::unique_ptr<Image>& turn : Turns) turn.reset();  // the destructor frees its contents, recursively
}

// A width of -1 stands for the picture's own; another width gives the stride a row of that width
// would have at this depth.
int32_t Image::RowStride(int32_t width) const {
  if (!Info) return 0;
  if (width == -1) width = Info->biWidth;
  int64_t s = StrideFor(Info->biBitCount, width);
  return s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s);
}

int32_t Image::ByteSize() const {
  if (!Info || Info->biHeight <= 0) return 0;
  int64_t s = static_cast<int64_t>(RowStride(-1)) * Info->biHeight;
  return s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s);
}

int32_t Image::ColourCount() const { return Info ? TableEntriesFor(Info->biBitCount, Info->biClrUsed) : 0; }

// The old contents go first, so a refusal leaves the picture empty rather than unchanged. Pixels
// and colour table start as zeros, which makes every table entry black. A width or height of zero
// is accepted.
int Image::Create(int32_t depth, int32_t width, int32_t height) {
  Free();
  if (width < 0 || height < 0 || width > ImageMaxSide || height > ImageMaxSide) return 0;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return 0;
  int n = depth <= 8 ? (1 << depth) : 0;
  uint64_t s = static_cast<uint64_t>(StrideFor(depth, width)) * static_cast<uint64_t>(height);
  if (s > ImageMaxPixelBytes) return 0;

  BitmapFileHeader* fh = new (std::nothrow) BitmapFileHeader();
  uint8_t* info = NewBytes(40 + 4ull * n);
  uint8_t* pixels = NewPixelBytes(s);
  // Nothing has been installed yet, so whichever allocations succeeded are released here and the
  // members stay null.
  if (!fh || !info || !pixels) {
    delete fh;
    delete[] info;
    DeletePixelBytes(pixels);
    return 0;
  }
  fh->bfType = 0x4D42;
  fh->bfSize = static_cast<uint32_t>(s + 4u * n + 54);
  fh->bfReserved1 = 0;
  fh->bfReserved2 = 0;
  // The pixels follow 14 + 40 header bytes and the table: an 8-bit 10 x 10 picture has them at 54
  // + 1024 = 1078, and its 120 pixel bytes make bfSize 1198.
  fh->bfOffBits = static_cast<uint32_t>(54 + 4 * n);
  std::memset(info, 0, 40 + 4 * n);
  BitmapInfoHeader* h = reinterpret_cast<BitmapInfoHeader*>(info);
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(depth);
  h->biCompression = 0;
  h->biSizeImage = static_cast<uint32_t>(s);
  // At 8 bits the count is stored as 0, which TableEntriesFor reads back as the full 256.
  h->biClrUsed = n < 256 ? static_cast<uint32_t>(n) : 0;
  std::memset(pixels, 0, static_cast<size_t>(s));

  FileHeader = fh;
  Info = h;
  Colours = n ? info + 40 : nullptr;
  Pixels = pixels;
  Next = nullptr;
  // A new picture stands alone, as the head of its own chain of one.
  First = this;
  FrameIndex = 0;
  FrameCount = 0;
  KeyColour[0] = KeyColour[1] = KeyColour[2] = 0;
  KeyTolerance = 0;
  KeepWidth = 0;
  return 1;
}

// Makes a deep copy of the buffers, but Next and First are copied as pointers and still lead into
// the source's chain; AppendCopyTo resets Next for that reason. Turns are not copied. Whatever
// dest held is lost even when 0 is returned for lack of memory.
int Image::CopyTo(Image* dest) const {
  if (!dest || dest == this) return 0;
  dest->Free();
  dest->Next = Next;
  dest->First = First;
  dest->FrameIndex = FrameIndex;
  dest->FrameCount = FrameCount;
  for (int k = 0; k < 3; ++k) dest->KeyColour[k] = KeyColour[k];
  dest->KeyTolerance = KeyTolerance;
  dest->KeepWidth = KeepWidth;
  if (Name) {
    size_t len = std::strlen(Name);
    dest->Name = new (std::nothrow) char[len + 1];
    if (!dest->Name) return 0;
    std::memcpy(dest->Name, Name, len + 1);
  }
  if (FileHeader) {
    dest->FileHeader = new (std::nothrow) BitmapFileHeader(*FileHeader);
    if (!dest->FileHeader) {
      dest->Free();
      return 0;
    }
  }
  if (Info) {
    int n = ColourCount();
    uint8_t* info = NewBytes(40 + 4ull * n);
    uint64_t s = static_cast<uint64_t>(ByteSize());
    uint8_t* pixels = NewPixelBytes(s);
    if (!info || !pixels) {
      delete[] info;
      DeletePixelBytes(pixels);
      dest->Free();
      return 0;
    }
    std::memcpy(info, Info, 40);
    if (n) std::memcpy(info + 40, Colours, 4 * static_cast<size_t>(n));
    dest->Info = reinterpret_cast<BitmapInfoHeader*>(info);
    // A 24-bit picture carries no table; a count read from a file would no longer match.
    if (Info->biBitCount > 8) dest->Info->biClrUsed = 0;
    dest->Colours = n ? info + 40 : nullptr;
    // A header without pixels still yields a zeroed buffer of the size it describes.
    if (Pixels && s)
      std::memcpy(pixels, Pixels, static_cast<size_t>(s));
    else if (s)
      std::memset(pixels, 0, static_cast<size_t>(s));
    dest->Pixels = pixels;
  }
  return 1;
}

// First is left as CopyTo set it, so the caller decides which head the copy names; ReadBmp clears
// it beforehand and sets it afterwards. With a null chainHead the copy is linked nowhere and
// belongs to the caller. On failure the chain is unchanged.
Image* Image::AppendCopyTo(Image** chainHead) const {
  Image* copy = new (std::nothrow) Image();
  if (!copy) return nullptr;
  if (!CopyTo(copy)) {
    delete copy;
    return nullptr;
  }
  copy->Next = nullptr;
  if (chainHead) {
    if (!*chainHead) {
      *chainHead = copy;
    } else {
      Image* last = *chainHead;
      while (last->Next) last = last->Next;
      last->Next = copy;
    }
  }
  return copy;
}

// Nothing is clipped: the caller must make sure that the whole picture fits in dest at (x, y).
// Here y counts stored rows, so 0 is the bottom line of a bottom-up picture. At 8 bits the indexes
// are copied as they are, without matching the two colour tables.
void Image::PasteInto(Image* dest, int32_t x, int32_t y) const {
  if (!dest || !Pixels || !dest->Pixels) return;
  int32_t depth = BitsPerPixel();
  if (depth != dest->BitsPerPixel() || (depth != 8 && depth != 24)) return;
  int32_t bpp = depth / 8;
  size_t rowBytes = static_cast<size_t>(Width()) * bpp;
  int32_t srcStride = RowStride(-1), dstStride = dest->RowStride(-1);
  for (int32_t r = 0; r < Height(); ++r) {
    std::memcpy(dest->Pixels + static_cast<size_t>(y + r) * dstStride + static_cast<size_t>(x) * bpp,
                Pixels + static_cast<size_t>(r) * srcStride, rowBytes);
  }
}

// Returns nothing, so a caller who must know whether it worked has to look at the depth: an
// unsupported depth, an excessive size or a lack of memory leaves the pixels as they were.
void Image::ConvertTo24() {
  Id = NewImageId();
  if (!Info || !Pixels) return;
  int32_t depth = BitsPerPixel();
  if (depth == 24) return;
  if (depth != 1 && depth != 4 && depth != 8) {
    char text[64];
    std::snprintf(text, sizeof text, "%ld bit bitmaps unsupported", static_cast<long>(depth));
    WindowHandle window = PlatformActiveWindow();
    DeviceContext* dc = PlatformGetDC(window);
    if (dc) {
      dc->TextOut(0, 0, text);
      PlatformReleaseDC(window, dc);
    }
    return;
  }
  int32_t w = Width(), h = Height() > 0 ? Height() : 0;
  int64_t dstStride = StrideFor(24, w);
  uint64_t size = static_cast<uint64_t>(dstStride) * static_cast<uint64_t>(h);
  if (size > ImageMaxPixelBytes) return;
  uint8_t* out = NewPixelBytes(size);
  uint8_t* info = NewBytes(40);
  if (!out || !info) {
    DeletePixelBytes(out);
    delete[] info;
    return;
  }
  int32_t srcStride = RowStride(-1);
  int n = ColourCount();
  // Pixels are packed from the high bits down. At 4 bits a byte holds two and the mask is 15, so
  // 0xA3 gives index 10 (shift 4), then 3 (shift 0).
  int perByte = 8 / depth;
  int mask = (1 << depth) - 1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = Pixels + static_cast<size_t>(y) * srcStride;
    uint8_t* dst = out + static_cast<size_t>(y) * dstStride;
    int32_t x = 0;
    for (int32_t b = 0; x < w; ++b) {
      uint8_t byte = src[b];
      // The test on x stops inside the last byte when the width does not fill it.
      for (int p = 0; p < perByte && x < w; ++p, ++x) {
        int i = (byte >> (8 - depth * (p + 1))) & mask;
        // An index beyond a short table (biClrUsed below the depth's full count) is black.
        if (i < n) {
          dst[3 * x + 0] = Colours[4 * i + 0];
          dst[3 * x + 1] = Colours[4 * i + 1];
          dst[3 * x + 2] = Colours[4 * i + 2];
        } else {
          dst[3 * x + 0] = dst[3 * x + 1] = dst[3 * x + 2] = 0;
        }
      }
    }
    std::memset(dst + 3 * static_cast<size_t>(w), 0, static_cast<size_t>(dstStride - 3 * static_cast<int64_t>(w)));
  }
  // The old block can go only now: the loop above read its colour table, and this line reads its
  // header.
  std::memcpy(info, Info, 40);
  DeleteInfo(Info);
  Info = reinterpret_cast<BitmapInfoHeader*>(info);
  Colours = nullptr;
  Info->biBitCount = 24;
  Info->biClrUsed = 0;
  Info->biSizeImage = static_cast<uint32_t>(size);
  DeletePixelBytes(Pixels);
  Pixels = out;
  if (FileHeader) {
    FileHeader->bfSize = static_cast<uint32_t>(size + 54);
    FileHeader->bfOffBits = 54;
  }
}

// With reserveWhite, near-white pixels are darkened to 253 so that they cannot be taken for the
// white key; without it, pixels within the tolerance of KeyColour become white. If both are
// wanted, reserving must come first, or it would turn the keyed pixels to 253 as well. KeyColour
// follows the stored byte order, blue first.
void Image::ApplyKey(bool reserveWhite) {
  Id = NewImageId();
  if (!Pixels || BitsPerPixel() != 24) return;
  int32_t w = Width(), h = Height(), stride = RowStride(-1);
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    int64_t l = static_cast<int64_t>(KeyColour[k]) - KeyTolerance;
    int64_t u = static_cast<int64_t>(KeyColour[k]) + KeyTolerance;
    // A key of 250 with tolerance 10 gives 240 to 255. The limits 256 and -1 keep a range wholly
    // outside a byte empty: key 300 with tolerance 10 gives 256 to 255, which matches nothing.
    lo[k] = l < 0 ? 0 : (l > 256 ? 256 : static_cast<int>(l));
    hi[k] = u > 255 ? 255 : (u < -1 ? -1 : static_cast<int>(u));
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = Pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x, p += 3) {
      if (reserveWhite) {
        if (p[0] >= 254 && p[1] >= 254 && p[2] >= 254) p[0] = p[1] = p[2] = 253;
      } else if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2]) {
        p[0] = p[1] = p[2] = 255;
      }
    }
  }
}

// At 24 bits only the low byte of each component is stored, so the values should lie in 0 to 255.
// At 8 bits the nearest table colour is used; other depths keep their pixels.
void Image::Fill(int32_t red, int32_t green, int32_t blue) {
  Id = NewImageId();
  if (!Pixels) return;
  int32_t w = Width(), h = Height(), stride = RowStride(-1);
  if (BitsPerPixel() == 24) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = Pixels + static_cast<size_t>(y) * stride;
      for (int32_t x = 0; x < w; ++x) {
        row[3 * x + 0] = static_cast<uint8_t>(blue);
        row[3 * x + 1] = static_cast<uint8_t>(green);
        row[3 * x + 2] = static_cast<uint8_t>(red);
      }
      std::memset(row + 3 * static_cast<size_t>(w), 0, static_cast<size_t>(stride - 3 * w));
    }
  } else if (BitsPerPixel() == 8) {
    uint8_t index = static_cast<uint8_t>(NearestIndex(red, green, blue));
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = Pixels + static_cast<size_t>(y) * stride;
      std::memset(row, index, static_cast<size_t>(w));
      std::memset(row + w, 0, static_cast<size_t>(stride - w));
    }
  }
}

int32_t Image::NearestIndex(int32_t red, int32_t green, int32_t blue) const {
  int n = ColourCount();
  // Index 255 is the transparent one, so it is never offered as a match for a colour.
  if (n > 255) n = 255;
  // This is 3 * 255 * 255, the distance from black to white. As the comparison is strict, the
  // lowest index wins a tie, and index 0 is the answer when no entry comes closer.
  int64_t best = 195075;
  int32_t bestIndex = 0;
  for (int i = 0; i < n; ++i) {
    int64_t db = blue - Colours[4 * i + 0];
    int64_t dg = green - Colours[4 * i + 1];
    int64_t dr = red - Colours[4 * i + 2];
    int64_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return bestIndex;
}

// Looks only along the middle row and the middle column, so opaque pixels elsewhere may lie
// outside the box. The edges are inclusive, and Bottom and Top count stored rows from 0.
void Image::OpaqueExtent(OpaqueBox* box) const {
  if (!box) return;
  // The remembered box counts only while the Id it was recorded under is still the picture's; a
  // KnownBoxOf of 0 means there is none.
  if (KnownBoxOf && KnownBoxOf == Id) {
    *box = KnownBox;
    return;
  }
  const int32_t w = Width(), h = Height(), depth = BitsPerPixel();
  *box = OpaqueBox();
  if (!Pixels || w <= 0 || h <= 0 || (depth != 8 && depth != 24)) {
    // Nothing to scan: the full (possibly empty) span, never an inverted box.
    box->Right = w > 0 ? w - 1 : 0;
    box->Top = h > 0 ? h - 1 : 0;
    return;
  }
  // Movers ask for this every frame: the layout is read once, not once a pixel.
  const size_t stride = static_cast<size_t>(RowStride(-1));
  const size_t B = depth == 8 ? 1 : 3;
  const uint8_t* const pixels = Pixels;
  auto transparentAt = [&](int32_t x, int32_t y) {
    const uint8_t* q = pixels + static_cast<size_t>(y) * stride + B * static_cast<size_t>(x);
    return B == 1 ? q[0] == 255 : (q[0] == 255 && q[1] == 255 && q[2] == 255);
  };
  int32_t m = h / 2, n = w / 2;
  int32_t left = 0;
  while (transparentAt(left, m) && left < w - 1) ++left;
  int32_t right = w - 1;
  while (transparentAt(right, m) && right > 0) --right;
  // A fully transparent middle row ends with left at w - 1 and right at 0, and is widened to the
  // full span. So is a single opaque column: with w = 10 and only column 4 opaque, both are 4 and
  // the result is 0 to 9.
  if (left >= right) {
    left = 0;
    right = w - 1;
  }
  int32_t bottom = 0;
  while (transparentAt(n, bottom) && bottom < h - 1) ++bottom;
  int32_t top = h - 1;
  while (transparentAt(n, top) && top > 0) --top;
  // The same rule applies to the middle column.
  if (bottom >= top) {
    bottom = 0;
    top = h - 1;
  }
  box->Left = left;
  box->Right = right;
  box->Bottom = bottom;
  box->Top = top;
}

void OpaqueExtent(const Image* picture, OpaqueBox* box) {
  if (!box) return;
  if (!picture) {
    *box = OpaqueBox();
    return;
  }
  picture->OpaqueExtent(box);
}

void FreeImageChain(Image** head) {
  if (!head) return;
  Image* p = *head;
  while (p) {
    // The link must be read before the picture holding it is deleted.
    Image* next = p->Next;
    delete p;
    p = next;
  }
  *head = nullptr;
}

// The records must go together with the buffers: a later allocation could land at an old address
// and be credited with the old capacity. Least is a setting, not a record, and stays.
void EmptyReserved(Image* dest, PixelReserve* reserve) {
  dest->Free();
  reserve->Pixels = nullptr;
  reserve->PixelBytes = 0;
  reserve->Info = nullptr;
  reserve->InfoBytes = 0;
  reserve->Name = nullptr;
  reserve->NameBytes = 0;
}

uint8_t* ReserveInfo(Image* dest, uint64_t bytes, PixelReserve* reserve) {
  // Capacity is trusted only if dest still holds the very block recorded, since Create or
  // MoveContents may have replaced it since. A reused block keeps its old bytes, which the caller
  // overwrites.
  if (dest->Info && dest->Info == reserve->Info && reserve->InfoBytes >= bytes)
    return reinterpret_cast<uint8_t*>(dest->Info);
  DeleteInfo(dest->Info);
  // Cleared before the allocation, because on failure EmptyReserved frees dest and would otherwise
  // delete the block twice.
  dest->Info = nullptr;
  dest->Colours = nullptr;
  reserve->Info = nullptr;
  uint8_t* info = NewBytes(bytes);
  if (!info) {
    EmptyReserved(dest, reserve);
    return nullptr;
  }
  dest->Info = reinterpret_cast<BitmapInfoHeader*>(info);
  reserve->Info = info;
  reserve->InfoBytes = bytes;
  return info;
}

uint8_t* ReservePixels(Image* dest, uint64_t bytes, PixelReserve* reserve) {
  if (dest->Pixels && dest->Pixels == reserve->Pixels && reserve->PixelBytes >= bytes) return dest->Pixels;
  DeletePixelBytes(dest->Pixels);
  dest->Pixels = nullptr;
  reserve->Pixels = nullptr;
  // Allocating at least Least spares later growth: with Least 4096, a request for 1000 bytes gets
  // 4096, and a following one for 3000 reuses it. The buffer may therefore be longer than
  // ByteSize.
  const uint64_t size = bytes > reserve->Least ? bytes : reserve->Least;
  uint8_t* pixels = NewPixelBytes(size);
  if (!pixels) {
    EmptyReserved(dest, reserve);
    return nullptr;
  }
  dest->Pixels = pixels;
  reserve->Pixels = pixels;
  reserve->PixelBytes = size;
  return pixels;
}

// Next and First are taken from src as pointers, as in CopyTo. Returns 0 only when the name cannot
// be allocated, with dest already emptied.
int CopyFieldsReusing(const Image& src, Image* dest, PixelReserve* reserve) {
  for (std::unique_ptr<Image>& turn : dest->Turns) turn.reset();
  dest->Next = src.Next;
  dest->First = src.First;
  dest->FrameIndex = src.FrameIndex;
  dest->FrameCount = src.FrameCount;
  for (int k = 0; k < 3; ++k) dest->KeyColour[k] = src.KeyColour[k];
  dest->KeyTolerance = src.KeyTolerance;
  dest->KeepWidth = src.KeepWidth;
  if (!src.Name) {
    delete[] dest->Name;
    dest->Name = nullptr;
    reserve->Name = nullptr;
    reserve->NameBytes = 0;
  } else {
    // Frames of one actor have names of about one length: one buffer serves them all.
    const size_t len = std::strlen(src.Name);
    if (!dest->Name || dest->Name != reserve->Name || reserve->NameBytes < len + 1) {
      delete[] dest->Name;
      // A name of 5 characters needs 6 bytes but gets 32, so a later one of up to 31 characters
      // fits without allocating.
      const size_t bytes = len + 1 > 32 ? len + 1 : 32;
      dest->Name = new (std::nothrow) char[bytes];
      reserve->Name = dest->Name;
      reserve->NameBytes = dest->Name ? bytes : 0;
      if (!dest->Name) {
        EmptyReserved(dest, reserve);
        return 0;
      }
    }
    std::memcpy(dest->Name, src.Name, len + 1);
  }
  return 1;
}

// The file header has a fixed size, so an existing one can be overwritten without a record in the
// reserve.
int CopyFileHeaderReusing(const BitmapFileHeader* fileHeader, Image* dest, PixelReserve* reserve) {
  if (!fileHeader) {
    delete dest->FileHeader;
    dest->FileHeader = nullptr;
    return 1;
  }
  if (!dest->FileHeader) dest->FileHeader = new (std::nothrow) BitmapFileHeader();
  if (!dest->FileHeader) {
    EmptyReserved(dest, reserve);
    return 0;
  }
  *dest->FileHeader = *fileHeader;
  return 1;
}

// On 0 the helper that failed has already emptied dest and the reserve, so callers just return.
int CopyHeadersReusing(const Image& src, Image* dest, PixelReserve* reserve) {
  if (!CopyFieldsReusing(src, dest, reserve)) return 0;
  if (!CopyFileHeaderReusing(src.FileHeader, dest, reserve)) return 0;
  if (!src.Info) {
    DeleteInfo(dest->Info);
    dest->Info = nullptr;
    dest->Colours = nullptr;
    reserve->Info = nullptr;
    reserve->InfoBytes = 0;
    return 1;
  }
  const int n = src.ColourCount();
  uint8_t* info = ReserveInfo(dest, 40 + 4ull * n, reserve);
  if (!info) return 0;
  std::memcpy(info, src.Info, 40);
  if (n) std::memcpy(info + 40, src.Colours, 4 * static_cast<size_t>(n));
  if (src.Info->biBitCount > 8) dest->Info->biClrUsed = 0;
  dest->Colours = n ? info + 40 : nullptr;
  return 1;
}

// The reserve must be the one kept for this dest from call to call. Unlike CopyTo, a source
// without pixels empties dest and gives 0.
int CopyReusing(const Image* src, Image* dest, PixelReserve* reserve) {
  if (!dest || !reserve || dest == src) return 0;
  // Reused buffers keep their addresses while their contents change, so only a new Id shows that
  // this is another picture.
  dest->Id = NewImageId();
  if (!src || !src->Pixels) {
    EmptyReserved(dest, reserve);
    return 0;
  }
  if (!CopyHeadersReusing(*src, dest, reserve)) return 0;
  if (!src->Info) {
    DeletePixelBytes(dest->Pixels);
    dest->Pixels = nullptr;
    reserve->Pixels = nullptr;
    reserve->PixelBytes = 0;
    return 1;
  }
  const uint64_t size = static_cast<uint64_t>(src->ByteSize());
  uint8_t* pixels = ReservePixels(dest, size, reserve);
  if (!pixels) return 0;
  if (size) std::memcpy(pixels, src->Pixels, static_cast<size_t>(size));
  return 1;
}

// Hands over the buffers without copying; to and from must be different pictures. Colours moves
// along with Info, into which it points. Names, keys, links, Turns and Ids stay where they are.
void MoveContents(Image* to, Image* from) {
  delete to->FileHeader;
  delete[] reinterpret_cast<uint8_t*>(to->Info);
  DeletePixelBytes(to->Pixels);
  to->FileHeader = from->FileHeader;
  to->Info = from->Info;
  to->Colours = from->Colours;
  to->Pixels = from->Pixels;
  from->FileHeader = nullptr;
  from->Info = nullptr;
  from->Colours = nullptr;
  from->Pixels = nullptr;
}

// Does the same, but first drops the Turns that to holds.
void AdoptContents(Image* to, Image* from) {
  for (std::unique_ptr<Image>& turn : to->Turns) turn.reset();
  MoveContents(to, from);
}
