// Models and textures as content: a glTF file arrives in the game's frame
// with its hierarchy, materials and mipmapped textures; a bad or missing
// model or texture stops loading with one line naming the file; and the
// shipped art is exactly what the generator in tools/art makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "app/GameTypes.h"
#include "platform/content/ContentLibrary.h"
#include "platform/render/Model.h"
#include "platform/render/Render.h"
#include "support/ContentCopy.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Encodes the model's buffer for its data URI. Three bytes make 24 bits, written as four digits of
// 6 bits; one or two bytes left over are padded with "=".
std::string base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round to a huge number for inputs shorter
  // than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts matter where char is signed: a byte such as 0xFF would otherwise spread
    // its sign over the higher bits.
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  // One byte gives 8 bits, filled up with zeros to two digits: "M" is 77, which splits into 19 and
  // 16 and comes out as "TQ==".
  if (bytes.size() - i == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    // Two bytes give 16 bits, filled up to three digits: "Ma" comes out as "TWE=".
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

template <class T>
void put(std::string& s, std::initializer_list<T> values) {
  // Appends the raw bytes in the machine's own order, which matches glTF's little-endian buffers
  // on a little-endian host. The caller spells out T because it sets the width: 1 as a float takes
  // four bytes, as a uint8_t one.
  for (T v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

/// A small valid glTF: a root node moved 1 m along glTF's +x holding a child
/// moved 2 m up, whose mesh is one triangle facing (1, 1, 1), counter-clockwise
/// as glTF wants, with normals, UVs, vertex colours, a "paint" material and a
/// textured one.
json triangleModel() {
  // The order of the puts is the layout that bufferViews describes: positions at 0, normals at 36,
  // UVs at 72, indices at 96, colours at 108, 120 bytes in all. A change to one list shifts the
  // offsets of those after it.
  std::string bin;
  put<float>(bin, {1, 0, 0, 0, 1, 0, 0, 0, 1});  // positions, 36 bytes
  put<float>(bin, {0.57735f, 0.57735f, 0.57735f, 0.57735f, 0.57735f, 0.57735f, 0.57735f, 0.57735f,
                   0.57735f});          // normals
  put<float>(bin, {0, 0, 1, 0, 0, 1});  // uvs, 24 bytes
  // Four bytes an index, to agree with the component type of accessor 3.
  put<uint32_t>(bin, {0, 1, 2});
  // One opaque colour a vertex: red, green, blue.
  put<uint8_t>(bin, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255,
                     255});  // colours as 3D tools export them, 12 bytes        // indices, 12 bytes
  // The second primitive has positions and a material but no normals, indices or colours, so the
  // loader has to supply them. The image's URI is relative to the model file, so stripes.png must
  // lie beside it.
  json j = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes",
       {{{"name", "frame"}, {"translation", {1, 0, 0}}, {"children", {1}}},
        {{"name", "part"}, {"translation", {0, 2, 0}}, {"mesh", 0}}}},
      {"meshes",
       {{{"name", "tri"},
         {"primitives",
          {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}, {"COLOR_0", 4}}},
            {"indices", 3},
            {"material", 0}},
           {{"attributes", {{"POSITION", 0}}}, {"material", 1}}}}}}},
      {"materials",
       {{{"name", "paint"}},
        {{"name", "stripes"},
         {"pbrMetallicRoughness",
          {{"baseColorFactor", {0.5, 0.25, 1, 1}},
           {"baseColorTexture", {{"index", 0}}},
           {"roughnessFactor", 0.3}}},
         {"emissiveFactor", {0.1, 0, 0}}}}},
      {"textures", {{{"sampler", 0}, {"source", 0}}}},
      {"samplers", {{{"minFilter", 9987}, {"magFilter", 9729}, {"wrapS", 10497}, {"wrapT", 10497}}}},
      {"images", {{{"uri", "stripes.png"}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", 3},
         {"type", "VEC3"},
         {"min", {0, 0, 0}},
         {"max", {1, 1, 1}}},
        {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
        {{"bufferView", 2}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}},
        {{"bufferView", 3}, {"componentType", 5125}, {"count", 3}, {"type", "SCALAR"}},
        {{"bufferView", 4}, {"componentType", 5121}, {"normalized", true}, {"count", 3}, {"type", "VEC4"}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
        {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 36}},
        {{"buffer", 0}, {"byteOffset", 72}, {"byteLength", 24}},
        {{"buffer", 0}, {"byteOffset", 96}, {"byteLength", 12}},
        {{"buffer", 0}, {"byteOffset", 108}, {"byteLength", 12}}}},
      {"buffers",
       {{{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}}}}};
  return j;
}

// A content copy with a models/probe folder for the test models, and a way to make a real template
// draw one of them, so that loading the content reaches the model.
class ContentModels : public qv::testing::ContentCopy {
 protected:
  void SetUp() override {
    // The base goes first: it prepares the copy that `dir` names.
    ContentCopy::SetUp();
    fs::create_directories(dir + "/models/probe");
    // The texture triangleModel() refers to is a copy of a shipped one, so the 64 pixel width
    // checked below is that of hazard.png.
    fs::copy_file(dir + "/textures/hazard.png", dir + "/models/probe/stripes.png");
  }
  /// Points the cone piece's renderer at `model` (and `node`).
  void drawConeWith(const std::string& model, const std::string& node = "") {
    edit("templates/pieces/cone.json", [&](json& j) {
      for (json& c : j["root"]["components"])
        if (c["type"] == "MeshRenderer") {
          c["model"] = model;
          // With no node given, the key is left as the template has it.
          if (!node.empty()) c["node"] = node;
        }
    });
  }
};

// Loads the file directly, without a ContentLibrary, and follows the triangle from file
// coordinates to the game's: positions, normals, colours, winding, then materials and texture.
TEST_F(ContentModels, AGltfModelArrivesInTheGamesFrameWithItsHierarchyAndMaterials) {
  writeText("models/probe/tri.gltf", triangleModel().dump());
  auto model = loadModel(dir + "/models/probe/tri.gltf");
  ASSERT_EQ(model->nodes.size(), 2u);
  int part = model->findNode("part");
  // Node indices follow the file's order here: "frame" is 0 and "part" is 1, so the parent checked
  // next is 0.
  ASSERT_EQ(part, 1);
  EXPECT_EQ(model->nodes[part].parent, 0);

  // The child's placement composes with its parent's, x mirrored into the left-handed frame.
  std::vector<ModelDraw> draws = model->draws(part);
  // One draw for each primitive of the mesh. Below, draws[0] is the one with full attributes and
  // draws[1] the one with positions only.
  ASSERT_EQ(draws.size(), 2u);
  const ModelPrimitive& p = model->primitives[draws[0].primitive];
  Vec3 first = draws[0].transform.transformPoint(p.vertices[0].position);
  EXPECT_NEAR(first.x, -2.0f, 1e-5f);  // glTF x = 1 (vertex) + 1 (parent)
  EXPECT_NEAR(first.y, 2.0f, 1e-5f);
  // Normals are mirrored along with the positions; otherwise the lighting would come from the
  // wrong side.
  EXPECT_NEAR(p.vertices[0].normal.x, -0.57735f, 1e-4f);
  EXPECT_FLOAT_EQ(p.vertices[2].v, 1.0f);
  // Vertex colours from normalized bytes; a primitive without them is white.
  EXPECT_EQ(p.vertices[0].color, (Vec3{1, 0, 0}));
  EXPECT_EQ(p.vertices[2].color, (Vec3{0, 0, 1}));
  EXPECT_EQ(model->primitives[draws[1].primitive].vertices[0].color, Vec3::one());

  // The triangles wind the game's way: cross(b - a, c - a) along the outward normal.
  for (const ModelPrimitive& prim : model->primitives) {
    // The second primitive has no index list in the file, so its three indices are the loader's
    // own.
    ASSERT_EQ(prim.indices.size(), 3u);
    Vec3 a = prim.vertices[prim.indices[0]].position, b = prim.vertices[prim.indices[1]].position,
         c = prim.vertices[prim.indices[2]].position;
    // Mirroring x alone turns the triangle over: (-1,0,0), (0,1,0), (0,0,1) in file order gives a
    // cross product of (1,-1,-1), pointing inwards. Two indices must therefore be swapped to get
    // (-1,1,1), the direction tested next.
    Vec3 face = cross(b - a, c - a).normalized();
    EXPECT_GT(dot(face, Vec3{-1, 1, 1}.normalized()), 0.99f);
    // Without NORMAL the loader makes them from the (turned) winding.
    EXPECT_GT(dot(prim.vertices[0].normal, face), 0.99f);
  }

  // Materials: the paint slot, and a textured one with its factors.
  ASSERT_EQ(model->materials.size(), 2u);
  // The material called "paint" gets the flag, and "stripes" does not.
  EXPECT_TRUE(model->materials[0].paint);
  const ModelMaterial& stripes = model->materials[1];
  EXPECT_FALSE(stripes.paint);
  // The factors arrive as written in the file, with no colour conversion.
  EXPECT_FLOAT_EQ(stripes.baseColor.g, 0.25f);
  EXPECT_FLOAT_EQ(stripes.roughness, 0.3f);
  EXPECT_FLOAT_EQ(stripes.emissive.x, 0.1f);
  // An index into model->textures, asserted because the next line relies on that entry being
  // there.
  ASSERT_EQ(stripes.texture, 0);
  const ModelTexture& t = model->textures[0];
  EXPECT_EQ(t.width, 64);
  // Four bytes a pixel for the full-size image only; the smaller levels are not stored here, and
  // `mipmaps` merely says they are wanted.
  EXPECT_EQ(t.rgba.size(), 64u * 64u * 4u);
  EXPECT_TRUE(t.mipmaps);
  EXPECT_TRUE(t.repeat);
  // The whole model is every root's subtree.
  EXPECT_EQ(model->draws().size(), 2u);
}

// The template names both the file and a node, so a successful load shows that each was found.
TEST_F(ContentModels, ATemplateDrawsAModelOrOneOfItsNodes) {
  writeText("models/probe/tri.gltf", triangleModel().dump());
  drawConeWith("models/probe/tri.gltf", "part");
  ContentLibrary lib;
  ASSERT_NO_THROW(lib.load(dir));
  // Models are looked up by the path as the template writes it, relative to the content folder.
  auto model = lib.model("models/probe/tri.gltf");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->findNode("part"), 1);
  // Paths no renderer names are not models of the content.
  EXPECT_FALSE(lib.model("models/probe/other.gltf"));
}

// Two tables share one check. The first breaks the template's reference or the file it points at;
// the second breaks one detail of a valid glTF, so that nothing else can be the cause of the
// error.
TEST_F(ContentModels, ABadModelOrTextureIsOneLineNamingTheFile) {
  using Edit = std::function<void(json&)>;
  // breakIt runs against a fresh copy and does the whole job, including pointing the cone at the
  // bad file; a bad file that no renderer names would not be noticed.
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    std::vector<std::string> mentions;
  } cases[] = {
      {"a missing model",
       [&] { drawConeWith("models/probe/gone.glb"); },
       {"models/probe/gone.glb", "no such file"}},
      {"a path out of the folder",
       [&] { drawConeWith("../outside.glb"); },
       {"cone.json", "inside the content folder"}},
      {"not a model file", [&] { drawConeWith("models/probe/cone.txt"); }, {"cone.json", ".glb"}},
      {"text that is not glTF",
       [&] {
         // The extension is acceptable, so it is the contents that must be refused.
         writeText("models/probe/bad.glb", "hello, not a model");
         drawConeWith("models/probe/bad.glb");
       },
       {"models/probe/bad.glb"}},
      {"a cut-off binary",
       [&] {
         std::ifstream in(dir + "/models/pieces/cone.glb", std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // Half of a real model: the beginning is genuine and the data stops early.
         writeText("models/probe/cut.glb", bytes.substr(0, bytes.size() / 2));
         drawConeWith("models/probe/cut.glb");
       },
       {"models/probe/cut.glb"}},
      {"a node the model does not have",
       [&] { drawConeWith("models/pieces/cone.glb", "handle"); },
       {"cone.json", "no node \"handle\""}},
  };
  // One change to the JSON of triangleModel(). For example, a count of 300 positions asks for 300
  // * 12 = 3600 bytes from a buffer of 120. The loop adds the model's path to the mentions, so the
  // cases leave it out.
  struct GltfCase {
    const char* what;
    Edit edit;
    std::vector<std::string> mentions;
  } gltfCases[] = {
      // The index view read from the positions: 1.0f as an index is far past the third vertex.
      {"an index past the last vertex",
       [](json& j) { j["accessors"][3]["bufferView"] = 0; },
       {"past the last vertex"}},
      {"an accessor beyond its buffer",
       [](json& j) { j["accessors"][0]["count"] = 300; },
       {"outside its buffer"}},
      {"lines, not triangles",
       [](json& j) { j["meshes"][0]["primitives"][0]["mode"] = 1; },
       {"only triangles"}},
      {"no positions",
       [](json& j) {
         // Replaces the whole attribute object, so POSITION is gone while the normals remain.
         j["meshes"][0]["primitives"][1]["attributes"] = {{"NORMAL", 1}};
       },
       {"no POSITION"}},
      {"a missing texture", [](json& j) { j["images"][0]["uri"] = "nowhere.png"; }, {"nowhere.png"}},
      {"a texture that is not a PNG",
       [](json& j) { j["images"][0]["uri"] = "fake.png"; },
       {"fake.png", "not a PNG"}},
      {"a broken PNG",
       [](json& j) { j["images"][0]["uri"] = "broken.png"; },
       {"broken.png", "cannot be decoded"}},
      {"a node its own ancestor", [](json& j) { j["nodes"][1]["children"] = {0}; }, {"ancestor"}},
  };
  // An ASSERT inside the lambda returns from the lambda alone, so a case that wrongly loads is
  // reported and the loops go on to the next one.
  auto check = [&](const char* what, const std::vector<std::string>& mentions) {
    std::string error = loadError();
    ASSERT_FALSE(error.empty()) << what << ": the content loaded";
    EXPECT_EQ(error.find('\n'), std::string::npos) << what << ": " << error;
    for (const std::string& m : mentions)
      EXPECT_NE(error.find(m), std::string::npos) << what << ": " << error;
  };
  for (const Case& c : cases) {
    // Renews the copy by hand so that one case's damage cannot cause the next one's error. The
    // first TearDown closes the SetUp gtest ran, and gtest's own TearDown closes the last SetUp
    // here, so the pairs balance.
    TearDown();
    SetUp();
    c.breakIt();
    check(c.what, c.mentions);
  }
  for (const GltfCase& c : gltfCases) {
    TearDown();
    SetUp();
    // Both bad pictures are written for every case but matter only to the two that name them. This
    // one lacks the PNG signature.
    writeText("models/probe/fake.png", "GIF89a, a picture of the wrong kind");
    // The eight signature bytes are right, so this file gets past the "not a PNG" check and fails
    // in decoding. The \x89 escape ends by itself, as P is not a hex digit.
    writeText("models/probe/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "truncated");
    json j = triangleModel();
    c.edit(j);
    writeText("models/probe/tri.gltf", j.dump());
    drawConeWith("models/probe/tri.gltf");
    std::vector<std::string> mentions = c.mentions;
    // The model must be named even when its texture is at fault, as that shows who refers to the
    // bad file.
    mentions.push_back("models/probe/tri.gltf");
    check(c.what, mentions);
  }
}

/// Every file under `root`, by path relative to it.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A folder that does not exist counts as empty; the directory iterator would throw on it.
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // generic_string writes forward slashes on every platform, so the keys can be compared with
    // the paths used in the content files.
    out[fs::relative(e.path(), root).generic_string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

// Runs the generator into a temporary folder and compares its models and textures with the shipped
// ones byte for byte, so its output has to be the same on every run.
TEST(ShippedArt, IsExactlyWhatTheGeneratorMakes) {
  fs::path repo = fs::path(QUORVEL_SOURCE_CONTENT).parent_path();
  char tmpl[] = "/tmp/quorvel-art-XXXXXX";
  fs::path out = mkdtemp(tmpl);
  std::string cmd = "python3 '" + (repo / "tools/art/make_art.py").string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (const char* folder : {"models", "textures"}) {
    auto made = filesUnder(out / folder);
    auto shipped = filesUnder(fs::path(QUORVEL_SOURCE_CONTENT) / folder);
    // Two empty folders would compare as equal, so a generator that made nothing has to be caught
    // here.
    EXPECT_FALSE(made.empty()) << folder;
    // The union of both sides: walking only one of them would miss the files that exist only on
    // the other.
    std::set<std::string> names;
    for (const auto& [k, v] : made) names.insert(k);
    for (const auto& [k, v] : shipped) names.insert(k);
    for (const std::string& n : names) {
      // All differences are reported in one run. The contents are compared inside EXPECT_TRUE,
      // which keeps whole binary files out of the failure message.
      auto m = made.find(n);
      auto s = shipped.find(n);
      if (m == made.end())
        ADD_FAILURE() << folder << "/" << n << " is shipped but the generator does not make it";
      else if (s == shipped.end())
        ADD_FAILURE() << folder << "/" << n << " is made but not shipped (run scripts/make-art.sh)";
      else
        EXPECT_TRUE(m->second == s->second)
            << folder << "/" << n << " differs from the generator's (run scripts/make-art.sh)";
    }
  }
  fs::remove_all(out);
}

TEST(ShippedArt, EveryModelIsDrawnBySomeContentAndEveryTextureBySomeModel) {
  // What the generator makes and nothing shows is weight in the download
  // and a trap for the next designer, who edits a model that is never drawn.
  const fs::path content(QUORVEL_SOURCE_CONTENT);
  // All the content's JSON is joined into one text, since it does not matter which file uses a
  // model.
  std::string allJson;
  for (const auto& [path, text] : filesUnder(content))
    if (fs::path(path).extension() == ".json") allJson += text;
  std::string models;
  for (const auto& [path, bytes] : filesUnder(content / "models")) {
    // Gathered here for the texture search below, which therefore has to come after this loop. It
    // works on raw bytes because a .glb keeps its JSON part as plain text.
    models += bytes;
    // The quotes make it a match of the whole string, so a longer path that merely contains this
    // one does not count.
    const std::string ref = "\"models/" + path + "\"";
    EXPECT_NE(allJson.find(ref), std::string::npos) << "models/" << path << " is made but no content uses it";
  }
  // Searched without quotes, so whatever stands before "textures/" in a model's URI does not
  // matter.
  for (const auto& [path, bytes] : filesUnder(content / "textures"))
    EXPECT_NE(models.find("textures/" + path), std::string::npos)
        << "textures/" << path << " is made but no model uses it";
}

// Goes from each car template to its "Body" child, to that child's renderer, to the model and the
// materials drawn under the renderer's node.
TEST(ShippedArt, EveryCarDrawsItsOwnModelWithPaintOnTheBody) {
  registerGameTypes();
  ContentLibrary lib;
  ASSERT_NO_THROW(lib.load(QUORVEL_SOURCE_CONTENT));
  std::set<std::string> bodies;
  for (const std::string& path : lib.templatePaths("car")) {
    TemplateRef ref = lib.findTemplate(path);
    ASSERT_TRUE(ref) << path;
    const GameObject* body = nullptr;
    // Borrowed from `ref`, which stays alive to the end of the loop body.
    GameObject* root = ref.root.get();
    // Looks at direct children only; a "Body" deeper in the tree is not found.
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->name == "Body") body = root->child(i);
    ASSERT_TRUE(body) << path;
    auto* mr = body->getComponent<MeshRenderer>();
    ASSERT_TRUE(mr && !mr->model.empty()) << path;
    bodies.insert(mr->model);
    auto model = lib.model(mr->model);
    ASSERT_TRUE(model) << path;
    // The paint slot is there for the garage's colours, glass and headlamps are the model's own.
    int body_node = model->findNode(mr->node);
    // Asserted because a negative index is no node, and the index goes straight into draws().
    ASSERT_GE(body_node, 0) << path;
    std::set<std::string> used;
    // Collects materials by way of the primitives drawn, so one that is defined in the file but
    // used by no part of the body does not count.
    for (const ModelDraw& d : model->draws(body_node))
      used.insert(model->materials[model->primitives[d.primitive].material].name);
    EXPECT_TRUE(used.count("paint") && used.count("glass") && used.count("headlamp")) << path;
  }
  // The set keeps each model path once: three cars over two models would give 2 against 3.
  EXPECT_EQ(bodies.size(), lib.templatePaths("car").size()) << "two cars share one body";
}

}  // namespace
}  // namespace qv
