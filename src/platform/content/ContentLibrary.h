// The authored content: scenes, templates and assets, loaded from JSON files
// under the content folder and validated before the game starts.
//
// Layout of the folder:
//   build.json              {"scenes": ["splash", "MainMenu", "GamePlay"]}
//   assets/*.json           materials, clips, sprites, mixers, settings,
//                           values (named values any field can take:
//                           {"shared": NAME} in place of the value)
//   scenes/NAME.json        {"objects": [OBJECT, ...]}
//   templates/PATH.json     {"kind": "level"|"car"|..., "root": OBJECT}
//
// OBJECT: {"name", "id"?, "tag"?, "active"?, "position"?, "rotation"? (Euler
// degrees), "scale"?, "components"?: [{"type": T, "enabled"?, FIELD: VALUE}],
// "children"?: [OBJECT], "use"?: TEMPLATE-PATH, "set"?: {OVERRIDE: VALUE}}.
// "use" copies a template's tree into this place (a level kit piece), then
// applies the rest: name and transform, then the overrides of "set", then
// the component entries, then the children (added after the copied ones).
//
// An override is "CHILD/PATH#COMPONENT.FIELD" (a field or "enabled" of a
// component of a descendant of the copy; "" is the copy's root, "Row[1]" the
// second child named Row, "MeshRenderer[1]" the second MeshRenderer) or
// "CHILD/PATH.PROPERTY" (name, tag, active, position, rotation or scale);
// "CHILD/PATH#COMPONENT": {FIELD: VALUE, ...} sets several fields at once.
// A component entry {"type": T, ...} adds a component; {"change": T, ...}
// changes the object's existing component of type T ("T[1]": the second).
//
// Field values follow the field's declared type: references name an object
// of the same file by its "id" (or its name, when that is unique), templates
// by path, assets by name. A malformed or inconsistent file stops loading
// with one message naming the file and the place, and so does a file beyond
// the limits below: they are far above what the game's own content needs
// and keep a broken or hostile folder from exhausting the stack or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/render/Model.h"

namespace qv {

class ContentPrefetch;

/// What is wrong with the content, on one line: control characters from the
/// files (a name holding a line break) are shown escaped.
struct ContentError : std::runtime_error {
  explicit ContentError(const std::string& what);
};

/// Checks a template of one kind; returns "" or what is wrong with it.
using TemplateValidator = std::function<std::string(const GameObject& root)>;

class ContentLibrary {
 public:
  ContentLibrary();
  /// A library that goes away stops being the active one: a later run must
  /// not read (or hash) content that no longer exists.
  ~ContentLibrary();
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;
  // ---- limits (the shipped content stays far below each) ----
  /// Brackets open at once in one JSON file.
  static constexpr int kMaxNesting = 64;
  /// Entries of one JSON list or object.
  static constexpr size_t kMaxListLength = 10000;
  /// Bytes of one file, and of all files of one load together.
  static constexpr uintmax_t kMaxFileBytes = uintmax_t{8} << 20;
  static constexpr uintmax_t kMaxContentBytes = uintmax_t{64} << 20;
  /// Objects one file builds, the copies of the templates it uses included,
  /// and all files of one load together.
  static constexpr size_t kMaxObjectsPerFile = 20000;
  static constexpr size_t kMaxObjects = 200000;
  /// Scenes in build.json and template files under templates/.
  static constexpr size_t kMaxScenes = 64;
  static constexpr size_t kMaxTemplates = 4096;
  /// Characters of a template path ("levels/mode1/level01").
  static constexpr size_t kMaxTemplatePath = 200;

  /// Loads and validates everything under `folder`; throws ContentError.
  void load(const std::string& folder);
  /// Threads reading and parsing files ahead of load() (ContentPrefetch.h);
  /// 0 reads every file on the loading thread. Either reports the same errors.
  int readAheadThreads;
  /// As load(), with `text` standing in for the file `file` (a path inside
  /// the folder, such as "scenes/GamePlay.json" or "templates/pieces/mine.json",
  /// which need not exist on disk): one file's text checked against the rest.
  void loadWithFile(const std::string& folder, const std::string& file, const std::string& text);

  /// Adds a validator run on every template of `kind` ("level", "car", ...).
  static void addValidator(const std::string& kind, TemplateValidator v);

  const std::vector<std::string>& buildOrder() const { return buildOrder_; }
  /// Fresh copies of a scene's top-level objects, not yet awake.
  std::vector<std::unique_ptr<GameObject>> buildScene(int buildIndex) const;
  /// The loaded scene's own top-level objects (read only; empty when out of range).
  const std::vector<std::unique_ptr<GameObject>>& sceneRoots(int buildIndex) const;
  TemplateRef findTemplate(const std::string& path) const;
  std::vector<std::string> templatePaths(const std::string& kind = "") const;
  /// The "kind" a template file declares ("" when it declares none or is unknown).
  std::string templateKind(const std::string& path) const;
  /// Every loaded asset, by kind and name.
  const std::map<std::string, std::map<std::string, std::shared_ptr<Asset>>>& allAssets() const {
    return assets_;
  }
  std::shared_ptr<Asset> findAsset(const std::string& kind, const std::string& name) const;
  template <class A>
  std::shared_ptr<A> asset(const std::string& name) const {
    return std::dynamic_pointer_cast<A>(findAsset(A::kKind, name));
  }
  /// The free-form settings file assets/settings.json (links and the like).
  const nlohmann::json& settings() const { return settings_; }
  /// The library the running game loaded (null before a game exists).
  static const ContentLibrary* active();
  static void setActive(const ContentLibrary* lib);
  /// A text setting by JSON pointer ("/links/gamePage"), or `fallback`.
  static std::string settingText(const std::string& pointer, const std::string& fallback = "");
  const std::string& folder() const { return folder_; }
  /// A model a MeshRenderer of the content names ("models/cars/car00.glb"),
  /// loaded and checked with the content; null for any other path.
  std::shared_ptr<const ModelData> model(const std::string& path) const;

  /// Builds one object tree from JSON (used by load and by tests).
  std::unique_ptr<GameObject> parseObjectTree(const nlohmann::json& j, const std::string& file);

 private:
  struct PendingRef;
  struct FileScope;
  void loadAssets();
  void readAsset(const TypeInfo& kind, const std::string& name, const nlohmann::json& entry, FileScope& scope,
                 const std::string& where);
  void assignAssetField(Asset& a, const FieldInfo& f, const nlohmann::json& val, FileScope& scope,
                        const std::string& at);
  void addAsset(const TypeInfo& kind, std::shared_ptr<Asset> a, const std::set<std::string>& given,
                const std::string& where);
  void loadTemplate(const std::string& path);
  void loadScene(int index, const std::string& name);
  std::unique_ptr<GameObject> parseObject(const nlohmann::json& j, FileScope& scope,
                                          const std::string& where);
  void parseComponent(GameObject& obj, const nlohmann::json& j, FileScope& scope, const std::string& where);
  /// Sets one authored field (or "enabled") of `c` from content.
  void setField(Component& c, const std::string& key, const nlohmann::json& val, FileScope& scope,
                const std::string& where);
  /// One entry of a "set": an override of the copied template by child path.
  void applyOverride(GameObject& root, const std::string& key, const nlohmann::json& val, FileScope& scope,
                     const std::string& where);
  /// Reads a field's value with the value grammar (ValueJson.h), the names
  /// in it resolved within `scope`; an error names the file and place.
  struct ValueReader;
  Value parseValue(const nlohmann::json& j, const struct TypeDesc& type, FileScope& scope,
                   const std::string& where);
  void resolve(FileScope& scope);
  /// Reads one file of the folder (or its stand-in text) within the byte budget.
  nlohmann::json readContentFile(const std::string& path);
  void countObjects(FileScope& scope, size_t n);
  /// Loads the models the MeshRenderers of `root` name and checks their nodes.
  void checkModels(const GameObject& root, const std::string& file, const std::string& at);
  /// The files load() will read, handed to worker threads to read ahead.
  void prefetchFiles(std::vector<std::string>* json, std::vector<std::string>* models) const;

  std::string folder_;
  std::map<std::string, std::string> standIns_;  ///< normalised path -> text
  uintmax_t bytesRead_ = 0;
  size_t objectsBuilt_ = 0;
  std::map<std::string, size_t> templateObjects_;  ///< objects a copy of each template adds
  std::vector<std::string> buildOrder_;
  std::vector<std::vector<std::unique_ptr<GameObject>>> scenes_;
  std::map<std::string, std::unique_ptr<GameObject>> templates_;
  std::map<std::string, std::string> templateKinds_;
  std::map<std::string, bool> loading_;
  std::map<std::string, std::map<std::string, std::shared_ptr<Asset>>> assets_;
  nlohmann::json settings_ = nlohmann::json::object();
  nlohmann::json sharedValues_ = nlohmann::json::object();          ///< assets/values.json
  std::map<std::string, std::shared_ptr<const ModelData>> models_;  ///< by path inside the folder
  ContentPrefetch* prefetch_ = nullptr;                             ///< during load() only
};

/// Reads a JSON file; a syntax error names the file, line and column. Refuses
/// anything but a regular file of at most kMaxFileBytes.
nlohmann::json readJsonFile(const std::string& path);
/// Parses the text of the file `name` within the nesting and list limits;
/// throws ContentError naming the file, line and column.
nlohmann::json parseJsonText(const std::string& text, const std::string& name);

}  // namespace qv
