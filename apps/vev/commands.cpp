// vev info, vev unpack and vev make.
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/vev/vev_tool.h"
#include "platform/platform.h"
#include "project/actor.h"
#include "project/file_util.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"

using Json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------- names and flags in JSON
// Names are kept as the exact stored bytes. A name of printable ASCII (with the terminating
// zero the field normally carries) is written as a plain string; anything else as
// {"hex": "..."} so that the bytes survive a round trip.
bool Printable(const std::string& s) {
  // The bytes are walked as unsigned char so that values of 0x80 and up compare as large numbers
  // and are refused; a signed char would make them negative. An empty string passes, so an empty
  // name counts as printable.
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Turns stored bytes into the JSON form that DecodeName reads back with the same zeroTerminated
// value. With it set, the bytes "a.bmp" plus a zero become the string "a.bmp", while "a.bmp"
// without its zero takes the hex form, because a plain string promises that the zero was there.
Json EncodeName(const std::string& stored, bool zeroTerminated) {
  if (zeroTerminated) {
    // The terminator is cut off before the test, since a zero is not printable. A second zero
    // inside the name therefore fails the test, and "a", 0, "b", 0 becomes hex 61006200. A field
    // with no bytes at all also goes to hex, which keeps it apart from the plain "" that stands
    // for a lone zero.
    if (!stored.empty() && stored.back() == '\0' && Printable(stored.substr(0, stored.size() - 1)))
      return stored.substr(0, stored.size() - 1);
  } else if (Printable(stored)) {
    return stored;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // Unsigned again, because a negative char shifted right would index before the start of digits.
  // The byte 0xE9 gives digits[14] and digits[9], "e9".
  for (unsigned char c : stored) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return Json{{"hex", hex}};
}

// Text of a stored name for display.
std::string ShowName(const std::string& stored) {
  // The result is lossy: text stops at the first zero and bytes outside printable ASCII turn into
  // '?'. It cannot be turned back into the stored bytes, so the manifest uses EncodeName instead.
  std::string out;
  for (unsigned char c : stored) {
    if (c == 0) break;
    out += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
  }
  return out;
}

// Keeps the usual 0 and 1 readable as false and true, yet lets an odd value such as 2 survive as a
// number. DecodeU32 accepts both forms.
Json EncodeFlag(uint32_t v) {
  if (v == 0) return false;
  if (v == 1) return true;
  return v;
}

// Context handed through the Decode and Load helpers: the base folder for file names and the first
// failure met. Fail returns 0, the helpers' failure value, so a helper can record the reason and
// give up in one statement.
struct Manifest {
  std::string Folder;  // relative paths resolve against it
  std::string Error;
  int Fail(const std::string& why) {
    // The first message wins, so a later Fail cannot replace the cause that was recorded first.
    if (Error.empty()) Error = why;
    return 0;
  }
};

// The reverse of EncodeName. The argument what names the field in error messages, and
// zeroTerminated must match what the stored field carries, because it decides whether a zero is
// added and which length limit applies.
int DecodeName(Manifest* m, const Json& j, bool zeroTerminated, std::string* out, const char* what) {
  // A missing key reaches this point as null, since callers pass a null default. It yields an
  // empty name, which in a terminated field is still one zero byte.
  if (j.is_null()) {
    *out = zeroTerminated ? std::string(1, '\0') : std::string();
    return 1;
  }
  if (j.is_string()) {
    *out = j.get<std::string>();
    // A plain string may not hold a zero, since the terminator has to be the only one; names with
    // inner zeros must use the hex form.
    if (out->find('\0') != std::string::npos) return m->Fail(std::string(what) + ": name holds a zero byte");
    if (zeroTerminated) out->push_back('\0');
  } else if (j.is_object() && j.contains("hex") && j["hex"].is_string()) {
    // Hex bytes are taken exactly as given and get no terminator added, so a terminated name
    // written in hex has to include its own 00.
    std::string hex = j["hex"].get<std::string>();
    if (hex.size() % 2) return m->Fail(std::string(what) + ": odd hex name");
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
      auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      // Two digits make one byte, high half first: "4a" gives 4 and 10, so 4 * 16 + 10 = 74, the
      // letter J. Upper and lower case digits are both accepted.
      int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
      if (hi < 0 || lo < 0) return m->Fail(std::string(what) + ": bad hex name");
      out->push_back(static_cast<char>(hi * 16 + lo));
    }
  } else {
    return m->Fail(std::string(what) + ": a name must be a string or {\"hex\": ...}");
  }
  // The size is measured after the terminator has been added, so 256 here means 255 characters and
  // the zero.
  if (out->size() > (zeroTerminated ? 256u : MaxStoredNameLength))
    return m->Fail(std::string(what) + ": name longer than 255 bytes");
  return 1;
}

// Reads one 32-bit value from an object in whichever form the manifest uses: boolean, integer or
// string. The fallback applies when the key is missing or null; a value of any other type is an
// error and does not fall back.
int DecodeU32(Manifest* m, const Json& j, const char* key, uint32_t fallback, uint32_t* out) {
  if (!j.is_object() || !j.contains(key) || j[key].is_null()) {
    *out = fallback;
    return 1;
  }
  const Json& v = j[key];
  if (v.is_boolean()) {
    *out = v.get<bool>() ? 1 : 0;
    return 1;
  }
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    // Negative numbers are accepted because unpacking writes most settings as signed. A setting
    // written as -1 comes back here and is stored as 0xFFFFFFFF, the same 32 bits it had before.
    if (n < INT32_MIN || n > int64_t(UINT32_MAX)) return m->Fail(std::string(key) + ": out of range");
    *out = static_cast<uint32_t>(n);
    return 1;
  }
  if (v.is_string()) {  // "0x..." or "#rrggbb" (a colour: red in the lowest byte)
    std::string s = v.get<std::string>();
    unsigned long value = 0;
    char* end = nullptr;
    // The digits are in red, green, blue order but the stored value has red lowest, so the outer
    // bytes change places. "#ff8000" parses as 0xff8000 and is stored as 0x0080ff.
    if (s.size() == 7 && s[0] == '#') {
      value = std::strtoul(s.c_str() + 1, &end, 16);
      if (*end) return m->Fail(std::string(key) + ": bad colour");
      *out = static_cast<uint32_t>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
      return 1;
    }
    // Base 0 lets the prefix choose the base, so "0x10" is 16, "16" is 16 and "010" is octal 8.
    value = std::strtoul(s.c_str(), &end, 0);
    // The empty string needs its own test: strtoul would return 0 with end already at the closing
    // zero, which looks like a complete number.
    if (s.empty() || *end || value > UINT32_MAX) return m->Fail(std::string(key) + ": bad number");
    *out = static_cast<uint32_t>(value);
    return 1;
  }
  return m->Fail(std::string(key) + ": expected a number");
}

// ---------------------------------------------------------------- pictures and data files
int LoadBmpFile(Manifest* m, const std::string& relative, StoredBmp* bmp) {
  std::string path = JoinPath(m->Folder, relative);
  std::string error;
  std::string ext = LowerExtension(path);
  // A PNG is converted into BMP bytes, while a file with another extension is read as it stands.
  // Both paths fill the same Bytes, so DescribeBmp below checks the result either way and a file
  // that is not a usable BMP is rejected there.
  if (ext == ".png") {
    if (!PngToBmp(path, &bmp->Bytes, &error)) return m->Fail(error);
  } else if (!ReadWholeFile(path, &bmp->Bytes, &error)) {
    return m->Fail(error);
  }
  if (!DescribeBmp(bmp, &error)) return m->Fail(relative + ": " + error);
  return 1;
}

// Track data is stored byte for byte with no look at its format; the file's extension makes no
// difference here.
int LoadDataFile(Manifest* m, const std::string& relative, std::vector<uint8_t>* data) {
  std::string error;
  if (!ReadWholeFile(JoinPath(m->Folder, relative), data, &error)) return m->Fail(error);
  return 1;
}

// Serves both an actor manifest and an actor object nested in a project manifest, so it does not
// look at "format". On failure the actor may be half filled and the caller must drop it.
int DecodeActor(Manifest* m, const Json& j, StoredActor* a) {
  if (!j.is_object()) return m->Fail("an actor must be an object");
  uint32_t version = 1;
  if (!DecodeU32(m, j, "version", 1, &version)) return 0;
  // The value passes through 32 bits and is narrowed to 16. A version of -1 becomes 0xFFFFFFFF in
  // DecodeU32 and is -1 again after the cast.
  a->Version = static_cast<int16_t>(version);
  if (!DecodeU32(m, j, "keep_width", 0, &a->KeepWidth) || !DecodeU32(m, j, "reserved", 0, &a->Reserved) ||
      !DecodeU32(m, j, "tolerance", 0, &a->Tolerance))
    return 0;
  // The key is optional and leaves the actor's initial values in place when missing. When present
  // it needs exactly three integers in the order blue, green, red, the reverse of the "#rrggbb"
  // order.
  if (j.contains("key_bgr")) {
    const Json& k = j["key_bgr"];
    if (!k.is_array() || k.size() != 3) return m->Fail("key_bgr: three numbers (blue, green, red)");
    for (int i = 0; i < 3; ++i) {
      if (!k[i].is_number_integer()) return m->Fail("key_bgr: three numbers");
      a->Key[i] = static_cast<uint32_t>(k[i].get<int64_t>());
    }
  }
  // Actor names are stored without a terminator, unlike the frame names below, so the flag differs
  // between the two calls.
  if (!DecodeName(m, j.value("name", Json()), false, &a->Name, "actor name")) return 0;
  if (!j.contains("frames") || !j["frames"].is_array()) return m->Fail("an actor needs a frames list");
  for (const Json& f : j["frames"]) {
    StoredFrame frame;
    std::string file;
    // A frame may be given as just its file name; the object form adds a stored name that differs
    // from the file's.
    if (f.is_string()) {
      file = f.get<std::string>();
    } else if (f.is_object() && f.contains("file") && f["file"].is_string()) {
      file = f["file"].get<std::string>();
    } else {
      return m->Fail("a frame is a file name or {\"file\": ..., \"name\": ...}");
    }
    Json name = f.is_object() && f.contains("name") ? f["name"] : Json();
    if (name.is_null()) {
      // The frame's own file name, as the authoring tool names frames.
      size_t slash = file.find_last_of("/\\");
      std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
      // A converted picture gets a name that fits its stored form: "walk/Step1.png" is first cut
      // to "Step1.png" and then becomes "Step1.bmp". The four characters removed are the extension
      // and its dot.
      if (LowerExtension(base) == ".png") base = base.substr(0, base.size() - 4) + ".bmp";
      name = base;
    }
    if (!DecodeName(m, name, true, &frame.Name, "frame name")) return 0;
    if (!LoadBmpFile(m, file, &frame.Picture)) return 0;
    a->Frames.push_back(std::move(frame));
  }
  return 1;
}

// Fills one picture slot from null or an object. The embedded argument comes from the project's
// settings and decides whether picture bytes are expected at all.
int DecodePicture(Manifest* m, const Json& j, uint32_t embedded, StoredPicture* p, const char* what) {
  if (j.is_null()) {
    p->Absent = 1;
    return 1;
  }
  if (!j.is_object()) return m->Fail(std::string(what) + ": expected an object or null");
  if (!DecodeU32(m, j, "absent", 0, &p->Absent) || !DecodeU32(m, j, "kind", 0, &p->Kind)) return 0;
  // In these cases no picture bytes are loaded, so no file is asked for, and a "file" key that is
  // present anyway is not read.
  if (p->Absent || !embedded || p->Kind != 0) return 1;
  if (!j.contains("file") || !j["file"].is_string()) return m->Fail(std::string(what) + ": needs a file");
  return LoadBmpFile(m, j["file"].get<std::string>(), &p->Picture);
}

// Fills the project in dependency order: the embedded setting has to be known before the tracks,
// pictures and actors, because it decides whether they are read from files or merely named. A
// failure leaves the project partly filled, and VevMake then stops without writing it.
int DecodeProject(Manifest* m, const Json& j, StoredProject* p) {
  uint32_t edition = 1;
  if (!DecodeU32(m, j, "edition", 1, &edition)) return 0;
  p->Edition = static_cast<int16_t>(edition);
  if (!DecodeU32(m, j, "embedded", 1, &p->Settings.Embedded) || !DecodeU32(m, j, "over_desktop", 0, &p->Settings.OverDesktop) ||
      !DecodeU32(m, j, "loop_background", 0, &p->Settings.LoopBackground))
    return 0;
  Json names = j.value("sound_names", Json::array());
  if (!names.is_array() || names.size() > 4) return m->Fail("sound_names: up to four names");
  // A short list is padded with empty names, so two given names fill slots 0 and 1 and leave slots
  // 2 and 3 empty. The track list below has no such padding and must hold four items.
  for (size_t i = 0; i < 4; ++i)
    if (!DecodeName(m, i < names.size() ? names[i] : Json(), false, &p->SoundName[i], "sound name")) return 0;
  Json tracks = j.value("tracks", Json());
  // A null list clears the flag for the whole group, which differs from a list of four nulls: that
  // keeps the flag set and marks each track absent.
  if (tracks.is_null()) {
    p->TracksFlag = 0;
  } else {
    if (!tracks.is_array() || tracks.size() != 4) return m->Fail("tracks: null or a list of four");
    // The default of 1 covers the usual case; "tracks_flag" lets another nonzero value survive a
    // round trip.
    if (!DecodeU32(m, j, "tracks_flag", 1, &p->TracksFlag)) return 0;
    for (size_t i = 0; i < 4; ++i) {
      StoredTrack& t = p->Tracks[i];
      const Json& tj = tracks[i];
      if (tj.is_null()) {
        t.Absent = 1;
        continue;
      }
      if (!tj.is_object()) return m->Fail("a track is null or an object");
      if (!DecodeU32(m, tj, "absent", 0, &t.Absent)) return 0;
      // A track that is not embedded carries no data here; its file is known only through the
      // matching entry in sound_names.
      if (t.Absent || !p->Settings.Embedded) continue;
      if (!tj.contains("file") || !tj["file"].is_string()) return m->Fail("an embedded track needs a file");
      if (!LoadDataFile(m, tj["file"].get<std::string>(), &t.Data)) return 0;
    }
  }
  if (!DecodeName(m, j.value("backdrop_name", Json()), false, &p->BackdropName, "backdrop name")) return 0;
  Json backdrop = j.value("backdrop", Json());
  // Null here clears the backdrop flag, so no picture record is described. An object with "absent"
  // set instead keeps the flag and marks the picture absent. The preview further down has no flag,
  // so its null goes to DecodePicture and becomes an absent picture.
  if (backdrop.is_null()) {
    p->BackdropFlag = 0;
  } else {
    if (!DecodeU32(m, j, "backdrop_flag", 1, &p->BackdropFlag)) return 0;
    if (!DecodePicture(m, backdrop, p->Settings.Embedded, &p->Backdrop, "backdrop")) return 0;
  }
  if (!DecodeName(m, j.value("preview_name", Json()), false, &p->PreviewName, "preview name")) return 0;
  if (!DecodePicture(m, j.value("preview", Json()), p->Settings.Embedded, &p->Preview, "preview")) return 0;
  Json settings = j.value("settings", Json::object());
  if (!settings.is_object()) return m->Fail("settings: an object");
  // Keys are checked before values are read because a missing setting silently becomes 0. Without
  // this check a misspelt name would be ignored and its setting zeroed.
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    bool known = false;
    for (const char* name : SettingNames) known = known || it.key() == name;
    if (!known) return m->Fail("settings: unknown setting " + it.key());
  }
  for (int i = 0; i < SettingCount; ++i)
    if (!DecodeU32(m, settings, SettingNames[i], 0, &p->Settings[i])) return 0;
  Json actors = j.value("actors", Json::array());
  if (!actors.is_array()) return m->Fail("actors: a list");
  for (const Json& a : actors) {
    // The same list has two shapes: full actor objects when embedded, file names when not. Each
    // new element is appended first and then filled in place.
    if (p->Settings.Embedded) {
      p->Actors.emplace_back();
      if (!DecodeActor(m, a, &p->Actors.back())) return 0;
    } else {
      p->ActorFiles.emplace_back();
      if (!DecodeName(m, a, true, &p->ActorFiles.back(), "actor file")) return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- describing a model
std::string TrackKind(const std::string& name, const std::vector<uint8_t>& data) {
  // The first bytes decide before the extension does, so data starting with "MThd" is MIDI even
  // under a .wav name. The size test keeps memcmp inside short or empty data. Callers that have no
  // data pass an empty vector and get a verdict from the name alone.
  if (data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0) return "MIDI";
  if (data.size() >= 4 && std::memcmp(data.data(), "RIFF", 4) == 0) return "WAV";
  std::string ext = LowerExtension(ShowName(name));
  if (ext == ".mid" || ext == ".midi" || ext == ".rmi") return "MIDI";
  if (ext == ".wav") return "WAV";
  return "unknown";
}

Json DescribeBmpJson(const StoredBmp& b) {
  Json j;
  j["width"] = b.Width;
  j["height"] = b.Height;
  j["bits"] = b.BitCount;
  j["bytes"] = b.Bytes.size();
  // The key is added only when the picture is truncated; PrintBmp tests for its presence and not
  // for its value.
  if (b.Truncated) j["truncated"] = true;
  return j;
}

// Builds the object that is printed as JSON or handed to PrintActor, so a key renamed here must be
// renamed there too. "frames" is the count and "frame_list" holds the details.
Json DescribeActor(const StoredActor& a) {
  Json j;
  j["name"] = ShowName(a.Name);
  j["version"] = a.Version;
  j["frames"] = a.Frames.size();
  j["key_bgr"] = {a.Key[0], a.Key[1], a.Key[2]};
  j["tolerance"] = a.Tolerance;
  j["keep_width"] = a.KeepWidth;
  Json frames = Json::array();
  for (const StoredFrame& f : a.Frames) {
    Json fj = DescribeBmpJson(f.Picture);
    fj["name"] = ShowName(f.Name);
    frames.push_back(fj);
  }
  j["frame_list"] = frames;
  return j;
}

// Returns a plain string when there are no picture details to show and an object otherwise;
// PrintBmp tells the two apart by type.
Json DescribePicture(const StoredPicture& p, uint32_t embedded) {
  if (p.Absent) return "absent";
  if (!embedded) return "not embedded";
  if (p.Kind != 0) return "kind " + std::to_string(p.Kind);
  return DescribeBmpJson(p.Picture);
}

// One description serves both outputs: --json dumps it and PrintProject reads the same keys back
// with fixed types. Changing a key or its type here can make the printing code throw.
Json DescribeProject(const StoredProject& p) {
  Json j;
  j["format"] = "project";
  j["edition"] = p.Edition;
  j["embedded"] = p.Settings.Embedded != 0;
  j["over_desktop"] = p.Settings.OverDesktop != 0;
  j["loop_background"] = p.Settings.LoopBackground != 0;
  Json tracks = Json::array();
  for (int i = 0; i < 4; ++i) {
    Json t;
    t["name"] = ShowName(p.SoundName[i]);
    // Absence is tested before embedding, so a missing track is never reported as a separate file.
    if (!p.TracksFlag || p.Tracks[i].Absent) {
      t["state"] = "absent";
    } else if (p.Settings.Embedded) {
      t["state"] = "embedded";
      t["kind"] = TrackKind(p.SoundName[i], p.Tracks[i].Data);
      t["bytes"] = p.Tracks[i].Data.size();
    } else {
      t["state"] = "file";
      t["kind"] = TrackKind(p.SoundName[i], {});
    }
    tracks.push_back(t);
  }
  j["tracks"] = tracks;
  j["backdrop_name"] = ShowName(p.BackdropName);
  j["backdrop"] = p.BackdropFlag ? DescribePicture(p.Backdrop, p.Settings.Embedded) : Json("none");
  j["preview_name"] = ShowName(p.PreviewName);
  j["preview"] = DescribePicture(p.Preview, p.Settings.Embedded);
  Json settings;
  for (int i = 0; i < SettingCount; ++i) {
    // The setting at index 18 stays unsigned and the others are shown signed, so stored bits
    // 0xFFFFFFFF read as -1 in those. The index is a position in SettingNames, so reordering that
    // list means changing this test and the same one in UnpackProject.
    if (i == 18)
      settings[SettingNames[i]] = p.Settings[i];
    else
      settings[SettingNames[i]] = static_cast<int32_t>(p.Settings[i]);
  }
  j["settings"] = settings;
  Json actors = Json::array();
  if (p.Settings.Embedded)
    for (const StoredActor& a : p.Actors) actors.push_back(DescribeActor(a));
  else
    for (const std::string& name : p.ActorFiles) actors.push_back(ShowName(name));
  j["actors"] = actors;
  return j;
}

// Prints no line end, so that the caller can put a label before it and choose what follows.
void PrintBmp(const Json& b) {
  if (b.is_string()) {
    std::printf("%s", b.get<std::string>().c_str());
    return;
  }
  std::printf("%dx%d, %d bits, %llu bytes%s", b["width"].get<int>(), b["height"].get<int>(), b["bits"].get<int>(),
              static_cast<unsigned long long>(b["bytes"].get<uint64_t>()), b.contains("truncated") ? " (truncated)" : "");
}

void PrintActor(const Json& a, const char* indent) {
  std::printf("%s\"%s\": %llu frame(s), key (b %u, g %u, r %u) tolerance %u\n", indent,
              a["name"].get<std::string>().c_str(), static_cast<unsigned long long>(a["frames"].get<uint64_t>()),
              a["key_bgr"][0].get<unsigned>(), a["key_bgr"][1].get<unsigned>(), a["key_bgr"][2].get<unsigned>(),
              a["tolerance"].get<unsigned>());
  for (const Json& f : a["frame_list"]) {
    std::printf("%s  frame \"%s\": ", indent, f["name"].get<std::string>().c_str());
    PrintBmp(f);
    std::printf("\n");
  }
}

// Works from the JSON built by DescribeProject and never sees the stored project, so whatever
// should be printed must be added there first.
void PrintProject(const Json& j) {
  std::printf("project, edition %d, %s, over desktop %s, loop background %s\n", j["edition"].get<int>(),
              j["embedded"].get<bool>() ? "embedded" : "not embedded (names separate files)",
              j["over_desktop"].get<bool>() ? "on" : "off", j["loop_background"].get<bool>() ? "on" : "off");
  std::printf("tracks:\n");
  int i = 1;
  for (const Json& t : j["tracks"]) {
    std::printf("  %d \"%s\": %s", i++, t["name"].get<std::string>().c_str(), t["state"].get<std::string>().c_str());
    // "kind" is missing for absent tracks and "bytes" is present for embedded ones alone, hence
    // the tests before reading.
    if (t.contains("kind")) std::printf(", %s", t["kind"].get<std::string>().c_str());
    if (t.contains("bytes")) std::printf(", %llu bytes", static_cast<unsigned long long>(t["bytes"].get<uint64_t>()));
    std::printf("\n");
  }
  std::printf("backdrop \"%s\": ", j["backdrop_name"].get<std::string>().c_str());
  PrintBmp(j["backdrop"]);
  std::printf("\npreview \"%s\": ", j["preview_name"].get<std::string>().c_str());
  PrintBmp(j["preview"]);
  std::printf("\nsettings:\n");
  for (auto it = j["settings"].begin(); it != j["settings"].end(); ++it) {
    // Shown in hex and split into parts with red in the lowest byte: 0x0080ff prints as red 255,
    // green 128, blue 0.
    if (it.key() == "BackgroundColour")
      std::printf("  %-17s 0x%06x (red %u, green %u, blue %u)\n", it.key().c_str(), it.value().get<unsigned>(),
                  it.value().get<unsigned>() & 0xFF, (it.value().get<unsigned>() >> 8) & 0xFF,
                  (it.value().get<unsigned>() >> 16) & 0xFF);
    else
      std::printf("  %-17s %d\n", it.key().c_str(), it.value().get<int>());
  }
  std::printf("actors (%llu):\n", static_cast<unsigned long long>(j["actors"].size()));
  for (const Json& a : j["actors"]) {
    // A string is the name of a separate actor file, an object is an embedded actor.
    if (a.is_string())
      std::printf("  file \"%s\"\n", a.get<std::string>().c_str());
    else
      PrintActor(a, "  ");
  }
}

// Describes the archive without extracting it to disk. The directory is read from path, while
// bytes, the same file already in memory, supplies the trailing size field.
int DescribePacked(const std::string& path, const std::vector<uint8_t>& bytes, Json* out, std::string* error) {
  ZipDirectory* dir = ZipReadDirectory(path.c_str());
  if (!dir) {
    *error = "the archive's directory cannot be read";
    return 0;
  }
  Json j;
  j["format"] = "packed";
  uint32_t declared = 0;
  if (bytes.size() >= 4) {
    // The last four bytes of the file are read as a little-endian number, so 10 27 00 00 gives
    // 0x2710 = 10000. Widening to uint32_t before the shift keeps a top byte of 0x80 or more from
    // overflowing a signed int. A file under four bytes reports 0.
    const uint8_t* t = bytes.data() + bytes.size() - 4;
    declared = uint32_t(t[0]) | (uint32_t(t[1]) << 8) | (uint32_t(t[2]) << 16) | (uint32_t(t[3]) << 24);
  }
  j["declared_unpacked_size"] = declared;
  Json entries = Json::array();
  bool hasProject = false;
  Json inner;
  for (size_t i = 0; i < dir->Entries.size(); ++i) {
    const ZipEntry& e = dir->Entries[i];
    // A null inner means that no project entry has been tried yet. Each branch below sets it to a
    // string or an object, so the first entry of that name is used, even when damaged, and later
    // duplicates are just listed.
    if (e.Name == PackedProjectName && inner.is_null()) {
      std::vector<uint8_t> project;
      StoredProject p;
      std::string why;
      // A project that cannot be read does not fail the command: the reason is stored as a string
      // in place of the description, and VevInfo prints it beside the entry list.
      if (!ZipReadEntry(dir, i, ToolMaxFileBytes, &project))
        inner = "damaged entry";
      else if (!ParseProject(project, &p, &why))
        inner = why;
      else
        inner = DescribeProject(p);
    }
    Json ej;
    ej["name"] = Printable(e.Name) ? e.Name : std::string("(unprintable name)");
    ej["method"] = e.Method == 0 ? "stored" : e.Method == 8 ? "deflated" : "method " + std::to_string(e.Method);
    ej["size"] = e.UncompressedSize;
    ej["compressed"] = e.CompressedSize;
    // True when the name passes ZipNameIsSafe and the entry is not a link. The text listing marks
    // the other entries as not extracted.
    ej["safe"] = ZipNameIsSafe(e.Name) && !ZipEntryIsLink(e);
    hasProject = hasProject || e.Name == PackedProjectName;
    entries.push_back(ej);
  }
  // The loop holds references into the directory and has no early return, so this one release
  // after it is enough.
  ZipFreeDirectory(dir);
  j["entries"] = entries;
  j["holds_project"] = hasProject;
  if (!inner.is_null()) j["project"] = inner;
  *out = j;
  return 1;
}

// Help that was asked for goes to stdout with exit status 0. A wrong command line sends the same
// text to stderr with status 2, which keeps it apart from the 1 used for failures. The two usage
// functions below work alike.
int InfoUsage(FILE* out) {
  std::fprintf(out,
               "usage: vev info FILE [--json]\n"
               "  Prints a project's or actor's header, names, settings, tracks, pictures and actors;\n"
               "  for a packed project its entries and the declared unpacked size.\n"
               "  --json  the same as JSON\n");
  return out == stdout ? 0 : 2;
}

int UnpackUsage(FILE* out) {
  std::fprintf(out,
               "usage: vev unpack FILE DIR\n"
               "  Writes DIR/movie.json (a manifest vev make reads back) and every picture (.bmp),\n"
               "  track and actor frame of a project or actor file. A packed project's entries are\n"
               "  extracted into DIR first (never outside it) and its project is unpacked as well.\n");
  return out == stdout ? 0 : 2;
}

int MakeUsage(FILE* out) {
  std::fprintf(out,
               "usage: vev make MANIFEST -o FILE [--packed]\n"
               "  Builds a project or actor file from a manifest (\"format\": \"project\" or \"actor\").\n"
               "  Paths in the manifest are relative to its folder; PNG frames are stored as BMP.\n"
               "  --packed  writes a packed project: a ZIP holding \"TSNxxx.vev\", the files it names\n"
               "            that lie beside the manifest, and the manifest's \"pack_files\"\n");
  return out == stdout ? 0 : 2;
}

// Returns a process exit status, where 1 means failure. The helpers use 1 for success, so
// returning this value from a helper would report the opposite; they return Complain or an
// explicit 0.
int Problem(const std::string& what) {
  std::fprintf(stderr, "vev: %s\n", what.c_str());
  return 1;
}

// The same, for helpers that answer 1 or 0.
int Complain(const std::string& what) {
  Problem(what);
  return 0;
}

// Reads the file and determines its kind from its contents, not its extension. It prints its own
// message on failure, so callers just return 1.
int LoadModelFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* kind) {
  std::string error;
  if (!ReadWholeFile(path, bytes, &error)) return Complain(error);
  *kind = SniffKind(*bytes);
  if (kind->empty()) {
    Problem(path + ": not a project, actor or packed project file");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- unpacking a model
struct Unpacker {
  // Output folder. The relative names given to Write are joined to it, and the manifest lands
  // there too, so the same names resolve when the manifest is read back.
  std::string Dir;
  std::string Error;
  int Write(const std::string& relative, const std::vector<uint8_t>& data) {
    // The parent folder is made before the file. For "actor1/frame1.bmp" it is "actor1"; a name
    // with no folder part skips this step.
    std::string folder = FolderOf(relative);
    if (!folder.empty()) folder.pop_back();  // Windows refuses a folder named with its trailing separator
    if (!folder.empty() && !MakeFolder(JoinPath(Dir, folder).c_str())) {
      Error = "cannot make " + JoinPath(Dir, folder);
      return 0;
    }
    return WriteWholeFile(JoinPath(Dir, relative), data, &Error);
  }
};

// Writes the frames and returns the actor's JSON without saving it, so the caller can nest it in a
// project or use it as a whole manifest. The folder argument must end in a slash, since file names
// are appended directly.
int UnpackActor(Unpacker* u, const StoredActor& a, const std::string& folder, Json* out) {
  Json j;
  j["name"] = EncodeName(a.Name, false);
  j["version"] = a.Version;
  j["keep_width"] = a.KeepWidth;
  j["reserved"] = a.Reserved;
  j["key_bgr"] = {a.Key[0], a.Key[1], a.Key[2]};
  j["tolerance"] = a.Tolerance;
  Json frames = Json::array();
  int k = 1;
  for (const StoredFrame& f : a.Frames) {
    // File names come from a counter and not from the stored frame names, so duplicate or
    // unprintable names cannot collide or steer the path. The stored name is kept in the manifest
    // beside the file.
    std::string file = folder + "frame" + std::to_string(k++) + ".bmp";
    if (!u->Write(file, f.Picture.Bytes)) return 0;
    frames.push_back(Json{{"name", EncodeName(f.Name, true)}, {"file", file}});
  }
  j["frames"] = frames;
  *out = j;
  return 1;
}

// Returns the JSON in every case and reports a failed write by clearing *ok. It never sets *ok
// back to 1, so the caller can share one flag between several pictures and test it once.
Json UnpackPicture(Unpacker* u, const StoredPicture& p, uint32_t embedded, const std::string& file, int* ok) {
  Json j;
  if (p.Absent) {
    j["absent"] = EncodeFlag(p.Absent);
    return j;
  }
  // An empty object and not null: DecodePicture would turn null into an absent picture, and for
  // the backdrop it would clear the flag as well.
  if (!embedded) return Json::object();
  if (p.Kind != 0) {
    j["kind"] = p.Kind;
    return j;
  }
  if (!u->Write(file, p.Picture.Bytes)) *ok = 0;
  j["file"] = file;
  return j;
}

// Writes the keys that DecodeProject reads, so the two have to change together. Values that equal
// the reader's defaults may be left out, as with the two group flags.
int UnpackProject(Unpacker* u, const StoredProject& p) {
  Json j;
  j["format"] = "project";
  j["edition"] = p.Edition;
  j["embedded"] = EncodeFlag(p.Settings.Embedded);
  j["over_desktop"] = EncodeFlag(p.Settings.OverDesktop);
  Json names = Json::array();
  for (const std::string& n : p.SoundName) names.push_back(EncodeName(n, false));
  j["sound_names"] = names;
  j["loop_background"] = EncodeFlag(p.Settings.LoopBackground);
  if (!p.TracksFlag) {
    j["tracks"] = nullptr;
  } else {
    if (p.TracksFlag != 1) j["tracks_flag"] = p.TracksFlag;
    Json tracks = Json::array();
    for (int i = 0; i < 4; ++i) {
      const StoredTrack& t = p.Tracks[i];
      // Three states without data are kept apart: an absent value of 1 becomes null, another
      // nonzero value such as 2 becomes an object holding it, and a present track that is not
      // embedded becomes an empty object.
      if (t.Absent == 1) {
        tracks.push_back(nullptr);
      } else if (t.Absent) {
        tracks.push_back(Json{{"absent", t.Absent}});
      } else if (!p.Settings.Embedded) {
        tracks.push_back(Json::object());
      } else {
        std::string kind = TrackKind(p.SoundName[i], t.Data);
        // The extension helps the person opening the file; making a project reads the track back
        // as plain bytes whatever it is called.
        std::string file = "track" + std::to_string(i + 1) + (kind == "MIDI" ? ".mid" : kind == "WAV" ? ".wav" : ".bin");
        if (!u->Write(file, t.Data)) return 0;
        tracks.push_back(Json{{"file", file}});
      }
    }
    j["tracks"] = tracks;
  }
  int ok = 1;
  j["backdrop_name"] = EncodeName(p.BackdropName, false);
  if (!p.BackdropFlag) {
    j["backdrop"] = nullptr;
  } else {
    if (p.BackdropFlag != 1) j["backdrop_flag"] = p.BackdropFlag;
    j["backdrop"] = UnpackPicture(u, p.Backdrop, p.Settings.Embedded, "backdrop.bmp", &ok);
  }
  j["preview_name"] = EncodeName(p.PreviewName, false);
  j["preview"] = UnpackPicture(u, p.Preview, p.Settings.Embedded, "preview.bmp", &ok);
  // Covers both pictures above. Stopping here means that no manifest is written that points to a
  // picture which could not be saved.
  if (!ok) return 0;
  Json settings;
  for (int i = 0; i < SettingCount; ++i) {
    if (i == 18)
      settings[SettingNames[i]] = p.Settings[i];
    else
      settings[SettingNames[i]] = static_cast<int32_t>(p.Settings[i]);
  }
  j["settings"] = settings;
  Json actors = Json::array();
  if (p.Settings.Embedded) {
    int k = 1;
    for (const StoredActor& a : p.Actors) {
      Json aj;
      if (!UnpackActor(u, a, "actor" + std::to_string(k++) + "/", &aj)) return 0;
      actors.push_back(aj);
    }
  } else {
    for (const std::string& n : p.ActorFiles) actors.push_back(EncodeName(n, true));
  }
  j["actors"] = actors;
  // The manifest is written last, after the files it refers to. Its names are printable ASCII or
  // hex by way of EncodeName, so dump does not meet invalid UTF-8, which would make it throw.
  std::string text = j.dump(2) + "\n";
  return u->Write("movie.json", std::vector<uint8_t>(text.begin(), text.end()));
}

// Anything other than "project" is parsed as an actor, so the caller must deal with "packed"
// first. Errors are printed here and the caller only turns the result into an exit status.
int UnpackBytes(Unpacker* u, const std::string& path, const std::vector<uint8_t>& bytes, const std::string& kind) {
  std::string error;
  if (kind == "project") {
    StoredProject p;
    if (!ParseProject(bytes, &p, &error)) return Complain(path + ": " + error);
    if (!UnpackProject(u, p)) return Complain(u->Error);
    return 1;
  }
  StoredActor a;
  if (!ParseActor(bytes, &a, &error)) return Complain(path + ": " + error);
  Json j;
  if (!UnpackActor(u, a, "frames/", &j)) return Complain(u->Error);
  Json top;
  top["format"] = "actor";
  // The actor's keys are copied behind "format" because this JSON type keeps insertion order,
  // which puts the format at the top of the file.
  for (auto it = j.begin(); it != j.end(); ++it) top[it.key()] = it.value();
  std::string text = top.dump(2) + "\n";
  if (!u->Write("movie.json", std::vector<uint8_t>(text.begin(), text.end()))) return Complain(u->Error);
  return 1;
}

}  // namespace

int VevInfo(int argc, char** argv) {
  std::string file;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return InfoUsage(stdout);
    if (a == "--json")
      json = true;
    else if (!a.empty() && a[0] == '-')
      return InfoUsage(stderr);
    else if (file.empty())
      file = a;
    else
      return InfoUsage(stderr);
  }
  if (file.empty()) return InfoUsage(stderr);
  std::vector<uint8_t> bytes;
  std::string kind, error;
  if (!LoadModelFile(file, &bytes, &kind)) return 1;
  Json j;
  // Each branch fills the same j, which is then either dumped or printed, so the two outputs
  // describe the same data.
  if (kind == "packed") {
    if (!DescribePacked(file, bytes, &j, &error)) return Problem(file + ": " + error);
  } else if (kind == "project") {
    StoredProject p;
    if (!ParseProject(bytes, &p, &error)) return Problem(file + ": " + error);
    j = DescribeProject(p);
  } else {
    StoredActor a;
    if (!ParseActor(bytes, &a, &error)) return Problem(file + ": " + error);
    j = DescribeActor(a);
    j["format"] = "actor";
  }
  if (json) {
    // The replace handler swaps invalid UTF-8 for a substitute character. The default handler
    // would throw and end the command without output.
    std::printf("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return 0;
  }
  std::printf("%s: ", file.c_str());
  if (kind == "packed") {
    std::printf("packed project, declared unpacked size %u bytes%s\n", j["declared_unpacked_size"].get<unsigned>(),
                j["holds_project"].get<bool>() ? "" : " (no TSNxxx.vev at its top level)");
    for (const Json& e : j["entries"])
      std::printf("  %-28s %10llu bytes, %s%s\n", e["name"].get<std::string>().c_str(),
                  static_cast<unsigned long long>(e["size"].get<uint64_t>()), e["method"].get<std::string>().c_str(),
                  e["safe"].get<bool>() ? "" : " (unsafe: not extracted)");
    if (j.contains("project")) {
      std::printf("%s holds: ", PackedProjectName);
      // A string here is the failure reason left by DescribePacked; an object is a full
      // description.
      if (j["project"].is_string())
        std::printf("a damaged project (%s)\n", j["project"].get<std::string>().c_str());
      else
        PrintProject(j["project"]);
    }
  } else if (kind == "project") {
    PrintProject(j);
  } else {
    std::printf("actor, version %d, keep width %u\n", j["version"].get<int>(), j["keep_width"].get<unsigned>());
    PrintActor(j, "  ");
  }
  return 0;
}

int VevUnpack(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return UnpackUsage(stdout);
    if (!a.empty() && a[0] == '-') return UnpackUsage(stderr);
    args.push_back(a);
  }
  if (args.size() != 2) return UnpackUsage(stderr);
  const std::string& file = args[0];
  Unpacker u;
  u.Dir = args[1];
  std::vector<uint8_t> bytes;
  std::string kind;
  if (!LoadModelFile(file, &bytes, &kind)) return 1;
  // The folder is made after the input has been recognised, so an unusable file does not leave an
  // empty folder behind.
  if (!MakeFolder(u.Dir.c_str())) return Problem("cannot make folder " + u.Dir);
  if (kind != "packed") return UnpackBytes(&u, file, bytes, kind) ? 0 : 1;

  // A packed project: its entries, extracted by the player's own rules, then its project.
  ZipDirectory* dir = ZipReadDirectory(file.c_str());
  if (!dir) return Problem(file + ": the archive's directory cannot be read");
  char noted[4096] = {};
  // ZipExtractAll takes no target folder and works in the current directory, so that is switched
  // for the call. The archive's directory is read before the switch, while a relative file name
  // still resolves.
  PlatformGetCurrentDirectory(noted, sizeof noted);
  if (!PlatformSetCurrentDirectory(u.Dir.c_str())) {
    ZipFreeDirectory(dir);
    return Problem("cannot enter " + u.Dir);
  }
  ZipExtractReport report;
  ZipExtractAll(dir, UnpackHardLimit, &report);
  ZipFreeDirectory(dir);
  // The old directory must be back before u.Dir is used again. With a relative "out", the join
  // below would otherwise look in out/out.
  PlatformSetCurrentDirectory(noted);
  // Skipped or damaged entries are counted but do not fail the command by themselves; what matters
  // next is whether the project file can be read.
  std::fprintf(stderr, "vev: extracted %d entries (%d unsafe, %d damaged, %d unsupported, %d not writable)\n",
               report.Extracted, report.Unsafe, report.Damaged, report.Unsupported, report.WriteFailures);
  std::string inner = JoinPath(u.Dir, PackedProjectName);
  std::vector<uint8_t> project;
  std::string error;
  if (!ReadWholeFile(inner, &project, &error)) return Problem(file + ": no " + std::string(PackedProjectName));
  // The kind must be exactly a project, so an archive inside the archive is refused and not
  // unpacked in turn.
  if (SniffKind(project) != "project") return Problem(inner + ": not a project");
  return UnpackBytes(&u, inner, project, "project") ? 0 : 1;
}

// Reads and checks everything in memory before the output is opened, so a mistake in the manifest
// leaves an existing output file as it was.
int VevMake(int argc, char** argv) {
  std::string manifestPath, output;
  bool packed = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return MakeUsage(stdout);
    if (a == "--packed") {
      packed = true;
    } else if (a == "-o" || a == "--output") {
      // The option needs a value after it; the increment below consumes that value so the loop
      // does not take it for the manifest.
      if (i + 1 >= argc) return MakeUsage(stderr);
      output = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return MakeUsage(stderr);
    } else if (manifestPath.empty()) {
      manifestPath = a;
    } else {
      return MakeUsage(stderr);
    }
  }
  if (manifestPath.empty() || output.empty()) return MakeUsage(stderr);
  std::vector<uint8_t> text;
  std::string error;
  if (!ReadWholeFile(manifestPath, &text, &error)) return Problem(error);
  // The last argument turns exceptions off, so bad syntax yields a discarded value that the next
  // line tests.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Problem(manifestPath + ": not valid JSON");
  Manifest m;
  // File names in the manifest resolve against this folder, while the output path is used as
  // typed, relative to the current directory.
  m.Folder = FolderOf(manifestPath);
  std::string format = "project";
  if (j.contains("format")) {
    if (!j["format"].is_string()) return Problem(manifestPath + ": format must be \"project\" or \"actor\"");
    format = j["format"].get<std::string>();
  }
  std::vector<uint8_t> bytes;
  if (format == "actor") {
    if (packed) return Problem("--packed makes projects only");
    StoredActor a;
    if (!DecodeActor(&m, j, &a)) return Problem(manifestPath + ": " + m.Error);
    bytes = WriteActor(a);
  } else if (format == "project") {
    StoredProject p;
    if (!DecodeProject(&m, j, &p)) return Problem(manifestPath + ": " + m.Error);
    bytes = WriteProject(p);
    if (packed) {
      std::vector<PackedEntry> entries;
      // The project goes in first. The duplicate check below then sees its name as taken, so a
      // listed file of the same name cannot add a second copy.
      entries.push_back(PackedEntry{PackedProjectName, bytes, 1});
      std::vector<std::string> names;
      // The files the project names, where they lie beside the manifest.
      if (!p.Settings.Embedded) {
        for (const std::string& n : p.ActorFiles) names.push_back(ShowName(n));
        for (int i = 0; i < 4; ++i)
          if (p.TracksFlag && !p.Tracks[i].Absent) names.push_back(ShowName(p.SoundName[i]));
      }
      std::vector<std::string> listed;
      Json extra = j.value("pack_files", Json::array());
      if (!extra.is_array()) return Problem("pack_files: a list of file names");
      for (const Json& e : extra) {
        if (!e.is_string()) return Problem("pack_files: a list of file names");
        listed.push_back(e.get<std::string>());
      }
      // One loop walks two lists: names taken from the project, then the manifest's own list. With
      // 3 names and 2 listed files, i = 3 reads listed[0] and is the first required one.
      for (size_t i = 0; i < names.size() + listed.size(); ++i) {
        bool required = i >= names.size();
        std::string name = required ? listed[i - names.size()] : names[i];
        // Separators are made uniform before the checks, so "a\b.vev" and "a/b.vev" count as the
        // same entry and are stored with the ZIP format's forward slash.
        for (char& c : name)
          if (c == '\\') c = '/';
        // An empty name counts as already seen and is skipped, as happens for a track that has no
        // sound name. The comparison with earlier entries is exact, including case.
        bool seen = name.empty();
        for (const PackedEntry& e : entries) seen = seen || e.Name == name;
        if (seen) continue;
        if (!ZipNameIsSafe(name)) return Problem(name + ": not a name that may be packed (absolute or with ..)");
        std::string path = JoinPath(m.Folder, name);
        std::vector<uint8_t> data;
        // A file named only by the project may be missing and is then left out, but one listed in
        // "pack_files" was asked for and must exist. A file that exists and cannot be read is an
        // error in both cases.
        if (!RegularFileSize(path.c_str(), nullptr)) {
          if (required) return Problem("cannot find " + path);
          continue;
        }
        if (!ReadWholeFile(path, &data, &error)) return Problem(error);
        entries.push_back(PackedEntry{name, data, 1});
      }
      // The archive replaces the plain project in bytes; the project itself is already held as the
      // first entry.
      bytes = WritePackedProject(entries);
    }
  } else {
    return Problem(manifestPath + ": format must be \"project\" or \"actor\"");
  }
  if (!WriteWholeFile(output, bytes, &error)) return Problem(error);
  return 0;
}
