/*
 * Reads a content folder into assets, template trees and scene trees, which callers look up or
 * clone. load() takes build.json, assets, templates and scenes in that order, because later steps
 * name things from earlier ones. Each object file gets a FileScope: parseObject() builds the tree,
 * setField() stores plain values at once and queues values that name objects, and resolve()
 * assigns the queue when the whole tree exists. Templates also load on demand, recursively, when
 * an object or field names one. Content that breaks a rule is refused with a ContentError naming
 * the file and place.
 */
#include "platform/content/ContentLibrary.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

#include "platform/animation/AnimationController.h"
#include "platform/content/ContentPrefetch.h"
#include "platform/core/Clone.h"
#include "platform/core/Reflection.h"
#include "platform/core/ValueJson.h"
#include "platform/render/Render.h"

namespace qv {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A static inside a function is built on first use, so a validator can be registered from another
// file's static initialiser whatever the order in which those run. The map is shared by every
// library in the process.
std::map<std::string, TemplateValidator>& validators() {
  static std::map<std::string, TemplateValidator> v;
  return v;
}

// A text of 61 bytes or more becomes its first 57 and three dots, 60 in all, which keeps a large
// value from flooding an error message.
std::string show(const json& j) {
  std::string s = j.dump();
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

/// A long text from a file cut to a readable length for a message.
std::string shortText(const std::string& s) {
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

/// "LINE:COLUMN" (both from 1) of the byte at `index` of `text`.
std::string lineCol(const std::string& text, size_t index) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

/// Refuses text nested too deeply or with too long a list before the parser
/// (and every recursive walk after it) sees it; invalid JSON is left to the parser.
void checkShape(const std::string& text, const std::string& name) {
  // The size of this vector is the current depth, and each number counts the entries of one open
  // bracket. A count starts at 1 and each comma adds one: in [1,[2,3],4] the outer count goes to
  // 2, the inner one rises to 2 and is dropped, then the outer one reaches 3. An empty list counts
  // as 1, which does not matter for an upper limit.
  std::vector<size_t> entries;  // of each list or object open at this point
  // Brackets and commas inside a text must not count. After a backslash the next character is
  // skipped, so an escaped quote does not end the text early.
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
      continue;
    }
    switch (ch) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        // Tested before the push, so exactly kMaxNesting levels pass and the next opening bracket
        // is refused.
        if (entries.size() >= static_cast<size_t>(ContentLibrary::kMaxNesting))
          throw ContentError(name + ":" + lineCol(text, i) + ": nested deeper than " +
                             std::to_string(ContentLibrary::kMaxNesting) + " lists and objects");
        entries.push_back(1);
        break;
      case ']':
      case '}':
        // A closing bracket with nothing open is ignored here; the parser reports it with its own
        // message.
        if (!entries.empty()) entries.pop_back();
        break;
      case ',':
        if (!entries.empty() && ++entries.back() > ContentLibrary::kMaxListLength)
          throw ContentError(name + ":" + lineCol(text, i) + ": a list or object of more than " +
                             std::to_string(ContentLibrary::kMaxListLength) + " entries");
        break;
      default:
        break;
    }
  }
}

/// Reads with one piece of the value grammar; its error names the file and place.
template <class F>
auto grammar(const std::string& where, F&& read) {
  // The place in a ValueError is appended without a separator, so whoever throws one must bring it
  // along, as in ": target". An empty place puts the problem straight after the name of the field.
  try {
    return read();
  } catch (const ValueError& e) {
    throw ContentError(where + e.place + ": " + e.problem);
  }
}

float toFloat(const json& j, const std::string& where) {
  return grammar(where, [&] { return floatFromJson(j); });
}

// Optional keys of an object, checked: a key of the wrong type names itself
// instead of escaping as a JSON library error.
std::string optText(const json& o, const char* key, const std::string& fallback, const std::string& where) {
  // An absent key gives the fallback. A key that is present with null counts as the wrong type and
  // is refused; optBool works the same way.
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (!it->is_string()) throw ContentError(where + ": " + key + ": expected a text, got " + show(*it));
  return it->get<std::string>();
}

bool optBool(const json& o, const char* key, bool fallback, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (!it->is_boolean())
    throw ContentError(where + ": " + key + ": expected true or false, got " + show(*it));
  return it->get<bool>();
}

float optFloat(const json& o, const char* key, float fallback, const std::string& where) {
  auto it = o.find(key);
  return it == o.end() ? fallback : toFloat(*it, where + ": " + key);
}

/// What is wrong with a template path, or "" (relative, inside templates/).
std::string templatePathProblem(const std::string& path) {
  if (path.empty()) return "an empty template path";
  if (path.size() > ContentLibrary::kMaxTemplatePath)
    return "a template path longer than " + std::to_string(ContentLibrary::kMaxTemplatePath) + " characters";
  // The bytes are read as unsigned, so those of a UTF-8 character, all 0x80 or above, are not
  // mistaken for negative numbers below 0x20.
  for (unsigned char ch : path)
    if (ch < 0x20 || ch == 0x7f || ch == '\\')
      return "a template path with a control character or a backslash";
  size_t start = 0;
  // The comparison includes the end of the path so that a trailing slash is caught: for "a/" the
  // first part is "a", start becomes 2, and the empty part found there is refused. A leading slash
  // gives an empty first part in the same way, which rules out absolute paths.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      return "a template path must be relative and stay inside templates/";
    start = end + 1;
  }
  return "";
}

// True for the kinds whose value names objects of the file and so has to wait for resolve().
// Templates and assets are not among them, since the library can look those up while the file is
// still being parsed. A list waits if its elements would.
bool needsReferences(const TypeDesc& t) {
  switch (t.kind) {
    case Kind::Object:
    case Kind::Component:
    case Kind::Handler:
      return true;
    case Kind::List:
      return t.element && needsReferences(*t.element);
    default:
      return false;
  }
}

Vec3 parseVec(const json& j, const std::string& where) {
  return grammar(where, [&] { return vecFromJson(j); });
}

// parseObject() refuses a key that is not listed here, so a new key must be added in both places.
const std::set<std::string> kObjectKeys = {
    "name", "id", "tag", "active", "position", "rotation", "scale", "components", "children", "use", "set"};

/// "Name" or "Name[2]": a name and which of the matches (from 0).
bool splitIndex(const std::string& pick, std::string* name, size_t* index) {
  *index = 0;
  size_t open = pick.find('[');
  if (open == std::string::npos) {
    *name = pick;
    return !pick.empty();
  }
  // For "Row[2]" open is 3 and the length 6, so the check 5 > 5 fails and the digits are the one
  // character from index 4. "Row[]" has length 5, where 5 > 4 refuses it, and open == 0 refuses an
  // index without a name.
  if (pick.back() != ']' || open == 0 || open + 2 > pick.size() - 1) return false;
  std::string digits = pick.substr(open + 1, pick.size() - open - 2);
  // At most four digits, so the conversion below cannot overflow and the highest index is 9999.
  if (digits.empty() || digits.size() > 4 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return std::isdigit(ch); }))
    return false;
  *name = pick.substr(0, open);
  *index = static_cast<size_t>(std::stoul(digits));
  return true;
}

/// The component `pick` ("MeshRenderer" or "MeshRenderer[1]") of `obj`, or a ContentError.
Component* componentByPick(GameObject& obj, const std::string& pick, const std::string& where) {
  // The type name has to match exactly; a component of a derived type does not count. An
  // unregistered type and a type the object lacks get different messages, so a typing mistake can
  // be told from a missing component.
  std::string typeName;
  size_t index = 0;
  if (!splitIndex(pick, &typeName, &index))
    throw ContentError(where + ": expected a component type, or TYPE[INDEX], got \"" + shortText(pick) +
                       "\"");
  if (!TypeRegistry::instance().find(typeName))
    throw ContentError(where + ": unknown component type \"" + shortText(typeName) + "\"");
  // Raised only on a matching type, because && evaluates seen++ last. For "MeshRenderer[1]" the
  // first match compares 0 with 1 and goes on, the second compares 1 with 1 and is returned. If
  // the loop runs out, seen is the number of matches for the message, which counts from 1.
  size_t seen = 0;
  for (const auto& c : obj.components())
    if (c->type().name == typeName && seen++ == index) return c.get();
  throw ContentError(where + ": object \"" + obj.name + "\" has " +
                     (seen == 0 ? "no " + typeName + " component"
                                : std::to_string(seen) + " " + typeName + " component(s), not " +
                                      std::to_string(index + 1)));
}

/// The descendant of `root` at `path` ("Body", "Wheels/FL", "Row[1]/Cell"; "" = root itself).
GameObject* childByPath(GameObject& root, const std::string& path, const std::string& where) {
  GameObject* at = &root;
  size_t start = 0;
  // An empty path skips the loop and gives the root. Each step looks at direct children only:
  // "Row[1]/Cell" takes the second child named Row, then the first child of that one named Cell. A
  // part that is empty between two slashes is refused by splitIndex().
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name;
    size_t index = 0;
    if (!splitIndex(path.substr(start, end - start), &name, &index))
      throw ContentError(where + ": expected a child path NAME/NAME..., got \"" + shortText(path) + "\"");
    GameObject* found = nullptr;
    size_t seen = 0;
    for (int i = 0; i < at->childCount() && !found; ++i)
      if (at->child(i)->name == name && seen++ == index) found = at->child(i);
    if (!found)
      throw ContentError(where + ": object \"" + at->name + "\" has no child \"" + shortText(name) + "\"" +
                         (seen ? " number " + std::to_string(index + 1) : ""));
    at = found;
    start = end + 1;
  }
  return at;
}

}  // namespace

// One field assignment put off until resolve(). It holds plain pointers, so the component and the
// parsed JSON must both stay alive until then. Handing the tree to another unique_ptr is fine,
// because the objects themselves do not move.
struct ContentLibrary::PendingRef {
  Component* component;
  const FieldInfo* field;
  const json* value;  ///< in the file's parsed text, which outlives resolve()
  std::string where;
};

// What is known about one file while it is read. Each template and scene has its own, so ids and
// names are not visible from one file to another.
struct ContentLibrary::FileScope {
  std::string file;
  std::map<std::string, GameObject*> ids;
  // Keeps every object of a name instead of the last one, so that a reference by a name used twice
  // can be refused as ambiguous.
  std::map<std::string, std::vector<GameObject*>> names;
  /// Objects inside the copies of used templates, by name: named by
  /// references of this file when no object of its own has that name
  /// (a car's root components pointing at the wheels of the base it uses).
  std::map<std::string, std::vector<GameObject*>> copiedNames;
  std::vector<PendingRef> pending;
  size_t objects = 0;  ///< built so far, template copies included
};

ContentError::ContentError(const std::string& what)
    : std::runtime_error([&] {
        // Makes the message a single line: a byte below 0x20, and 0x7f, is written as an escape,
        // so a newline from a file's text appears as \x0a. UTF-8 bytes pass unchanged. The escape
        // itself is printable, so wrapping one ContentError's text in another does not escape it
        // again.
        std::string line;
        line.reserve(what.size());
        for (unsigned char ch : what) {
          if (ch >= 0x20 && ch != 0x7f) {
            line += static_cast<char>(ch);
          } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            line += esc;
          }
        }
        return line;
      }()) {}

json parseJsonText(const std::string& text, const std::string& name) {
  checkShape(text, name);
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // nlohmann counts the bytes it has read from 1, so byte 5 is index 4. The count can run past
    // the text when the input ends too soon, hence the limit, and a count of 0 stays at index 0
    // instead of wrapping.
    size_t pos = std::min<size_t>(e.byte, text.size());
    std::string what = e.what();
    // Drops the library's "[json.exception...]" prefix, and keeps the whole message if the phrase
    // is not found.
    auto cut = what.find("parse error");
    throw ContentError(name + ":" + lineCol(text, pos > 0 ? pos - 1 : 0) + ": invalid JSON (" +
                       (cut == std::string::npos ? what : what.substr(cut)) + ")");
  } catch (const json::exception& e) {
    // A number beyond the range of a double, and the like.
    throw ContentError(name + ": invalid JSON (" + e.what() + ")");
  }
}

json readJsonFile(const std::string& path) {
  // Only a regular file: a directory reads as nothing and a pipe or device
  // (a link to /dev/zero) would block or never end.
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) throw ContentError(path + ": cannot be read");
  if (!fs::is_regular_file(st)) throw ContentError(path + ": cannot be read (not a regular file)");
  uintmax_t size = fs::file_size(path, ec);
  if (ec) throw ContentError(path + ": cannot be read (" + ec.message() + ")");
  if (size > ContentLibrary::kMaxFileBytes)
    throw ContentError(path + ": larger than " + std::to_string(ContentLibrary::kMaxFileBytes >> 20) +
                       " MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path + ": cannot be read");
  // Read at most one byte past the limit, in case the file grew since.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The buffer is one byte larger than the reported size, so reaching the end of the file is the
  // normal case and sets eof and fail. For that reason bad() is tested, which stands for a real
  // read error.
  if (in.bad()) throw ContentError(path + ": cannot be read");
  // gcount() is what was really read, so the extra byte, or the rest of a file that has shrunk,
  // does not stay behind as zero bytes for the parser.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > ContentLibrary::kMaxFileBytes)
    throw ContentError(path + ": larger than " + std::to_string(ContentLibrary::kMaxFileBytes >> 20) +
                       " MiB");
  return parseJsonText(text, path);
}

ContentLibrary::ContentLibrary() : readAheadThreads(ContentPrefetch::defaultWorkers()) {}

// A second validator for the same kind replaces the first. loadTemplate() asks for validators as
// it reads each template, so they have to be added before load().
void ContentLibrary::addValidator(const std::string& kind, TemplateValidator v) {
  validators()[kind] = std::move(v);
}

// ---- loading -------------------------------------------------------------------

void ContentLibrary::loadWithFile(const std::string& folder, const std::string& file,
                                  const std::string& text) {
  // Stored before load() under the normalised path, the same form that readContentFile(),
  // loadTemplate() and the other lookups build. Normalising works on the text alone, so the file
  // or its folder need not exist.
  standIns_[(fs::path(folder) / file).lexically_normal().string()] = text;
  load(folder);
}

json ContentLibrary::readContentFile(const std::string& path) {
  auto it = standIns_.empty() ? standIns_.end() : standIns_.find(fs::path(path).lexically_normal().string());
  uintmax_t size = 0;
  json j;
  if (it != standIns_.end()) {
    if (it->second.size() > kMaxFileBytes)
      throw ContentError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    size = it->second.size();
    j = parseJsonText(it->second, path);
  } else {
    // The size is asked for separately because a prefetched file arrives already parsed. If it
    // cannot be read it counts as 0, and readJsonFile() reports the reason when the file itself is
    // unreadable.
    std::error_code ec;
    size = fs::file_size(path, ec);
    if (ec) size = 0;
    std::optional<json> ahead = prefetch_ ? prefetch_->takeJson(path) : std::nullopt;
    j = ahead ? std::move(*ahead) : readJsonFile(path);
  }
  bytesRead_ += size;
  if (bytesRead_ > kMaxContentBytes)
    throw ContentError(path + ": the content folder holds more than " +
                       std::to_string(kMaxContentBytes >> 20) + " MiB of files");
  return j;
}

// Adds to the file's total and the library's. A template of 10 objects counts 10 when it loads,
// and a scene using it three times adds 30 to its own total and 30 more to the library's, since
// each copy takes memory of its own.
void ContentLibrary::countObjects(FileScope& scope, size_t n) {
  scope.objects += n;
  objectsBuilt_ += n;
  if (scope.objects > kMaxObjectsPerFile)
    throw ContentError(scope.file + ": builds more than " + std::to_string(kMaxObjectsPerFile) +
                       " objects (the copies of the templates it uses included)");
  if (objectsBuilt_ > kMaxObjects)
    throw ContentError(scope.file + ": the content builds more than " + std::to_string(kMaxObjects) +
                       " objects in all");
}

// Meant for a library that has not loaded yet: the build order and the byte and object totals are
// added to, not reset, and a template already present is not read again.
void ContentLibrary::load(const std::string& folder) {
  folder_ = folder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw ContentError(folder + ": content folder not found");
  std::string buildFile = (fs::path(folder) / "build.json").string();
  json build = readContentFile(buildFile);
  if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array() ||
      build["scenes"].empty())
    throw ContentError(buildFile + ": expected {\"scenes\": [NAME, ...]}");
  if (build["scenes"].size() > kMaxScenes)
    throw ContentError(buildFile + ": scenes: more than " + std::to_string(kMaxScenes) + " scenes");
  for (const json& s : build["scenes"]) {
    if (!s.is_string()) throw ContentError(buildFile + ": scenes: expected scene names, got " + show(s));
    // The position in this list is the build index by which scenes_, sceneRoots() and buildScene()
    // are addressed.
    buildOrder_.push_back(s.get<std::string>());
  }

  // Needs buildOrder_ to be filled, since the scene files to read ahead are named there.
  std::vector<std::string> jsonAhead, modelsAhead;
  prefetchFiles(&jsonAhead, &modelsAhead);
  ContentPrefetch prefetch(jsonAhead, modelsAhead, readAheadThreads);
  prefetch_ = &prefetch;
  // prefetch_ points at a local variable, so it must be reset on every way out, a thrown error
  // included. Being declared after prefetch, this guard is destroyed first, and the pointer is
  // gone before its target is.
  struct Forget {
    ContentPrefetch*& p;
    ~Forget() { p = nullptr; }
  } forget{prefetch_};

  // Before templates and scenes, because their fields look up assets and shared values by name at
  // the moment they are parsed.
  loadAssets();

  fs::path tdir = fs::path(folder) / "templates";
  std::vector<std::string> paths;
  if (fs::is_directory(tdir, ec)) {
    fs::recursive_directory_iterator it(tdir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code fe;
      if (!it->is_regular_file(fe) || it->path().extension() != ".json") continue;
      // A file "cars/base.json" below the templates folder becomes the path "cars/base", with
      // forward slashes on every platform. This is the form in which "use" and template fields
      // name it.
      paths.push_back(it->path().lexically_relative(tdir).replace_extension("").generic_string());
      if (paths.size() > kMaxTemplates)
        throw ContentError(tdir.string() + ": more than " + std::to_string(kMaxTemplates) + " templates");
    }
    if (ec) throw ContentError(tdir.string() + ": cannot be listed (" + ec.message() + ")");
  }
  // A stand-in template is one of the templates even when no file holds it.
  for (const auto& [path, text] : standIns_) {
    fs::path rel = fs::path(path).lexically_relative(tdir.lexically_normal());
    std::string r = rel.generic_string();
    if (!r.empty() && r.rfind("..", 0) != 0 && rel.extension() == ".json")
      paths.push_back(rel.replace_extension("").generic_string());
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  // Some of these are in place already because an earlier one named them; loadTemplate() returns
  // at once for those.
  for (const auto& p : paths) loadTemplate(p);

  // Sized beforehand because loadScene() stores its result by index.
  scenes_.resize(buildOrder_.size());
  for (size_t i = 0; i < buildOrder_.size(); ++i) loadScene(static_cast<int>(i), buildOrder_[i]);
}

/// Reads `val` as field `f` of asset `a`, with the grammar, units and ranges
/// of component fields.
void ContentLibrary::assignAssetField(Asset& a, const FieldInfo& f, const json& val, FileScope& scope,
                                      const std::string& at) {
  Value value = parseValue(val, f.type, scope, at);
  try {
    f.assignAsset(&a, value);
  } catch (const ReflectionError& e) {
    throw ContentError(at + ": " + e.what());
  }
}

/// Refuses an asset missing a required field or failing its kind's check,
/// else adds it to the library.
void ContentLibrary::addAsset(const TypeInfo& kind, std::shared_ptr<Asset> a,
                              const std::set<std::string>& given, const std::string& where) {
  // Looks at which keys were given, not at the values, so a required field written with its
  // default value still counts.
  for (const FieldInfo& f : kind.fields)
    if (f.required && !given.count(f.name))
      throw ContentError(where + ": a " + kind.assetKind + " needs \"" + f.name + "\"");
  if (kind.check)
    if (std::string problem = kind.check(*a); !problem.empty()) throw ContentError(where + ": " + problem);
  // std::move is a mere cast here and the pointer is taken inside the assignment, after a->name
  // has been read for the key. An asset of the same kind and name is replaced.
  assets_[kind.assetKind][a->name] = std::move(a);
}

/// One asset of `kind` from its entry {FIELD: VALUE, ...}, then the assets of
/// other kinds its entry makes.
void ContentLibrary::readAsset(const TypeInfo& kind, const std::string& name, const json& entry,
                               FileScope& scope, const std::string& where) {
  std::shared_ptr<Asset> a = kind.makeAsset();
  a->name = name;
  std::set<std::string> given;
  std::vector<const TypeInfo::Nested*> nestedHere;
  for (auto& item : entry.items()) {
    // Named, not bound: older compilers cannot capture a structured binding.
    const std::string& key = item.key();
    const json& val = item.value();
    // A nested key is one whose entries become assets of another kind. It is set aside before the
    // field lookup, which would otherwise refuse it as unknown.
    auto nested = std::find_if(kind.nested.begin(), kind.nested.end(),
                               [&](const TypeInfo::Nested& n) { return n.key == key; });
    if (nested != kind.nested.end()) {
      nestedHere.push_back(&*nested);
      continue;
    }
    const FieldInfo* f = kind.field(key);
    if (!f || !f->writeAsset)
      throw ContentError(where + ": unknown key \"" + shortText(key) + "\" (" + kind.name +
                         " has no such field)");
    assignAssetField(*a, *f, val, scope, where + ": " + key);
    given.insert(key);
  }
  // Passes a copy of the pointer, because the nested assets below still need it for their parent
  // field.
  addAsset(kind, a, given, where);
  // After the parent's own fields, whatever order the keys came in: a
  // mixer's groups name its parameters.
  for (const TypeInfo::Nested* n : nestedHere) {
    std::string at = where + ": " + n->key;
    const TypeInfo* childKind = TypeRegistry::instance().find(n->kind);
    const FieldInfo* valueField = childKind ? childKind->field(n->valueField) : nullptr;
    const FieldInfo* parentField = childKind ? childKind->field(n->parentField) : nullptr;
    if (!valueField || !parentField || !childKind->makeAsset)
      throw ContentError(at + ": the asset kind " + n->kind + " is not registered");
    const json& entries = entry[n->key];
    if (!entries.is_object())
      throw ContentError(at + ": expected {NAME: " + valueField->type.describe() + ", ...}, got " +
                         show(entries));
    // Each NAME: VALUE entry makes one child asset with two fields: the parent, set straight from
    // the pointer without a lookup by name, and the value, read with the usual grammar.
    for (auto& [childName, val] : entries.items()) {
      std::shared_ptr<Asset> child = childKind->makeAsset();
      child->name = childName;
      std::string childAt = at + "." + childName;
      try {
        parentField->assignAsset(child.get(), Value(a));
      } catch (const ReflectionError& e) {
        throw ContentError(childAt + ": " + e.what());
      }
      assignAssetField(*child, *valueField, val, scope, childAt);
      // Both field names are listed as given, so they satisfy the required check. Another required
      // field on the child kind would make each nested entry fail.
      addAsset(*childKind, std::move(child), {valueField->name, parentField->name}, childAt);
    }
  }
}

void ContentLibrary::loadAssets() {
  fs::path adir = fs::path(folder_) / "assets";
  auto file = [&](const char* n) { return (adir / n).string(); };

  auto present = [&](const std::string& path) {
    std::error_code ec;
    return standIns_.count(fs::path(path).lexically_normal().string()) || fs::exists(path, ec);
  };
  auto each = [&](const char* name, auto&& fn) {
    std::string path = file(name);
    if (!present(path)) return;
    json j = readContentFile(path);
    if (!j.is_object()) throw ContentError(path + ": expected an object of named entries");
    for (auto& [k, v] : j.items()) {
      std::string where = path + ": \"" + k + "\"";
      if (!v.is_object()) throw ContentError(where + ": expected an object, got " + show(v));
      try {
        fn(k, v, where);
      } catch (const json::exception& e) {
        // A JSON type the checks below missed still names the file and the entry.
        throw ContentError(where + ": " + e.what());
      }
    }
  };

  // First: asset entries may name shared values too.
  std::string valuesPath = file("values.json");
  if (present(valuesPath)) {
    sharedValues_ = readContentFile(valuesPath);
    if (!sharedValues_.is_object()) throw ContentError(valuesPath + ": expected an object of named values");
    // Refusing a shared value that is itself a reference to another keeps such values from forming
    // chains or loops.
    for (auto& [k, v] : sharedValues_.items())
      if (v.is_object() && v.contains("shared"))
        throw ContentError(valuesPath + ": \"" + k + "\": a shared value cannot name another one");
  }

  // The kinds the registry describes, each from its own file, read field by
  // field with the grammar and checks of component fields.
  for (const TypeInfo* kind : TypeRegistry::instance().all()) {
    if (!kind->assetKind || kind->assetFile.empty()) continue;
    each(kind->assetFile.c_str(), [&](const std::string& k, const json& v, const std::string& where) {
      // An asset entry has no objects, so this scope stays without ids and names, and a field that
      // tried to name an object would be refused.
      FileScope scope;
      scope.file = file(kind->assetFile.c_str());
      readAsset(*kind, k, v, scope, where);
    });
  }

  each("animations.json", [&](const std::string& k, const json& v, const std::string& where) {
    auto a = std::make_shared<AnimationController>();
    a->name = k;
    for (auto& [key, val] : v.items())
      if (key != "initial" && key != "states" && key != "transitions")
        throw ContentError(where + ": unknown key \"" + key + "\"");
    if (!v.contains("states") || !v["states"].is_object() || v["states"].empty())
      throw ContentError(where + ": an animation needs \"states\": {NAME: CLIP}");
    for (auto& [sk, sv] : v["states"].items()) {
      std::string at = where + ": states." + sk;
      if (!sv.is_object()) throw ContentError(at + ": expected {\"length\", \"loop\", \"tracks\"}");
      AnimationClip clip;
      clip.length = optFloat(sv, "length", 1.0f, at);
      clip.loop = optBool(sv, "loop", false, at);
      // Written as "not above 0" so that NaN, for which each comparison is false, would be refused
      // too.
      if (!(clip.length > 0)) throw ContentError(at + ": length must be above 0");
      if (sv.contains("tracks")) {
        if (!sv["tracks"].is_array()) throw ContentError(at + ": tracks: expected a list");
        int ti = 0;
        for (const json& tj : sv["tracks"]) {
          std::string tat = at + ".tracks[" + std::to_string(ti++) + "]";
          if (!tj.is_object())
            throw ContentError(tat + ": expected {\"property\", \"path\", \"keys\"}, got " + show(tj));
          AnimationTrack tr;
          tr.property = optText(tj, "property", "", tat);
          tr.path = optText(tj, "path", "", tat);
          if (tr.property != "position" && tr.property != "rotation" && tr.property != "scale" &&
              tr.property != "alpha")
            throw ContentError(tat + ": property must be position, rotation, scale or alpha");
          if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty())
            throw ContentError(tat + ": keys: expected [[TIME, VALUE], ...]");
          // Times may repeat but not go back: 0, 0.5, 0.5, 1 passes and 0, 0.5, 0.4 is refused.
          // Starting below zero lets a first key at time 0 through.
          float last = -1;
          for (const json& kj : tj["keys"]) {
            if (!kj.is_array() || kj.size() != 2 || !kj[0].is_number())
              throw ContentError(tat + ": a key is [TIME, VALUE], got " + show(kj));
            Keyframe key;
            key.time = toFloat(kj[0], tat + ": key time");
            if (key.time < last) throw ContentError(tat + ": keys must be in time order");
            last = key.time;
            if (tr.property == "alpha") {
              if (!kj[1].is_number()) throw ContentError(tat + ": an alpha key's value is a number");
              // An alpha track shares the Keyframe type with the vector tracks, so its one number
              // goes into x and the other two stay 0.
              key.value = {toFloat(kj[1], tat + ": alpha"), 0, 0};
            } else {
              key.value = parseVec(kj[1], tat);
            }
            tr.keys.push_back(key);
          }
          clip.tracks.push_back(std::move(tr));
        }
      }
      a->states[sk] = std::move(clip);
    }
    // The states are known not to be empty by now, so begin() is valid. nlohmann sorts object
    // keys, so without "initial" the order in which the file lists its states plays no part in the
    // choice.
    a->initial = optText(v, "initial", a->states.begin()->first, where);
    if (!a->states.count(a->initial))
      throw ContentError(where + ": initial state \"" + a->initial + "\" is not one of its states");
    if (v.contains("transitions")) {
      if (!v["transitions"].is_array()) throw ContentError(where + ": transitions: expected a list");
      int ti = 0;
      for (const json& tj : v["transitions"]) {
        std::string tat = where + ": transitions[" + std::to_string(ti++) + "]";
        if (!tj.is_object())
          throw ContentError(tat + ": expected {\"from\", \"to\", \"trigger\" | \"bool\" | \"atEnd\"}, got " +
                             show(tj));
        AnimationTransition tr;
        tr.from = optText(tj, "from", "*", tat);
        tr.to = optText(tj, "to", "", tat);
        tr.trigger = optText(tj, "trigger", "", tat);
        tr.boolName = optText(tj, "bool", "", tat);
        tr.boolValue = optBool(tj, "value", true, tat);
        tr.atEnd = optBool(tj, "atEnd", false, tat);
        // Catches a missing "to" as well, which was read as an empty text. All states have been
        // read by now, so a transition may name any of them.
        if (!a->states.count(tr.to)) throw ContentError(tat + ": \"to\" must name a state");
        if (tr.from != "*" && !a->states.count(tr.from))
          throw ContentError(tat + ": \"from\" must name a state or be *");
        if (tr.trigger.empty() && tr.boolName.empty() && !tr.atEnd)
          throw ContentError(tat + ": needs a \"trigger\", a \"bool\" or \"atEnd\"");
        a->transitions.push_back(tr);
      }
    }
    assets_[AnimationController::kKind][k] = a;
  });

  std::string settingsPath = file("settings.json");
  if (present(settingsPath)) {
    settings_ = readContentFile(settingsPath);
    if (!settings_.is_object()) throw ContentError(settingsPath + ": expected an object");
  }
}

void ContentLibrary::loadTemplate(const std::string& path) {
  // Comes before the cycle check. A finished template is in the map and returns here; one whose
  // objects are still being parsed is not.
  if (templates_.count(path)) return;
  if (std::string problem = templatePathProblem(path); !problem.empty())
    throw ContentError("\"" + shortText(path) + "\": " + problem);
  // Set while a template is being read. If A uses B and B uses A, reading B asks for A again,
  // finds the mark and stops; without it the two would load each other without end.
  if (loading_[path]) throw ContentError("templates/" + path + ".json: uses itself (a template cycle)");
  std::string file = (fs::path(folder_) / "templates" / (path + ".json")).string();
  std::error_code ec;
  if ((standIns_.empty() || !standIns_.count(fs::path(file).lexically_normal().string())) &&
      !fs::exists(file, ec))
    throw ContentError(file + ": no such template");
  loading_[path] = true;
  json j = readContentFile(file);
  try {
    if (!j.is_object() || !j.contains("root") || !j["root"].is_object())
      throw ContentError(file + ": expected {\"kind\": KIND, \"root\": OBJECT}");
    std::string kind = optText(j, "kind", "", file);
    for (auto& [key, val] : j.items())
      if (key != "kind" && key != "root" && key != "notes")
        throw ContentError(file + ": unknown key \"" + key + "\"");
    FileScope scope;
    scope.file = file;
    std::unique_ptr<GameObject> root = parseObject(j["root"], scope, file + ": root");
    // Register before resolving, so fields of this template may name it.
    GameObject* raw = root.get();
    templates_[path] = std::move(root);
    templateKinds_[path] = kind;
    // Includes the copies of templates used inside this one, so that parseObject() can count a
    // whole copy before making it.
    templateObjects_[path] = scope.objects;
    resolve(scope);
    checkModels(*raw, file, "root");
    loading_[path] = false;
    if (!kind.empty()) {
      // Runs after resolve(), so a validator sees the references in place. A kind without a
      // validator is accepted as it is. The validator may return its complaint or throw it; both
      // end as a ContentError naming this file.
      auto it = validators().find(kind);
      if (it != validators().end()) {
        std::string problem;
        try {
          problem = it->second(*raw);
        } catch (const std::exception& e) {
          problem = e.what();
        }
        if (!problem.empty()) throw ContentError(file + ": " + problem);
      }
    }
  } catch (const json::exception& e) {
    throw ContentError(file + ": " + e.what());
  }
}

void ContentLibrary::loadScene(int index, const std::string& name) {
  std::string file = (fs::path(folder_) / "scenes" / (name + ".json")).string();
  json j = readContentFile(file);
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
    throw ContentError(file + ": expected {\"objects\": [OBJECT, ...]}");
  FileScope scope;
  scope.file = file;
  std::vector<std::unique_ptr<GameObject>> roots;
  try {
    int i = 0;
    // The roots share one scope and are resolved together after the loop, so an object under the
    // first root may name one under the last.
    for (const json& o : j["objects"]) {
      roots.push_back(parseObject(o, scope, file + ": objects[" + std::to_string(i) + "]"));
      ++i;
    }
    resolve(scope);
    for (size_t r = 0; r < roots.size(); ++r)
      checkModels(*roots[r], file, "objects[" + std::to_string(r) + "]");
  } catch (const json::exception& e) {
    throw ContentError(file + ": " + e.what());
  }
  // Stored after everything has passed. These trees are the originals; buildScene() hands out
  // copies of them.
  scenes_[index] = std::move(roots);
}

void ContentLibrary::prefetchFiles(std::vector<std::string>* jsonFiles,
                                   std::vector<std::string>* modelFiles) const {
  // Files read ahead wait parsed in memory until the loader takes them, so
  // only the first 16 MiB of each (the shipped content needs a few): a
  // larger folder's rest is read by the loader, file by file, within the
  // byte budget, as before.
  constexpr uintmax_t kReadAheadBytes = uintmax_t{16} << 20;
  // Two totals, so a folder full of large models does not use up the share of the JSON files, or
  // the other way round.
  uintmax_t jsonBytes = 0, modelBytes = 0;
  auto listed = [&](const fs::path& dir, auto&& keep) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    // An error or a full list ends the listing quietly. What is missing here is merely not read
    // ahead; the loader reads it itself and reports the errors.
    for (; !ec && it != end && out.size() < kMaxTemplates; it.increment(ec)) {
      std::error_code fe;
      if (it->is_regular_file(fe) && keep(it->path())) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto fits = [](const std::string& file, uintmax_t* total, uintmax_t budget) {
    std::error_code ec;
    uintmax_t size = fs::file_size(file, ec);
    // The total does not pass the budget, so the subtraction cannot wrap below zero. With 10 of 16
    // MiB taken, a file of 7 MiB is left out, while a later one of 5 MiB still fits.
    if (ec || size > budget - *total) return false;
    *total += size;
    return true;
  };
  auto standsIn = [&](const std::string& file) {
    return standIns_.count(fs::path(file).lexically_normal().string()) > 0;
  };
  // Templates in the order load() takes them, then the scenes.
  std::vector<std::string> files =
      listed(fs::path(folder_) / "templates", [](const fs::path& p) { return p.extension() == ".json"; });
  for (const std::string& name : buildOrder_)
    files.push_back((fs::path(folder_) / "scenes" / (name + ".json")).string());
  for (const std::string& f : files)
    if (!standsIn(f) && fits(f, &jsonBytes, kReadAheadBytes)) jsonFiles->push_back(f);
  for (const std::string& f : listed(fs::path(folder_) / "models", [](const fs::path& p) {
         return p.extension() == ".glb" || p.extension() == ".gltf";
       }))
    if (fits(f, &modelBytes, kReadAheadBytes)) modelFiles->push_back(f);
}

// Keyed by the path as a MeshRenderer holds it, relative to the content folder. Null means that
// checkModels() has not loaded a model under that path.
std::shared_ptr<const ModelData> ContentLibrary::model(const std::string& path) const {
  auto it = models_.find(path);
  return it == models_.end() ? nullptr : it->second;
}

// Walks a finished tree and loads each model it names, so that a bad model path or node name fails
// the load instead of surfacing later.
void ContentLibrary::checkModels(const GameObject& root, const std::string& file, const std::string& at) {
  std::string where = file + ": " + at;
  for (const auto& comp : root.components()) {
    auto* mr = dynamic_cast<const MeshRenderer*>(comp.get());
    if (!mr) continue;
    if (mr->model.empty()) {
      if (!mr->node.empty()) throw ContentError(where + ": MeshRenderer: a node without a model");
      continue;
    }
    const std::string& path = mr->model;
    // A path loaded before passed the checks below: every copy of a piece names the same model.
    auto it = models_.find(path);
    if (it == models_.end()) {
      std::string ext = fs::path(path).extension().string();
      // A path may not start with a slash, hold a backslash or have ".." as a whole part; a name
      // such as "a..b.glb" passes because the parts are compared one by one.
      bool inside = !path.empty() && path[0] != '/' && path.find('\\') == std::string::npos;
      for (const auto& part : fs::path(path)) inside &= part != "..";
      if (!inside || (ext != ".glb" && ext != ".gltf"))
        throw ContentError(where +
                           ": MeshRenderer: model: expected a .glb path inside the content folder, got \"" +
                           shortText(path) + "\"");
      std::string full = (fs::path(folder_) / path).string();
      try {
        auto ahead = prefetch_ ? prefetch_->takeModel(full) : std::nullopt;
        it = models_.emplace(path, ahead ? std::move(*ahead) : loadModel(full)).first;
      } catch (const ModelError& e) {
        throw ContentError(full + ": " + e.what() + " (model of " + where + ")");
      }
    }
    // Checked for each renderer, even when the model was loaded earlier, since two renderers can
    // share a model and name different nodes.
    if (!mr->node.empty() && it->second->findNode(mr->node) < 0)
      throw ContentError(where + ": MeshRenderer: " + path + " has no node \"" + shortText(mr->node) + "\"");
  }
  for (int i = 0; i < root.childCount(); ++i)
    checkModels(*root.child(i), file, at + "/" + shortText(root.child(i)->name));
}

// Builds one tree that belongs to the caller and is not registered as a template or scene. It may
// still load templates through "use". The queued fields point into j, and resolve() has used them
// up before this returns. checkModels() and the validators are not run on it.
std::unique_ptr<GameObject> ContentLibrary::parseObjectTree(const json& j, const std::string& file) {
  FileScope scope;
  scope.file = file;
  try {
    auto root = parseObject(j, scope, file + ": root");
    resolve(scope);
    return root;
  } catch (const json::exception& e) {
    throw ContentError(file + ": " + e.what());
  }
}

// ---- objects and components ----------------------------------------------------------

std::unique_ptr<GameObject> ContentLibrary::parseObject(const json& j, FileScope& scope,
                                                        const std::string& at) {
  if (!j.is_object()) throw ContentError(at + ": expected an object, got " + show(j));
  for (auto& [key, val] : j.items())
    if (!kObjectKeys.count(key)) throw ContentError(at + ": unknown key \"" + key + "\"");

  // The steps below depend on their order: the template's copy comes first, the entry's own name
  // and transform replace what it brought, then "set" changes its inner parts, and the entry's
  // components and children are added last.
  std::unique_ptr<GameObject> obj;
  std::string where = at;
  if (j.contains("use")) {
    if (!j["use"].is_string()) throw ContentError(at + ": use: expected a template path");
    std::string path = j["use"].get<std::string>();
    try {
      // Loads the template if it is not there yet, so the sorted order in load() does not limit
      // which template may use which.
      loadTemplate(path);
    } catch (const ContentError& e) {
      throw ContentError(at + ": use \"" + shortText(path) + "\": " + e.what());
    }
    // Counted before copying: templates using templates multiply quickly.
    countObjects(scope, templateObjects_[path]);
    // cloneTree() fills the map of originals and copies, and remapReferences() uses it to make
    // references inside the copy point at the copy's own objects.
    CloneMap map;
    obj = cloneTree(*templates_[path], map);
    remapReferences(*obj, map);
    GameObject* copyRoot = obj.get();
    // Recorded before "set" is applied, so a copied object that an override renames is still found
    // under its name from the template. The root is left out because it is entered below as an
    // object of this file.
    copyRoot->forEachDescendant([&](GameObject* d) {
      if (d != copyRoot) scope.copiedNames[d->name].push_back(d);
    });
  } else {
    if (!j.contains("name") || !j["name"].is_string())
      throw ContentError(at + ": every object needs a \"name\" text");
    obj = std::make_unique<GameObject>(j["name"].get<std::string>());
    countObjects(scope, 1);
  }
  if (j.contains("name")) {
    if (!j["name"].is_string()) throw ContentError(at + ": name: expected a text");
    obj->name = j["name"].get<std::string>();
  }
  where = at + " \"" + obj->name + "\"";
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) throw ContentError(where + ": tag: expected a text");
    obj->tag = j["tag"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) throw ContentError(where + ": active: expected true or false");
    obj->setActive(j["active"].get<bool>());
  }
  if (j.contains("position")) obj->setLocalPosition(parseVec(j["position"], where + ": position"));
  if (j.contains("rotation"))
    obj->setLocalRotation(Quat::euler(parseVec(j["rotation"], where + ": rotation")));
  if (j.contains("scale")) obj->setLocalScale(parseVec(j["scale"], where + ": scale"));

  // Comes before this entry's own components and children are added, so an override can reach what
  // the template brought but not what the same entry adds.
  if (j.contains("set")) {
    if (!j.contains("use"))
      throw ContentError(where + ": set: only an object that uses a template takes overrides");
    if (!j["set"].is_object())
      throw ContentError(where + ": set: expected {\"CHILD/PATH#COMPONENT.FIELD\": VALUE, ...}");
    for (auto& [key, val] : j["set"].items())
      applyOverride(*obj, key, val, scope, where + ": set \"" + key + "\"");
  }

  // An empty id counts as having none.
  std::string id = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
  if (j.contains("id") && !j["id"].is_string()) throw ContentError(where + ": id: expected a text");
  if (!id.empty()) {
    if (scope.ids.count(id)) throw ContentError(where + ": id \"" + id + "\" is used twice in this file");
    scope.ids[id] = obj.get();
  }
  // Entered after "set", which may have renamed this object, so references use the final name.
  scope.names[obj->name].push_back(obj.get());

  if (j.contains("components")) {
    if (!j["components"].is_array()) throw ContentError(where + ": components: expected a list");
    int ci = 0;
    for (const json& c : j["components"]) {
      parseComponent(*obj, c, scope, where + " / components[" + std::to_string(ci) + "]");
      ++ci;
    }
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) throw ContentError(where + ": children: expected a list");
    int ci = 0;
    for (const json& c : j["children"]) {
      // The child is complete before it is adopted. Pointers to it in the scope stay valid, since
      // just the ownership moves.
      obj->adopt(parseObject(c, scope, where + " / children[" + std::to_string(ci) + "]"));
      ++ci;
    }
  }
  return obj;
}

void ContentLibrary::parseComponent(GameObject& obj, const json& j, FileScope& scope, const std::string& at) {
  if (j.is_object() && j.contains("change")) {
    // "This component, changed": an entry naming a component the object
    // already has (from the template it uses, or an entry before this one).
    if (j.contains("type"))
      throw ContentError(at +
                         ": an entry takes \"type\" (another component) or \"change\" (this one), not both");
    if (!j["change"].is_string())
      throw ContentError(at + ": change: expected a component type, got " + show(j["change"]));
    // Finds components from the template and from entries earlier in this list, so an entry that
    // changes a component has to come after the one that adds it.
    Component* c = componentByPick(obj, j["change"].get<std::string>(), at + ": change");
    std::string where = at + " (" + c->type().name + ")";
    for (auto& [key, val] : j.items())
      if (key != "change") setField(*c, key, val, scope, where);
    return;
  }
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
    throw ContentError(at + ": expected {\"type\": COMPONENT, ...} or {\"change\": COMPONENT, ...}");
  std::string typeName = j["type"].get<std::string>();
  const TypeInfo* type = TypeRegistry::instance().find(typeName);
  if (!type || !type->factory) throw ContentError(at + ": unknown component type \"" + typeName + "\"");
  std::string where = at + " (" + typeName + ")";
  Component* c = obj.addComponent(type->factory());
  // nlohmann hands out the keys in sorted order, so fields are set in that order whatever the
  // file's own. A setter must not count on another field having been set first because it was
  // written first.
  for (auto& [key, val] : j.items())
    if (key != "type") setField(*c, key, val, scope, where);
}

void ContentLibrary::setField(Component& c, const std::string& key, const json& val, FileScope& scope,
                              const std::string& where) {
  const TypeInfo* type = &c.type();
  const std::string& typeName = type->name;
  // Handled ahead of the fields, so a reflected field named "enabled" could not be reached from
  // content.
  if (key == "enabled") {
    if (!val.is_boolean()) throw ContentError(where + ": enabled: expected true or false");
    c.setEnabled(val.get<bool>());
    return;
  }
  const FieldInfo* f = type->field(key);
  if (!f || f->isStatic || !f->set)
    throw ContentError(where + ": " + typeName + " has no authored field \"" + shortText(key) + "\"");
  // The object named may come later in the file, so the value waits for resolve(). Its address is
  // kept, not a copy, so the caller's JSON must not be moved or destroyed before then.
  if (needsReferences(f->type)) {
    scope.pending.push_back({&c, f, &val, where + ": " + key});
    return;
  }
  Value v = parseValue(val, f->type, scope, where + ": " + key);
  try {
    f->assign(&c, v);
  } catch (const std::exception& e) {
    throw ContentError(where + ": " + key + ": " + e.what());
  }
}

void ContentLibrary::applyOverride(GameObject& root, const std::string& key, const json& val,
                                   FileScope& scope, const std::string& where) {
  // In "Wheels/FL#MeshRenderer[1].node" the hash is at 9 and the dot at 25: the path is the 9
  // characters before the hash, the component the 15 between them, and the field the rest. The dot
  // is searched for after the hash, so dots in child names do no harm.
  size_t hash = key.find('#');
  if (hash != std::string::npos) {
    // CHILD/PATH#COMPONENT.FIELD: VALUE, or CHILD/PATH#COMPONENT: {FIELD: VALUE, ...}
    size_t dot = key.find('.', hash);
    bool several = dot == std::string::npos && val.is_object();
    if (!several && (dot == std::string::npos || dot + 1 >= key.size()))
      throw ContentError(
          where +
          ": expected CHILD/PATH#COMPONENT.FIELD: VALUE or CHILD/PATH#COMPONENT: {FIELD: VALUE, ...}");
    GameObject* obj = childByPath(root, key.substr(0, hash), where);
    Component* c =
        componentByPick(*obj, key.substr(hash + 1, several ? std::string::npos : dot - hash - 1), where);
    if (several) {
      for (auto& [field, v] : val.items()) setField(*c, field, v, scope, where + " (" + c->type().name + ")");
    } else {
      setField(*c, key.substr(dot + 1), val, scope, where + " (" + c->type().name + ")");
    }
    return;
  }
  // CHILD/PATH.PROPERTY, a property of the object itself.
  size_t dot = key.rfind('.');
  // The last dot is used, so a child name may contain dots: "Mk.2.active" sets active on the child
  // "Mk.2". Without a dot the whole key is a property of the root itself.
  std::string prop = dot == std::string::npos ? key : key.substr(dot + 1);
  GameObject* obj = childByPath(root, dot == std::string::npos ? "" : key.substr(0, dot), where);
  if (prop == "name") {
    if (!val.is_string()) throw ContentError(where + ": expected a text, got " + show(val));
    obj->name = val.get<std::string>();
  } else if (prop == "tag") {
    if (!val.is_string()) throw ContentError(where + ": expected a text, got " + show(val));
    obj->tag = val.get<std::string>();
  } else if (prop == "active") {
    if (!val.is_boolean()) throw ContentError(where + ": expected true or false, got " + show(val));
    obj->setActive(val.get<bool>());
  } else if (prop == "position") {
    obj->setLocalPosition(parseVec(val, where));
  } else if (prop == "rotation") {
    obj->setLocalRotation(Quat::euler(parseVec(val, where)));
  } else if (prop == "scale") {
    obj->setLocalScale(parseVec(val, where));
  } else {
    throw ContentError(where +
                       ": expected CHILD/PATH#COMPONENT.FIELD or CHILD/PATH.PROPERTY (name, tag, "
                       "active, position, rotation or scale)");
  }
}

/// How content names what a value refers to: objects of the same file by
/// "id" (or unique name), templates by path, assets by name, shared values
/// from assets/values.json, and the UI handlers only content authors.
struct ContentLibrary::ValueReader : ValueNames {
  ValueReader(ContentLibrary& library, FileScope& fileScope) : lib(library), scope(fileScope) {}

  // Looks at ids first, then at names of the file's own objects, then at names inside copied
  // templates. One own object "Wheel" therefore hides copied ones of that name, while two or more
  // matches at the level reached are refused, because picking one would be a guess.
  GameObject* find(const std::string& ref) {
    auto it = scope.ids.find(ref);
    if (it != scope.ids.end()) return it->second;
    auto n = scope.names.find(ref);
    if (n == scope.names.end()) {
      n = scope.copiedNames.find(ref);
      if (n == scope.copiedNames.end())
        throw ValueError("", "no object with id or name \"" + ref + "\" in this file");
    }
    if (n->second.size() > 1)
      throw ValueError("", "the name \"" + ref + "\" is used by " + std::to_string(n->second.size()) +
                               " objects; give the one meant an \"id\"");
    return n->second.front();
  }

  static std::string optionalText(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return "";
    if (!it->is_string()) throw ValueError(std::string(": ") + key, "expected a text, got " + showJson(*it));
    return it->get<std::string>();
  }

  // A plain text names the object. For a component field, an object with "ref" and "component" may
  // also pick a more specific type than the field declares; without it, the field's own type is
  // looked for.
  Value object(const json& j, const TypeDesc& type) override {
    std::string ref, comp;
    if (j.is_string()) {
      ref = j.get<std::string>();
    } else if (type.kind == Kind::Component && j.is_object() && j.contains("ref") && j["ref"].is_string()) {
      ref = j["ref"].get<std::string>();
      comp = optionalText(j, "component");
    } else {
      throw ValueError("", "expected an object id, got " + showJson(j));
    }
    GameObject* o = find(ref);
    if (type.kind == Kind::Object) return Value(Ref<GameObject>(o));
    const TypeInfo& want = type.componentType();
    const TypeInfo* t = comp.empty() ? &want : TypeRegistry::instance().find(comp);
    if (!t) throw ValueError("", "unknown component type \"" + comp + "\"");
    Component* c = o->getComponent(*t);
    // The type named in the file has to fit the field as well, since the pointer is stored as the
    // field's type.
    if (!c || !c->type().isA(want))
      throw ValueError("", "object \"" + o->name + "\" has no " + want.name + " component");
    return Value(Ref<Component>(c));
  }

  // Loads the template on demand, so a field may name one that load() has not come to yet. The
  // reference does not own the tree, which stays with the library. A failure is rethrown as a
  // ValueError so that grammar() can add the place of the field.
  Value templatePath(const std::string& path) override {
    if (!lib.templates_.count(path)) {
      try {
        lib.loadTemplate(path);
      } catch (const ContentError& e) {
        throw ValueError("", "template \"" + shortText(path) + "\": " + e.what());
      }
    }
    return Value(TemplateRef{Ref<GameObject>(lib.templates_[path].get()), path});
  }

  Value asset(const char* kind, const std::string& name) override {
    auto a = lib.findAsset(kind, name);
    if (!a) throw ValueError("", std::string("no ") + kind + " named \"" + name + "\"");
    return Value(a);
  }

  bool hasShared() const override { return true; }
  // Points into the library's own JSON, which is filled before the first asset entry is read and
  // not changed by the later steps of the load. Null means there is no such name.
  const json* shared(const std::string& name) override {
    auto it = lib.sharedValues_.find(name);
    return it == lib.sharedValues_.end() ? nullptr : &*it;
  }

  // The result is a list of four in a fixed order: target component, method name, argument and
  // passValue. Code that reads handlers depends on these positions.
  Value handler(const json& j, const TypeDesc&) override {
    if (!j.is_object() || !j.contains("target") || !j.contains("method") || !j["method"].is_string())
      throw ValueError("",
                       "expected {\"target\": ID, \"method\": NAME, \"arg\"?: VALUE}, got " + showJson(j));
    for (auto& [k, v] : j.items())
      if (k != "target" && k != "method" && k != "arg" && k != "component" && k != "passValue")
        throw ValueError("", "unknown key \"" + k + "\" in a handler");
    if (!j["target"].is_string())
      throw ValueError(": target", "expected an object id, got " + showJson(j["target"]));
    GameObject* o = find(j["target"].get<std::string>());
    std::string method = j["method"].get<std::string>();
    Component* target = nullptr;
    std::string comp = optionalText(j, "component");
    // Without "component", the first component whose type has the method is taken, so their order
    // on the object decides when two share an operation name.
    for (auto& c : o->components()) {
      if (!comp.empty() && c->type().name != comp) continue;
      if (c->type().method(method)) {
        target = c.get();
        break;
      }
    }
    if (!target)
      throw ValueError("",
                       "object \"" + o->name + "\" has no component with an operation \"" + method + "\"");
    const MethodInfo* m = target->type().method(method);
    Value arg;
    bool passValue = false;
    if (auto it = j.find("passValue"); it != j.end()) {
      if (!it->is_boolean()) throw ValueError(": passValue", "expected true or false, got " + showJson(*it));
      passValue = it->get<bool>();
    }
    // A written argument needs a method with exactly one parameter. Without one, a method that has
    // parameters is accepted only when passValue is true, and arg then stays an empty Value.
    if (j.contains("arg")) {
      if (m->params.size() != 1)
        throw ValueError("", target->type().name + "." + method + " takes no argument");
      try {
        // Read as the type of the method's parameter and with this same reader, so an argument can
        // name objects, assets and templates like a field can.
        arg = fromJson(j["arg"], m->params[0], *this);
      } catch (const ValueError& e) {
        throw ValueError(": arg" + e.place, e.problem);
      }
    } else if (!passValue && !m->params.empty()) {
      throw ValueError("", target->type().name + "." + method + " needs an \"arg\"");
    }
    return Value(ValueList{Value(Ref<Component>(target)), Value(method), arg, Value(passValue)});
  }

  ContentLibrary& lib;
  FileScope& scope;
};

Value ContentLibrary::parseValue(const json& j, const TypeDesc& type, FileScope& scope,
                                 const std::string& where) {
  ValueReader names(*this, scope);
  return grammar(where, [&] { return fromJson(j, type, names); });
}

void ContentLibrary::resolve(FileScope& scope) {
  // Goes in the order in which the fields were queued, so when a "set" and a later "change" give
  // the same field, the later one wins. Reading a value may load another template, but that one
  // queues into its own scope and leaves this list alone.
  for (PendingRef& p : scope.pending) {
    Value v = parseValue(*p.value, p.field->type, scope, p.where);
    try {
      p.field->assign(p.component, v);
    } catch (const std::exception& e) {
      throw ContentError(p.where + ": " + e.what());
    }
  }
  // The entries point into the file's JSON, which goes away once the file has been read.
  scope.pending.clear();
}

// ---- queries -------------------------------------------------------------------------

namespace {
// Does not own the library; the destructor resets it, so that active() does not return a library
// that is gone.
const ContentLibrary* g_active = nullptr;
}

const ContentLibrary* ContentLibrary::active() {
  return g_active;
}
void ContentLibrary::setActive(const ContentLibrary* lib) {
  g_active = lib;
}
ContentLibrary::~ContentLibrary() {
  if (g_active == this) g_active = nullptr;
}

// The pointer is a JSON pointer such as "/a/b". With no active library, a malformed pointer, a
// missing key or a value that is not a text, the fallback is returned and nothing is thrown.
std::string ContentLibrary::settingText(const std::string& pointer, const std::string& fallback) {
  if (!g_active) return fallback;
  try {
    const json& v = g_active->settings().at(json::json_pointer(pointer));
    return v.is_string() ? v.get<std::string>() : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// Gives the library's originals, not copies. An index out of range returns a static empty list, so
// the reference stays valid.
const std::vector<std::unique_ptr<GameObject>>& ContentLibrary::sceneRoots(int buildIndex) const {
  static const std::vector<std::unique_ptr<GameObject>> kNone;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return kNone;
  return scenes_[buildIndex];
}

std::vector<std::unique_ptr<GameObject>> ContentLibrary::buildScene(int buildIndex) const {
  std::vector<std::unique_ptr<GameObject>> out;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return out;
  // One map serves all roots, and references are remapped after the last root is copied: an object
  // under the first root may refer to one under the third, whose copy must exist by then.
  CloneMap map;
  for (const auto& r : scenes_[buildIndex]) out.push_back(cloneTree(*r, map));
  for (auto& r : out) remapReferences(*r, map);
  return out;
}

// The reference points at the library's own tree and so must not outlive the library. An unknown
// path gives an empty reference and does not start a load.
TemplateRef ContentLibrary::findTemplate(const std::string& path) const {
  auto it = templates_.find(path);
  if (it == templates_.end()) return {};
  return TemplateRef{Ref<GameObject>(it->second.get()), path};
}

// An empty kind lists all templates, so those without a kind cannot be asked for on their own.
std::vector<std::string> ContentLibrary::templatePaths(const std::string& kind) const {
  std::vector<std::string> out;
  for (auto& [p, k] : templateKinds_)
    if (kind.empty() || k == kind) out.push_back(p);
  return out;
}

// An empty text means either an unknown path or a template without a kind.
std::string ContentLibrary::templateKind(const std::string& path) const {
  auto it = templateKinds_.find(path);
  return it == templateKinds_.end() ? std::string() : it->second;
}

// Uses find() at both levels, so asking for an unknown kind or name gives null and adds no empty
// entry.
std::shared_ptr<Asset> ContentLibrary::findAsset(const std::string& kind, const std::string& name) const {
  auto k = assets_.find(kind);
  if (k == assets_.end()) return nullptr;
  auto it = k->second.find(name);
  return it == k->second.end() ? nullptr : it->second;
}

}  // namespace qv
