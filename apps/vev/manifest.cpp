/*
 * Translates between stored projects or actors and their JSON manifests, in both directions. The
 * decoders take a Manifest that carries the folder, the picture options, the list of files and the
 * error; each returns 1, or 0 at the first failure, when the target may be half filled. Pictures
 * and sounds are read while decoding, so the flag that tells whether they are embedded is decoded
 * before them. The encoders hand every picture, frame and track to ManifestParts and write its
 * file name into the JSON. Names and flags are encoded so that the decoders give back the same
 * bytes and numbers.
 */
#include "apps/vev/manifest.h"

#include <cstdlib>
#include <cstring>

#include "apps/vev/pictures.h"
#include "apps/vev/vev_tool.h"
#include "project/actor.h"

// ---------------------------------------------------------------- names, flags and settings
// Names are kept as the exact stored bytes. A name of printable ASCII (with the terminating
// zero the field normally carries) is written as a plain string; anything else as
// {"hex": "..."} so that the bytes survive a round trip.
bool Printable(const std::string& s) {
  // Only the bytes 0x20 to 0x7E pass; an empty string passes too.
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// With zeroTerminated the plain form is used only if the last byte is a zero and the rest is
// printable, because DecodeName() adds that zero back. "ab" stored without its zero therefore
// becomes {"hex": "6162"}, which is decoded without adding one.
Json EncodeName(const std::string& stored, bool zeroTerminated) {
  if (zeroTerminated) {
    if (!stored.empty() && stored.back() == '\0' && Printable(stored.substr(0, stored.size() - 1)))
      return stored.substr(0, stored.size() - 1);
  } else if (Printable(stored)) {
    return stored;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : stored) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return Json{{"hex", hex}};
}

// For display, extensions and file lookups only: it stops at the first zero and turns other
// unprintable bytes into '?', so the stored name cannot be recovered from the result. EncodeName()
// is the one that keeps the bytes.
std::string ShowName(const std::string& stored) {
  std::string out;
  for (unsigned char c : stored) {
    if (c == 0) break;
    out += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
  }
  return out;
}

// Only 0 and 1 become booleans. Another value stays a number, so that DecodeU32() returns exactly
// what was stored.
Json EncodeFlag(uint32_t v) {
  if (v == 0) return false;
  if (v == 1) return true;
  return v;
}

Json EncodeSettings(const StoredProject& p) {
  Json settings;
  for (int i = 0; i < SettingCount; ++i) {
    // This entry is written unsigned and the others signed, so a stored 0xFFFFFFFF reads as -1
    // elsewhere. DecodeU32() takes both forms and gives back the same 32 bits.
    if (i == 18)
      settings[SettingNames[i]] = p.Settings[i];
    else
      settings[SettingNames[i]] = static_cast<int32_t>(p.Settings[i]);
  }
  return settings;
}

// The first bytes win over the name: data that starts with "MThd" is MIDI even if it is called
// "a.wav". The extension decides only when the data is empty or has neither mark.
std::string TrackKind(const std::string& name, const std::vector<uint8_t>& data) {
  if (data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0) return "MIDI";
  if (data.size() >= 4 && std::memcmp(data.data(), "RIFF", 4) == 0) return "WAV";
  std::string ext = LowerExtension(ShowName(name));
  if (ext == ".mid" || ext == ".midi" || ext == ".rmi") return "MIDI";
  if (ext == ".wav") return "WAV";
  return "unknown";
}

// ---------------------------------------------------------------- reading a manifest
namespace {

// Turns a manifest name back into stored bytes. A null or missing name gives an empty one, or a
// single zero where the field is zero-terminated. The text form gets its zero added, while the hex
// form is taken as it stands and has to bring its own.
int DecodeName(Manifest* m, const Json& j, bool zeroTerminated, std::string* out, const char* what) {
  if (j.is_null()) {
    *out = zeroTerminated ? std::string(1, '\0') : std::string();
    return 1;
  }
  if (j.is_string()) {
    *out = j.get<std::string>();
    // A zero inside the text would end the name early for a reader that stops there, as ShowName()
    // does. Only the hex form can carry one.
    if (out->find('\0') != std::string::npos) return m->Fail(std::string(what) + ": name holds a zero byte");
    if (zeroTerminated) out->push_back('\0');
  } else if (j.is_object() && j.contains("hex") && j["hex"].is_string()) {
    std::string hex = j["hex"].get<std::string>();
    // The even length is what lets the loop read hex[i + 1] without a further check.
    if (hex.size() % 2) return m->Fail(std::string(what) + ": odd hex name");
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
      auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
      if (hi < 0 || lo < 0) return m->Fail(std::string(what) + ": bad hex name");
      // Two digits make one byte: "4a" gives 4 * 16 + 10 = 74.
      out->push_back(static_cast<char>(hi * 16 + lo));
    }
  } else {
    return m->Fail(std::string(what) + ": a name must be a string or {\"hex\": ...}");
  }
  // The 256 counts the terminating zero, which leaves 255 bytes for the name itself.
  if (out->size() > (zeroTerminated ? 256u : MaxStoredNameLength))
    return m->Fail(std::string(what) + ": name longer than 255 bytes");
  return 1;
}

// Reads one number from an object. A missing key, a null, or a j that is not an object gives the
// fallback; a value of the wrong type is an error, so a mistake in a manifest is not silently
// replaced. A fraction such as 1.5 is refused because it is not an integer.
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
    // Negative numbers are let in because EncodeSettings() writes them: -1 becomes 0xFFFFFFFF.
    if (n < INT32_MIN || n > int64_t(UINT32_MAX)) return m->Fail(std::string(key) + ": out of range");
    *out = static_cast<uint32_t>(n);
    return 1;
  }
  if (v.is_string()) {  // "0x..." or "#rrggbb" (a colour: red in the lowest byte)
    std::string s = v.get<std::string>();
    unsigned long value = 0;
    char* end = nullptr;
    // The outer two bytes change places: "#ff8000" is read as 0xFF8000 and stored as 0x0080FF,
    // with red 0xFF lowest. The length test sends a shorter form to the number branch, which
    // refuses the '#'.
    if (s.size() == 7 && s[0] == '#') {
      value = std::strtoul(s.c_str() + 1, &end, 16);
      if (*end) return m->Fail(std::string(key) + ": bad colour");
      *out = static_cast<uint32_t>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
      return 1;
    }
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is octal 8 and "10" is ten. The empty
    // string needs its own test, as it leaves *end at zero just like a complete number.
    value = std::strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end || value > UINT32_MAX) return m->Fail(std::string(key) + ": bad number");
    *out = static_cast<uint32_t>(value);
    return 1;
  }
  return m->Fail(std::string(key) + ": expected a number");
}

// An edition or version: a 16-bit signed field that the player refuses above 1 (a later
// one than it reads), so that a manifest asking for one would build a movie nothing plays.
int DecodeEdition(Manifest* m, const Json& j, const char* key, int16_t* out) {
  uint32_t v = 1;
  if (!DecodeU32(m, j, key, 1, &v)) return 0;
  const int16_t stored = static_cast<int16_t>(v);
  // A negative 16-bit number arrives with its upper half set: -3 is 0xFFFFFFFD and passes. Values
  // from 0x8000 to 0xFFFF pass as well and are stored as the negative number with those bits,
  // 40000 as -25536. 2 is refused by the second test.
  if ((v > 0xFFFF && v < 0xFFFF8000u) || stored > 1)
    return m->Fail(std::string(key) + ": 1 or less (a later one is not read by the player)");
  *out = stored;
  return 1;
}

// A BMP as it is, or a PNG, GIF (its first frame) or JPEG made into one. Backdrops fit the
// display mode as asked, whatever their format: a BMP that is to fit is read like the others.
int LoadBmpFile(Manifest* m, const std::string& relative, StoredBmp* bmp, const Json& fit, bool backdrop) {
  std::string path = JoinPath(m->Folder, relative);
  std::string error;
  // Noted before the read, so a file that is missing is in the list too.
  m->Files.push_back(path);
  if (!ReadWholeFile(path, &bmp->Bytes, &error)) return m->Fail(error);
  std::string kind = SniffPicture(bmp->Bytes);
  // The entry's own "fit" and "size" win over the values in m. A preview starts from "keep", so
  // --backdrop-fit does not reach it.
  std::string fitName = backdrop ? m->BackdropFit : "keep", size = m->ModeSize;
  if (fit.is_object()) {
    if (fit.contains("fit") && fit["fit"].is_string()) fitName = fit["fit"].get<std::string>();
    if (fit.contains("size") && fit["size"].is_string()) size = fit["size"].get<std::string>();
  }
  BackdropFit how = BackdropFit::Keep;
  int w = 0, h = 0;
  if (!ParseBackdropFit(fitName, &how)) return m->Fail(relative + ": fit is keep, scale or letterbox");
  // The size is checked even when the fit is keep, so a misspelt one is reported either way.
  if (!ParseModeSize(size, &w, &h))
    return m->Fail(relative + ": size is a display mode: 640x480, 800x600, 1024x768, 1152x882, 1280x1024 or 1600x1200");
  std::vector<RgbaPicture> frames(1);
  if (kind == "bmp") {
    // The one way a BMP keeps its exact bytes; with any other fit it is decoded and built anew.
    if (how == BackdropFit::Keep) {
      if (!CheckBmpFile(bmp, &error)) return m->Fail(relative + ": " + error);
      return 1;
    }
    if (!ReadBmpPicture(bmp->Bytes, &frames[0], &error)) return m->Fail(relative + ": " + error);
  } else if (IsImportedPictureName(path) || !kind.empty()) {
    if (!ReadPictureFile(path, &frames, &error)) return m->Fail(error);
  } else {
    // Neither the contents nor the name point to a known picture format, so CheckBmpFile() decides
    // and supplies the message.
    if (!CheckBmpFile(bmp, &error)) return m->Fail(relative + ": " + error);
    return 1;
  }
  // Only the first picture is used, so of an animated GIF just the first frame counts. A
  // successful read has to leave at least one.
  if (!BackdropToBmp(frames[0], how, w, h, &bmp->Bytes, &error)) return m->Fail(relative + ": " + error);
  if (!CheckBmpFile(bmp, &error)) return m->Fail(relative + ": " + error);
  return 1;
}

// The frames one frame entry gives: a BMP as it is, a PNG or JPEG made into one, every frame of
// a GIF. Each is named after the file (or the entry's own name), numbered when there are several.
int LoadFrames(Manifest* m, const std::string& relative, const Json& name, const StoredActor& a,
               std::vector<StoredFrame>* out) {
  std::string path = JoinPath(m->Folder, relative);
  // Both kinds of slash separate folders here. "walk/Cat.GIF" gives the base "Cat.GIF" and, with
  // the four characters of its extension cut, the stem "Cat".
  size_t slash = relative.find_last_of("/\\");
  std::string base = slash == std::string::npos ? relative : relative.substr(slash + 1);
  std::string ext = LowerExtension(base);
  std::string stem = base.substr(0, base.size() - ext.size());
  std::vector<uint8_t> bytes;
  std::string error;
  m->Files.push_back(path);
  if (!ReadWholeFile(path, &bytes, &error)) return m->Fail(error);
  std::string kind = SniffPicture(bytes);
  // A file of unknown contents is treated as a BMP unless its name claims an imported format;
  // CheckBmpFile() then accepts or refuses it.
  if (kind == "bmp" || (kind.empty() && !IsImportedPictureName(base))) {
    StoredFrame frame;
    // The frame's own file name, as the authoring tool names frames.
    if (!DecodeName(m, name.is_null() ? Json(base) : name, true, &frame.Name, "frame name")) return 0;
    frame.Picture.Bytes = std::move(bytes);
    if (!CheckBmpFile(&frame.Picture, &error)) return m->Fail(relative + ": " + error);
    out->push_back(std::move(frame));
    return 1;
  }
  std::vector<RgbaPicture> pictures;
  if (!ReadPictureFile(path, &pictures, &error)) return m->Fail(error);
  // The key and tolerance come from the actor, so DecodeActor() has to have read them before its
  // frames. The list being filled belongs to that same actor, but only these two fields are read
  // from it here.
  KeyRule rule;
  for (int k = 0; k < 3; ++k) rule.Key[k] = a.Key[k];
  rule.Tolerance = a.Tolerance;
  // The entry's name replaces the file's as the stem: "Run.bmp" for a GIF of two frames gives
  // "Run-1.bmp" and "Run-2.bmp". A hex name cannot be numbered, so several frames then keep the
  // stem of the file.
  if (name.is_string()) {
    std::string given = name.get<std::string>();
    std::string gext = LowerExtension(given);
    stem = given.substr(0, given.size() - gext.size());
  }
  long nudged = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    StoredFrame frame;
    std::string frameName = pictures.size() == 1 ? stem + ".bmp" : stem + "-" + std::to_string(i + 1) + ".bmp";
    // A single picture takes the entry's name exactly as given, hex form included and with no
    // ".bmp" added.
    if (pictures.size() == 1 && !name.is_null()) {
      if (!DecodeName(m, name, true, &frame.Name, "frame name")) return 0;
    } else if (!DecodeName(m, Json(frameName), true, &frame.Name, "frame name")) {
      return 0;
    }
    // nudged is passed to every frame of the file, and one note after the loop reports it.
    if (!FrameToBmp(pictures[i], rule, m->AlphaThreshold, &frame.Picture.Bytes, &nudged, &error))
      return m->Fail(relative + ": " + error);
    if (!CheckBmpFile(&frame.Picture, &error)) return m->Fail(relative + ": " + error);
    out->push_back(std::move(frame));
  }
  if (nudged)
    m->Notes.push_back(relative + ": " + std::to_string(nudged) +
                       " opaque pixel(s) in the key colour nudged to the nearest colour that shows");
  return 1;
}

// Sound tracks are WAV files, or for the background MIDI files; ".bin" keeps the bytes of a
// track that vev unpack could not name.
int LoadDataFile(Manifest* m, const std::string& relative, std::vector<uint8_t>* data) {
  std::string error;
  std::string path = JoinPath(m->Folder, relative);
  m->Files.push_back(path);
  if (!ReadWholeFile(path, data, &error)) return m->Fail(error);
  // The contents decide, not the extension: a WAV needs "RIFF" at the start and "WAVE" at byte 8,
  // hence at least 12 bytes. The size tests come first because they keep memcmp inside the data.
  const bool wav =
      data->size() >= 12 && std::memcmp(data->data(), "RIFF", 4) == 0 && std::memcmp(data->data() + 8, "WAVE", 4) == 0;
  const bool midi = data->size() >= 4 && std::memcmp(data->data(), "MThd", 4) == 0;
  if (!wav && !midi && LowerExtension(path) != ".bin")
    return m->Fail(relative +
                   ": not a WAV or MIDI file; sound tracks are WAV (.wav), and the background may "
                   "also be MIDI (.mid)");
  return 1;
}

// A null stands for an absent picture. An object may also say "absent" or give another "kind", and
// then no file is asked for.
int DecodePicture(Manifest* m, const Json& j, uint32_t embedded, StoredPicture* p, const char* what) {
  if (j.is_null()) {
    p->Absent = 1;
    return 1;
  }
  if (!j.is_object()) return m->Fail(std::string(what) + ": expected an object or null");
  if (!DecodeU32(m, j, "absent", 0, &p->Absent) || !DecodeU32(m, j, "kind", 0, &p->Kind)) return 0;
  // A file is read only for a picture that is present, embedded and of kind 0; for the others the
  // flags are all there is.
  if (p->Absent || !embedded || p->Kind != 0) return 1;
  if (!j.contains("file") || !j["file"].is_string()) return m->Fail(std::string(what) + ": needs a file");
  // The word in what is more than message text: exactly "backdrop" turns on the backdrop options,
  // so rewording it at the call would switch them off.
  return LoadBmpFile(m, j["file"].get<std::string>(), &p->Picture, j, std::strcmp(what, "backdrop") == 0);
}

int DecodeSettings(Manifest* m, const Json& j, StoredProject* p) {
  Json settings = j.value("settings", Json::object());
  if (!settings.is_object()) return m->Fail("settings: an object");
  // Every key is checked before any value is read, so that a misspelt setting is an error.
  // Otherwise it would pass unnoticed and the real one would become 0, the fallback for settings
  // left out.
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    bool known = false;
    for (const char* name : SettingNames) known = known || it.key() == name;
    if (!known) return m->Fail("settings: unknown setting " + it.key());
  }
  for (int i = 0; i < SettingCount; ++i)
    if (!DecodeU32(m, settings, SettingNames[i], 0, &p->Settings[i])) return 0;
  return 1;
}
}  // namespace

// Also called for each embedded actor of a project, hence its own test for an object. The key and
// tolerance are read before the frames because LoadFrames() applies them to PNG, GIF and JPEG
// pixels.
int DecodeActor(Manifest* m, const Json& j, StoredActor* a) {
  if (!j.is_object()) return m->Fail("an actor must be an object");
  if (!DecodeEdition(m, j, "version", &a->Version)) return 0;
  if (!DecodeU32(m, j, "keep_width", 0, &a->KeepWidth) || !DecodeU32(m, j, "reserved", 0, &a->Reserved) ||
      !DecodeU32(m, j, "tolerance", 0, &a->Tolerance))
    return 0;
  // Without "key_bgr" the key that the StoredActor started with stays.
  if (j.contains("key_bgr")) {
    const Json& k = j["key_bgr"];
    if (!k.is_array() || k.size() != 3) return m->Fail("key_bgr: three numbers (blue, green, red)");
    for (int i = 0; i < 3; ++i) {
      if (!k[i].is_number_integer()) return m->Fail("key_bgr: three numbers");
      a->Key[i] = static_cast<uint32_t>(k[i].get<int64_t>());
    }
  }
  if (!DecodeName(m, j.value("name", Json()), false, &a->Name, "actor name")) return 0;
  if (!j.contains("frames") || !j["frames"].is_array()) return m->Fail("an actor needs a frames list");
  for (const Json& f : j["frames"]) {
    std::string file;
    if (f.is_string()) {
      file = f.get<std::string>();
    } else if (f.is_object() && f.contains("file") && f["file"].is_string()) {
      file = f["file"].get<std::string>();
    } else {
      return m->Fail("a frame is a file name or {\"file\": ..., \"name\": ...}");
    }
    Json name = f.is_object() && f.contains("name") ? f["name"] : Json();
    // One entry may add several frames, as a GIF does, so the actor can end up with more frames
    // than the list has entries.
    if (!LoadFrames(m, file, name, *a, &a->Frames)) return 0;
  }
  return 1;
}

int DecodeProject(Manifest* m, const Json& j, StoredProject* p) {
  if (!DecodeEdition(m, j, "edition", &p->Edition)) return 0;
  // These come first because tracks, pictures and actors below all depend on Embedded, which is 1
  // when the manifest leaves it out.
  if (!DecodeU32(m, j, "embedded", 1, &p->Settings.Embedded) ||
      !DecodeU32(m, j, "over_desktop", 0, &p->Settings.OverDesktop) ||
      !DecodeU32(m, j, "loop_background", 0, &p->Settings.LoopBackground))
    return 0;
  Json names = j.value("sound_names", Json::array());
  if (!names.is_array() || names.size() > 4) return m->Fail("sound_names: up to four names");
  // Names missing from a short list are decoded from null and become empty, so all four are set.
  for (size_t i = 0; i < 4; ++i)
    if (!DecodeName(m, i < names.size() ? names[i] : Json(), false, &p->SoundName[i], "sound name")) return 0;
  Json tracks = j.value("tracks", Json());
  if (tracks.is_null()) {
    p->TracksFlag = 0;
  } else {
    // A list must have all four tracks, since a track's place in it is its number; an unused one
    // is written as null.
    if (!tracks.is_array() || tracks.size() != 4) return m->Fail("tracks: null or a list of four");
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
      // A track that is absent or lies in a separate file has no bytes in the project, so a "file"
      // given for it is not read.
      if (t.Absent || !p->Settings.Embedded) continue;
      if (!tj.contains("file") || !tj["file"].is_string()) return m->Fail("an embedded track needs a file");
      if (!LoadDataFile(m, tj["file"].get<std::string>(), &t.Data)) return 0;
    }
  }
  if (!DecodeName(m, j.value("backdrop_name", Json()), false, &p->BackdropName, "backdrop name")) return 0;
  Json backdrop = j.value("backdrop", Json());
  if (backdrop.is_null()) {
    p->BackdropFlag = 0;
  } else {
    // EncodeProjectManifest() writes this flag only when it is neither 0 nor 1: a null backdrop
    // stands for 0 and a present one for 1.
    if (!DecodeU32(m, j, "backdrop_flag", 1, &p->BackdropFlag)) return 0;
    if (!DecodePicture(m, backdrop, p->Settings.Embedded, &p->Backdrop, "backdrop")) return 0;
  }
  if (!DecodeName(m, j.value("preview_name", Json()), false, &p->PreviewName, "preview name")) return 0;
  if (!DecodePicture(m, j.value("preview", Json()), p->Settings.Embedded, &p->Preview, "preview")) return 0;
  if (!DecodeSettings(m, j, p)) return 0;
  Json actors = j.value("actors", Json::array());
  if (!actors.is_array()) return m->Fail("actors: a list");
  for (const Json& a : actors) {
    // Embedded actors are whole objects, the others just zero-terminated file names. Each is
    // decoded in place in the element just added, so a failure leaves a partly filled last one
    // behind.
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

// ---------------------------------------------------------------- writing a manifest
namespace {
// The folder has to end with a slash, as it is simply put before "frame1.bmp" and so on. The same
// relative path goes to Store() and into the manifest, which is how the two stay in step.
int EncodeActor(ManifestParts* u, const StoredActor& a, const std::string& folder, Json* out) {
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
    std::string file = folder + "frame" + std::to_string(k++) + ".bmp";
    if (!u->Store(file, f.Picture.Bytes)) return 0;
    frames.push_back(Json{{"name", EncodeName(f.Name, true)}, {"file", file}});
  }
  j["frames"] = frames;
  *out = j;
  return 1;
}

// Answers the JSON directly and reports trouble through *ok, which it only ever clears. One
// variable can therefore serve several calls and be tested once after them.
Json EncodePicture(ManifestParts* u, const StoredPicture& p, uint32_t embedded, const std::string& file, int* ok) {
  Json j;
  if (p.Absent) {
    j["absent"] = EncodeFlag(p.Absent);
    return j;
  }
  // The empty object says present but not embedded. A null would be read back as absent.
  if (!embedded) return Json::object();
  if (p.Kind != 0) {
    j["kind"] = p.Kind;
    return j;
  }
  if (!u->Store(file, p.Picture.Bytes)) *ok = 0;
  j["file"] = file;
  return j;
}
}  // namespace

// *out is set only when everything was stored; after a failure some parts may already have been
// handed to u.
int EncodeProjectManifest(const StoredProject& p, ManifestParts* u, Json* out) {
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
    // Written only when it differs from 1, the value DecodeProject() assumes for a list of tracks.
    if (p.TracksFlag != 1) j["tracks_flag"] = p.TracksFlag;
    Json tracks = Json::array();
    for (int i = 0; i < 4; ++i) {
      const StoredTrack& t = p.Tracks[i];
      // A null is read back as exactly 1, so any other non-zero value is written out as a number.
      if (t.Absent == 1) {
        tracks.push_back(nullptr);
      } else if (t.Absent) {
        tracks.push_back(Json{{"absent", t.Absent}});
      } else if (!p.Settings.Embedded) {
        tracks.push_back(Json::object());
      } else {
        // The kind picks the extension: the first track with "MThd" data becomes "track1.mid". An
        // unknown one gets ".bin", which LoadDataFile() accepts whatever its contents.
        std::string kind = TrackKind(p.SoundName[i], t.Data);
        std::string file = "track" + std::to_string(i + 1) +
                           (kind == "MIDI"  ? ".mid"
                            : kind == "WAV" ? ".wav"
                                            : ".bin");
        if (!u->Store(file, t.Data)) return 0;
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
    j["backdrop"] = EncodePicture(u, p.Backdrop, p.Settings.Embedded, "backdrop.bmp", &ok);
  }
  j["preview_name"] = EncodeName(p.PreviewName, false);
  j["preview"] = EncodePicture(u, p.Preview, p.Settings.Embedded, "preview.bmp", &ok);
  // Covers both the backdrop and the preview, whose failures were only noted in ok.
  if (!ok) return 0;
  j["settings"] = EncodeSettings(p);
  Json actors = Json::array();
  if (p.Settings.Embedded) {
    int k = 1;
    for (const StoredActor& a : p.Actors) {
      Json aj;
      if (!EncodeActor(u, a, "actor" + std::to_string(k++) + "/", &aj)) return 0;
      actors.push_back(aj);
    }
  } else {
    for (const std::string& n : p.ActorFiles) actors.push_back(EncodeName(n, true));
  }
  j["actors"] = actors;
  *out = j;
  return 1;
}

int EncodeActorManifest(const StoredActor& a, ManifestParts* parts, Json* out) {
  Json j;
  if (!EncodeActor(parts, a, "frames/", &j)) return 0;
  Json top;
  // EncodeActor() leaves "format" out because it also writes the actors inside a project; here the
  // actor's keys are copied into an object that has it.
  top["format"] = "actor";
  for (auto it = j.begin(); it != j.end(); ++it) top[it.key()] = it.value();
  *out = top;
  return 1;
}

// Answers 1 when the option was taken, 0 when the id is not a picture option and a negative number
// after reporting a bad value. The minus relies on Problem() returning a positive status. The
// value must not be null, which OptionValue::Required ensures in the table of vev make.
int TakePictureOption(int id, const char* value, Manifest* m) {
  if (id == OptAlphaThreshold) {
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    // The first test catches an empty value, which would otherwise pass as 0; *end catches
    // trailing text, as in "50%".
    if (!*value || *end || v < 0 || v > 100) return -Problem("--alpha-threshold takes a percentage, 0 to 100");
    m->AlphaThreshold = static_cast<int>(v);
  } else if (id == OptBackdropFit) {
    BackdropFit fit;
    if (!ParseBackdropFit(value, &fit)) return -Problem("--backdrop-fit is keep, scale or letterbox");
    // The text is kept, not the parsed result: LoadBmpFile() parses it again, because the manifest
    // may put its own word in its place. The parse here only reports a bad option early.
    m->BackdropFit = value;
  } else if (id == OptMode) {
    int w = 0, h = 0;
    if (!ParseModeSize(value, &w, &h))
      return -Problem("--mode is one of 640x480, 800x600, 1024x768, 1152x882, 1280x1024, 1600x1200");
    m->ModeSize = value;
  } else {
    return 0;
  }
  return 1;
}
