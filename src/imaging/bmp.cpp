// The BMP reader: every check in a fixed order, each refusal with its own message and its
// own rule on closing the caller's file.
#include "imaging/bmp.h"

#include <cstring>
#include <new>

#include "platform/message.h"

const char* const BmpMessageTooShort = "Invalid BMP File (too short)";
const char* const BmpMessageWrongHeader = "Invalid BMP File (wrong header)";
const char* const BmpMessageOs2 =
    "Tessarin does not support OS/2-style bitmaps; please convert this file to Windows Bitmap format";
const char* const BmpMessageNotWindows = "Invalid BMP File (neither OS/2 nor Windows)";
const char* const BmpMessageCompressed = "Tessarin does not support compressed bitmaps; please decompress this file";
const char* const BmpMessageWrongBitcount = "Invalid BMP File (wrong bitcount)";
const char* const BmpMessageTooLarge = "Invalid BMP File (too large)";
const char* const BmpMessageIncomplete = "BMP file may be incomplete (loaded it anyway)";

namespace {

Image* RefuseAndClose(ByteSource* file, const char* text, const char* name) {
  ShowError(1, text, name);
  file->Close();
  return nullptr;
}

uint32_t U32At(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t U16At(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

}  // namespace

Image* Image::ReadBmp(ByteSource* file, Image** chainHead, const char* name) {
  if (!file) return nullptr;
  const uint64_t start = file->Tell();

  uint8_t magic[2];
  if (file->Read(magic, 2) < 2) return RefuseAndClose(file, BmpMessageTooShort, name);
  if (magic[0] != 'B' || magic[1] != 'M') {
    ShowError(1, BmpMessageWrongHeader, name);
    return nullptr;
  }
  if (!file->Seek(start + 14)) return RefuseAndClose(file, BmpMessageTooShort, name);
  uint32_t headerSize = 0;
  if (!file->ReadU32(&headerSize)) return RefuseAndClose(file, BmpMessageTooShort, name);
  file->Seek(start);
  if (headerSize == 12) {
    ShowNotice(1, BmpMessageOs2, name);
    file->Close();
    return nullptr;
  }
  if (headerSize != 40) return RefuseAndClose(file, BmpMessageNotWindows, name);

  uint8_t raw[54];
  size_t got = file->Read(raw, 14);
  if (got < 14) return RefuseAndClose(file, BmpMessageTooShort, name);
  delete FileHeader;
  FileHeader = new (std::nothrow) BitmapFileHeader();
  if (!FileHeader) return RefuseAndClose(file, BmpMessageTooLarge, name);
  FileHeader->bfType = U16At(raw);
  FileHeader->bfSize = U32At(raw + 2);
  FileHeader->bfReserved1 = U16At(raw + 6);
  FileHeader->bfReserved2 = U16At(raw + 8);
  FileHeader->bfOffBits = U32At(raw + 10);

  if (file->Read(raw + 14, 40) < 40) return RefuseAndClose(file, BmpMessageTooShort, name);
  const uint8_t* ih = raw + 14;
  BitmapInfoHeader header;
  header.biSize = U32At(ih);
  header.biWidth = static_cast<int32_t>(U32At(ih + 4));
  header.biHeight = static_cast<int32_t>(U32At(ih + 8));
  header.biPlanes = U16At(ih + 12);
  header.biBitCount = U16At(ih + 14);
  header.biCompression = U32At(ih + 16);
  header.biSizeImage = U32At(ih + 20);
  header.biXPelsPerMeter = static_cast<int32_t>(U32At(ih + 24));
  header.biYPelsPerMeter = static_cast<int32_t>(U32At(ih + 28));
  header.biClrUsed = U32At(ih + 32);
  header.biClrImportant = U32At(ih + 36);

  if (header.biCompression != 0) {
    ShowNotice(1, BmpMessageCompressed, name);
    return nullptr;
  }
  const int32_t depth = header.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    return RefuseAndClose(file, BmpMessageWrongBitcount, name);
  // A table longer than the depth can index is nonsense, and unbounded besides.
  if (header.biClrUsed > (1u << depth)) return RefuseAndClose(file, BmpMessageWrongBitcount, name);

  // Rows stored top-down (negative height) are kept bottom-up like every other picture.
  const int64_t width = header.biWidth;
  const bool topDown = header.biHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (width < 0 || width > ImageMaxSide || height > ImageMaxSide)
    return RefuseAndClose(file, BmpMessageTooLarge, name);
  const int64_t stride = StrideFor(depth, width);
  const uint64_t s = static_cast<uint64_t>(stride * height);
  // The reader's result is converted to 24 bits: that buffer must fit the bound too.
  if (s > ImageMaxPixelBytes || static_cast<uint64_t>(StrideFor(24, width) * height) > ImageMaxPixelBytes)
    return RefuseAndClose(file, BmpMessageTooLarge, name);

  const uint32_t n = header.biClrUsed != 0 ? header.biClrUsed : (depth < 16 ? (1u << depth) : 0u);
  header.biSizeImage = static_cast<uint32_t>(s);
  header.biHeight = static_cast<int32_t>(height);

  if (4ull * n > file->Remaining()) return RefuseAndClose(file, BmpMessageTooShort, name);
  // Pixels the file does not hold beyond a few bytes: a damaged picture, not a short one.
  const uint64_t pixelStart = start + FileHeader->bfOffBits;
  const uint64_t present = pixelStart < file->Size() ? file->Size() - pixelStart : 0;
  if (present < s && s - present > BmpMissingBytesTolerated(static_cast<uint64_t>(stride)))
    return RefuseAndClose(file, BmpMessageTooShort, name);
  uint8_t* info = new (std::nothrow) uint8_t[40 + 4 * static_cast<size_t>(n)];
  uint8_t* pixels = NewPixelBytes(s);
  if (!info || !pixels) {
    delete[] info;
    DeletePixelBytes(pixels);
    return RefuseAndClose(file, BmpMessageTooLarge, name);
  }
  std::memcpy(info, &header, 40);
  if (n) file->Read(info + 40, 4 * static_cast<size_t>(n));  // fits: checked above
  delete[] reinterpret_cast<uint8_t*>(Info);
  Info = reinterpret_cast<BitmapInfoHeader*>(info);
  Colours = n ? info + 40 : nullptr;

  size_t read = 0;
  if (file->Seek(start + FileHeader->bfOffBits)) {
    read = s ? file->Read(pixels, static_cast<size_t>(s)) : 0;
  } else {
    // Pixel data said to begin beyond the end: nothing to read, and the next record
    // cannot begin before the end either.
    file->Seek(file->Size());
  }
  if (read < s) {
    std::memset(pixels + read, 0, static_cast<size_t>(s - read));
    ShowNotice(1, BmpMessageIncomplete, name);
  }
  if (topDown && height > 1) {
    // Swap rows in place, padding included (it travels with its row).
    const size_t rowBytes = static_cast<size_t>(stride);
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
  DeletePixelBytes(Pixels);
  Pixels = pixels;

  delete[] Name;
  Name = nullptr;
  if (name) {
    size_t len = std::strlen(name);
    Name = new (std::nothrow) char[len + 1];
    if (Name) std::memcpy(Name, name, len + 1);
  }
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

Image* Image::ReadNamedBmp(ByteSource* file, Image** chainHead) {
  if (!file) return nullptr;
  char nameBuffer[BmpNameCapacity + 1];
  uint32_t length = 0;
  if (!file->ReadU32(&length)) return RefuseAndClose(file, BmpMessageTooShort, nullptr);
  if (length > static_cast<uint32_t>(BmpNameCapacity)) return RefuseAndClose(file, BmpMessageTooShort, nullptr);
  if (file->Read(nameBuffer, length) < length) return RefuseAndClose(file, BmpMessageTooShort, nullptr);
  nameBuffer[length] = 0;  // a name stored without its zero still ends here
  return ReadBmp(file, chainHead, nameBuffer);
}

int ReadBmpFromMemory(const void* data, size_t size, const char* name, Image* out) {
  if (!out) return 0;
  out->Free();
  MemorySource source(data, size);
  Image* chain = nullptr;
  Image* copy = out->ReadBmp(&source, &chain, name);
  FreeImageChain(&chain);
  return copy ? 1 : 0;
}
