// The BMP reader: every check in a fixed order, each refusal with its own message and its
// own rule on closing the caller's file.
#include "imaging/bmp.h"

#include <cstring>
#include <new>

#include "platform/message.h"

namespace {

uint32_t U32At(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t U16At(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

// Every refusal closes the file but two: a wrong signature and a compressed picture.
bool RefusalCloses(ReasonCode code) { return code != ReasonCode::BmpWrongHeader && code != ReasonCode::BmpCompressed; }

Image* Refuse(ByteSource* file, ReasonCode code, const char* name, const Reporter& report) {
  report(Reason{code, name});
  if (RefusalCloses(code)) file->Close();
  return nullptr;
}

// The signature and the size of the information header, the file left at start.
ReasonCode CheckSignature(ByteSource* file, uint64_t start) {
  uint8_t magic[2];
  if (file->Read(magic, 2) < 2) return ReasonCode::BmpTooShort;
  if (magic[0] != 'B' || magic[1] != 'M') return ReasonCode::BmpWrongHeader;
  if (!file->Seek(start + 14)) return ReasonCode::BmpTooShort;
  uint32_t headerSize = 0;
  if (!file->ReadU32(&headerSize)) return ReasonCode::BmpTooShort;
  file->Seek(start);
  if (headerSize == 12) return ReasonCode::BmpOs2;
  if (headerSize != 40) return ReasonCode::BmpNotWindows;
  return ReasonCode::None;
}

// The two headers, field by field as the file stores them.
ReasonCode ReadHeaders(ByteSource* file, BitmapFileHeader* fileHeader, BitmapInfoHeader* header) {
  uint8_t raw[54];
  if (file->Read(raw, 14) < 14) return ReasonCode::BmpTooShort;
  fileHeader->bfType = U16At(raw);
  fileHeader->bfSize = U32At(raw + 2);
  fileHeader->bfReserved1 = U16At(raw + 6);
  fileHeader->bfReserved2 = U16At(raw + 8);
  fileHeader->bfOffBits = U32At(raw + 10);
  if (file->Read(raw + 14, 40) < 40) return ReasonCode::BmpTooShort;
  const uint8_t* ih = raw + 14;
  header->biSize = U32At(ih);
  header->biWidth = static_cast<int32_t>(U32At(ih + 4));
  header->biHeight = static_cast<int32_t>(U32At(ih + 8));
  header->biPlanes = U16At(ih + 12);
  header->biBitCount = U16At(ih + 14);
  header->biCompression = U32At(ih + 16);
  header->biSizeImage = U32At(ih + 20);
  header->biXPelsPerMeter = static_cast<int32_t>(U32At(ih + 24));
  header->biYPelsPerMeter = static_cast<int32_t>(U32At(ih + 28));
  header->biClrUsed = U32At(ih + 32);
  header->biClrImportant = U32At(ih + 36);
  return ReasonCode::None;
}

// What the headers say the picture takes.
struct BmpLayout {
  bool TopDown = false;
  int64_t Height = 0;
  int64_t Stride = 0;
  uint64_t PixelBytes = 0;
  uint32_t Colours = 0;  // colour-table entries
};

ReasonCode CheckLayout(const BitmapInfoHeader& header, BmpLayout* layout) {
  if (header.biCompression != 0) return ReasonCode::BmpCompressed;
  const int32_t depth = header.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return ReasonCode::BmpWrongBitcount;
  // A table longer than the depth can index is nonsense, and unbounded besides.
  if (header.biClrUsed > (1u << depth)) return ReasonCode::BmpWrongBitcount;
  // Rows stored top-down (negative height) are kept bottom-up like every other picture.
  const int64_t width = header.biWidth;
  layout->TopDown = header.biHeight < 0;
  layout->Height = layout->TopDown ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (width < 0 || width > ImageMaxSide || layout->Height > ImageMaxSide) return ReasonCode::BmpTooLarge;
  layout->Stride = StrideFor(depth, width);
  layout->PixelBytes = static_cast<uint64_t>(layout->Stride * layout->Height);
  // The reader's result is converted to 24 bits: that buffer must fit the bound too.
  if (layout->PixelBytes > ImageMaxPixelBytes ||
      static_cast<uint64_t>(StrideFor(24, width) * layout->Height) > ImageMaxPixelBytes)
    return ReasonCode::BmpTooLarge;
  layout->Colours = header.biClrUsed != 0 ? header.biClrUsed : (depth < 16 ? (1u << depth) : 0u);
  return ReasonCode::None;
}

// Swaps rows in place, padding included (it travels with its row).
void FlipRows(uint8_t* pixels, int64_t height, size_t rowBytes) {
  if (height <= 1) return;
  uint8_t* lo = pixels;
  uint8_t* hi = pixels + static_cast<size_t>(height - 1) * rowBytes;
  for (; lo < hi; lo += rowBytes, hi -= rowBytes) {
    for (size_t i = 0; i < rowBytes; ++i) {
      uint8_t t = lo[i];
      lo[i] = hi[i];
      hi[i] = t;
    }
  }
}

// Reads the pixels from start + bfOffBits; what the file lacks is zero. Gives the bytes read.
size_t ReadPixels(ByteSource* file, uint64_t pixelStart, uint8_t* pixels, uint64_t bytes) {
  size_t read = 0;
  if (file->Seek(pixelStart)) {
    read = bytes ? file->Read(pixels, static_cast<size_t>(bytes)) : 0;
  } else {
    // Pixel data said to begin beyond the end: nothing to read, and the next record
    // cannot begin before the end either.
    file->Seek(file->Size());
  }
  if (read < bytes) std::memset(pixels + read, 0, static_cast<size_t>(bytes - read));
  return read;
}

char* CopyName(const char* name) {
  if (!name) return nullptr;
  const size_t len = std::strlen(name);
  char* copy = new (std::nothrow) char[len + 1];
  if (copy) std::memcpy(copy, name, len + 1);
  return copy;
}

}  // namespace

Image* Image::ReadBmp(ByteSource* file, Image** chainHead, const char* name, const Reporter& report) {
  if (!file) return nullptr;
  const uint64_t start = file->Tell();
  ReasonCode refusal = CheckSignature(file, start);
  if (refusal != ReasonCode::None) return Refuse(file, refusal, name, report);

  delete FileHeader;
  FileHeader = new (std::nothrow) BitmapFileHeader();
  if (!FileHeader) return Refuse(file, ReasonCode::BmpTooLarge, name, report);
  BitmapInfoHeader header;
  BmpLayout layout;
  refusal = ReadHeaders(file, FileHeader, &header);
  if (refusal == ReasonCode::None) refusal = CheckLayout(header, &layout);
  if (refusal != ReasonCode::None) return Refuse(file, refusal, name, report);
  const uint64_t s = layout.PixelBytes;
  const uint32_t n = layout.Colours;
  header.biSizeImage = static_cast<uint32_t>(s);
  header.biHeight = static_cast<int32_t>(layout.Height);

  if (4ull * n > file->Remaining()) return Refuse(file, ReasonCode::BmpTooShort, name, report);
  // Pixels the file does not hold beyond a few bytes: a damaged picture, not a short one.
  const uint64_t pixelStart = start + FileHeader->bfOffBits;
  const uint64_t present = pixelStart < file->Size() ? file->Size() - pixelStart : 0;
  if (present < s && s - present > BmpMissingBytesTolerated(static_cast<uint64_t>(layout.Stride)))
    return Refuse(file, ReasonCode::BmpTooShort, name, report);
  uint8_t* info = new (std::nothrow) uint8_t[40 + 4 * static_cast<size_t>(n)];
  uint8_t* pixels = NewPixelBytes(s);
  if (!info || !pixels) {
    delete[] info;
    DeletePixelBytes(pixels);
    return Refuse(file, ReasonCode::BmpTooLarge, name, report);
  }
  std::memcpy(info, &header, 40);
  if (n) file->Read(info + 40, 4 * static_cast<size_t>(n));  // fits: checked above
  delete[] reinterpret_cast<uint8_t*>(Info);
  Info = reinterpret_cast<BitmapInfoHeader*>(info);
  Colours = n ? info + 40 : nullptr;

  if (ReadPixels(file, pixelStart, pixels, s) < s) report(Reason{ReasonCode::BmpIncomplete, name});
  if (layout.TopDown) FlipRows(pixels, layout.Height, static_cast<size_t>(layout.Stride));
  DeletePixelBytes(Pixels);
  Pixels = pixels;
  delete[] Name;
  Name = CopyName(name);

  // The working picture is freed by the caller: the copy must not point back at it.
  Image* savedFirst = First;
  First = nullptr;
  Image* copy = AppendCopyTo(chainHead);
  First = savedFirst;
  if (!copy) return nullptr;
  copy->First = copy;
  copy->ConvertTo24();
  return copy;
}

Image* Image::ReadNamedBmp(ByteSource* file, Image** chainHead, const Reporter& report) {
  if (!file) return nullptr;
  char nameBuffer[BmpNameCapacity + 1];
  uint32_t length = 0;
  if (!file->ReadU32(&length) || length > static_cast<uint32_t>(BmpNameCapacity) ||
      file->Read(nameBuffer, length) < length)
    return Refuse(file, ReasonCode::BmpTooShort, nullptr, report);
  nameBuffer[length] = 0;  // a name stored without its zero still ends here
  return ReadBmp(file, chainHead, nameBuffer, report);
}

int ReadBmpFromMemory(const void* data, size_t size, const char* name, Image* out, const Reporter& report) {
  if (!out) return 0;
  out->Free();
  MemorySource source(data, size);
  Image* chain = nullptr;
  Image* copy = out->ReadBmp(&source, &chain, name, report);
  FreeImageChain(&chain);
  return copy ? 1 : 0;
}
