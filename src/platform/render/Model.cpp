/*
 * Turns a glTF 2.0 file, text or binary, into the game's own ModelData. loadModel reads the file,
 * lets tinygltf parse it with loadPng as picture decoder, then converts textures, materials,
 * meshes and nodes in that order, so that an index can be checked against a list already built.
 * readPrimitive mirrors x in the vertices and nodeMatrix mirrors it in the matrices, so the two
 * must change together. Content that fails a check throws ModelError, and the caller gets a whole
 * model or none. draws walks the finished node tree without a guard of its own, relying on
 * loadModel having refused cycles and second parents.
 */
#include "platform/render/Model.h"

#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace qv {

namespace fs = std::filesystem;

namespace {

/// tinygltf's messages can run over several lines; content errors are one.
std::string oneLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  // Breaks inside the text become spaces one for one, so "a\r\nb" keeps two spaces between the
  // words.
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

/// Decodes a texture, refusing anything but PNG: the one picture format the content uses.
bool loadPng(tinygltf::Image* image, int index, std::string* err, std::string* warn, int reqWidth,
             int reqHeight, const unsigned char* bytes, int size, void* user) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size is tested first, so that memcmp does not read past a shorter buffer.
  if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) {
    if (err) *err += "texture " + std::to_string(index) + " (" + image->uri + ") is not a PNG picture";
    return false;
  }
  // The decoder's own message goes into `why` and is dropped; err gets one line naming the texture
  // instead.
  std::string why;
  if (!tinygltf::LoadImageData(image, index, &why, warn, reqWidth, reqHeight, bytes, size, user)) {
    if (err) *err += "texture " + std::to_string(index) + " (" + image->uri + ") cannot be decoded";
    return false;
  }
  return true;
}

/// glTF (right-handed) to the game's frame: x mirrored on both sides of the matrix.
Mat4 mirrorX(const Mat4& m) {
  // This is S * m * S with S = diag(-1, 1, 1, 1). Element (0, 0) is negated twice and keeps its
  // sign: a translation of x = 5 becomes -5, while a scale of x = 2 stays 2. As S * S is the
  // identity, mirrorX(a) * mirrorX(b) equals mirrorX(a * b), so loadModel may multiply matrices
  // that were mirrored one by one.
  Mat4 r = m;
  for (int i = 0; i < 4; ++i) {
    r.at(0, i) = -r.at(0, i);
    r.at(i, 0) = -r.at(i, 0);
  }
  return r;
}

// A node's local matrix, already in the game's frame. A full matrix wins over separate
// translation, rotation and scale; a part that is absent keeps its default.
Mat4 nodeMatrix(const tinygltf::Node& n) {
  Mat4 m;
  if (n.matrix.size() == 16) {
    // glTF lists a matrix column by column, and the values are copied in that order, so Mat4::m
    // has to be laid out the same way.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(n.matrix[i]);
    return mirrorX(m);
  }
  Vec3 t, s = Vec3::one();
  double qx = 0, qy = 0, qz = 0, qw = 1;
  if (n.translation.size() == 3)
    t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
  if (n.scale.size() == 3) s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
  if (n.rotation.size() == 4) qx = n.rotation[0], qy = n.rotation[1], qz = n.rotation[2], qw = n.rotation[3];
  // The formula below holds only for a unit quaternion, so (0, 0, 0, 2) is brought to (0, 0, 0,
  // 1). A length near zero is not divided by; an all-zero rotation then gives the identity.
  double len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (len > 1e-12) qx /= len, qy /= len, qz /= len, qw /= len;
  // The rotation matrix of a unit quaternion, glTF's own convention (right-handed).
  float r[3][3] = {
      {float(1 - 2 * (qy * qy + qz * qz)), float(2 * (qx * qy - qz * qw)), float(2 * (qx * qz + qy * qw))},
      {float(2 * (qx * qy + qz * qw)), float(1 - 2 * (qx * qx + qz * qz)), float(2 * (qy * qz - qx * qw))},
      {float(2 * (qx * qz - qy * qw)), float(2 * (qy * qz + qx * qw)), float(1 - 2 * (qx * qx + qy * qy))}};
  float sc[3] = {s.x, s.y, s.z};
  // Scaling the columns gives rotation times scale: a point is scaled first, then rotated, then
  // moved, which is glTF's order.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.at(row, c) = r[row][c] * sc[c];
  m.at(0, 3) = t.x;
  m.at(1, 3) = t.y;
  m.at(2, 3) = t.z;
  return mirrorX(m);
}

/// The bytes of one accessor, checked to lie inside its buffer.
struct AccessorView {
  // Points into the tinygltf model's buffer, so the view must not outlive that model.
  const unsigned char* data = nullptr;
  // Bytes from the start of one element to the next; more than the element's size when attributes
  // are interleaved.
  size_t stride = 0;
  size_t count = 0;
};

// Follows accessor, buffer view and buffer, checking each index before it is used. Callers read
// elements through the result with no further bounds checks, so they must read no more than the
// type and component type they asked for. `what` names the mesh and primitive in the messages.
AccessorView viewOf(const tinygltf::Model& g, int accessorIndex, int wantType,
                    const std::vector<int>& componentTypes, const std::string& what,
                    bool normalizedOk = false) {
  if (accessorIndex < 0 || accessorIndex >= static_cast<int>(g.accessors.size()))
    throw ModelError(what + ": no accessor " + std::to_string(accessorIndex));
  const tinygltf::Accessor& a = g.accessors[accessorIndex];
  if (a.type != wantType)
    throw ModelError(what + ": accessor " + std::to_string(accessorIndex) + " has the wrong type");
  bool typeOk = false;
  for (int t : componentTypes) typeOk |= a.componentType == t;
  // Normalized integers stand for fractions and need converting, so they are refused unless the
  // caller says it does that.
  if (!typeOk || (a.normalized && !normalizedOk))
    throw ModelError(what + ": accessor " + std::to_string(accessorIndex) +
                     " has an unsupported component type");
  // A sparse accessor keeps replacement values elsewhere; reading the plain bytes alone would give
  // wrong data.
  if (a.sparse.isSparse) throw ModelError(what + ": sparse accessors are not supported");
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(g.bufferViews.size()))
    throw ModelError(what + ": accessor " + std::to_string(accessorIndex) + " has no buffer view");
  const tinygltf::BufferView& bv = g.bufferViews[a.bufferView];
  if (bv.buffer < 0 || bv.buffer >= static_cast<int>(g.buffers.size()))
    throw ModelError(what + ": buffer view " + std::to_string(a.bufferView) + " has no buffer");
  const auto& buf = g.buffers[bv.buffer].data;
  size_t elem = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(a.componentType)) *
                static_cast<size_t>(tinygltf::GetNumComponentsInType(a.type));
  // A stride of zero means tightly packed: 12 bytes for a VEC3 of floats.
  size_t stride = bv.byteStride ? bv.byteStride : elem;
  // Caps the count before it is multiplied. The factor of eight leaves room for index lists, which
  // may be longer than the vertex list; readPrimitive holds positions to the tighter limit.
  if (a.count > kMaxModelVertices * 8) throw ModelError(what + ": accessor too large");
  // The last element needs its own bytes but not a whole stride: three float VEC3s with a stride
  // of 32 need 2 * 32 + 12 = 76 bytes after the offset.
  size_t need = a.count ? a.byteOffset + stride * (a.count - 1) + elem : 0;
  // The view's length is compared with what is left after its offset, since adding the two could
  // wrap round. The offset test must come first, or the subtraction itself would wrap.
  if (stride < elem || bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset ||
      need > bv.byteLength)
    throw ModelError(what + ": accessor " + std::to_string(accessorIndex) + " reaches outside its buffer");
  return {buf.data() + bv.byteOffset + a.byteOffset, stride, a.count};
}

// Copied rather than cast, because a stride or offset may leave p unaligned. The bytes are taken
// in the machine's order, which must be glTF's little-endian.
float readFloat(const unsigned char* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Converts one triangle list. Positions come first, because the other attributes must match their
// count and the indices must stay below it. The winding is swapped before any normals are
// computed, as their direction depends on it.
ModelPrimitive readPrimitive(const tinygltf::Model& g, const tinygltf::Primitive& p,
                             const std::string& what) {
  // -1 is tinygltf's value for a mode that was not set, and glTF's default is triangles.
  if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
    throw ModelError(what + ": only triangles are supported (mode " + std::to_string(p.mode) + ")");
  auto pos = p.attributes.find("POSITION");
  if (pos == p.attributes.end()) throw ModelError(what + ": no POSITION");
  AccessorView pv = viewOf(g, pos->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
  if (pv.count > kMaxModelVertices)
    throw ModelError(what + ": more than " + std::to_string(kMaxModelVertices) + " vertices");
  ModelPrimitive out;
  // Negative when the primitive names no material; the check below lets that through, so users of
  // the result must expect it.
  out.material = p.material;
  if (p.material >= static_cast<int>(g.materials.size()))
    throw ModelError(what + ": no material " + std::to_string(p.material));
  out.vertices.resize(pv.count);
  for (size_t i = 0; i < pv.count; ++i) {
    const unsigned char* e = pv.data + i * pv.stride;
    // x changes sign here and in the normals, to agree with the matrices from mirrorX.
    out.vertices[i].position = {-readFloat(e), readFloat(e + 4), readFloat(e + 8)};
  }
  bool hasNormals = false;
  if (auto n = p.attributes.find("NORMAL"); n != p.attributes.end()) {
    AccessorView nv = viewOf(g, n->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
    if (nv.count != pv.count) throw ModelError(what + ": NORMAL and POSITION counts differ");
    for (size_t i = 0; i < nv.count; ++i) {
      const unsigned char* e = nv.data + i * nv.stride;
      out.vertices[i].normal = Vec3{-readFloat(e), readFloat(e + 4), readFloat(e + 8)}.normalized();
    }
    hasNormals = true;
  }
  if (auto t = p.attributes.find("TEXCOORD_0"); t != p.attributes.end()) {
    AccessorView tv = viewOf(g, t->second, TINYGLTF_TYPE_VEC2, {TINYGLTF_COMPONENT_TYPE_FLOAT}, what);
    if (tv.count != pv.count) throw ModelError(what + ": TEXCOORD_0 and POSITION counts differ");
    for (size_t i = 0; i < tv.count; ++i) {
      const unsigned char* e = tv.data + i * tv.stride;
      out.vertices[i].u = readFloat(e);
      out.vertices[i].v = readFloat(e + 4);
    }
  }
  if (auto c = p.attributes.find("COLOR_0"); c != p.attributes.end()) {
    // Float, or unsigned bytes or shorts meaning 0..1 (as 3D tools export them).
    if (c->second < 0 || c->second >= static_cast<int>(g.accessors.size()))
      throw ModelError(what + ": no accessor " + std::to_string(c->second));
    // Read before viewOf gets to check the index, hence the range test above.
    const tinygltf::Accessor& a = g.accessors[c->second];
    int ctype = a.componentType;
    // Lets through plain floats and normalized integers. Integers that are not normalized would
    // not mean 0..1.
    if (a.normalized != (ctype != TINYGLTF_COMPONENT_TYPE_FLOAT))
      throw ModelError(what + ": COLOR_0 has an unsupported component type");
    // viewOf takes a single wanted type, so anything that is not VEC4 is held to VEC3 and fails
    // there if it is neither. A fourth component counts towards the element size but is not read.
    int type = a.type == TINYGLTF_TYPE_VEC4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3;
    AccessorView cv = viewOf(g, c->second, type,
                             {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                             what, true);
    if (cv.count != pv.count) throw ModelError(what + ": COLOR_0 and POSITION counts differ");
    for (size_t i = 0; i < cv.count; ++i) {
      const unsigned char* e = cv.data + i * cv.stride;
      float ch[3];
      // A byte of 51 and a short of 13107 both give 0.2.
      for (int k = 0; k < 3; ++k) {
        if (ctype == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
          ch[k] = e[k] / 255.0f;
        else if (ctype == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
          uint16_t s;
          std::memcpy(&s, e + 2 * k, 2);
          ch[k] = s / 65535.0f;
        } else
          ch[k] = readFloat(e + 4 * k);
      }
      out.vertices[i].color = {ch[0], ch[1], ch[2]};
    }
  }
  if (p.indices >= 0) {
    AccessorView iv = viewOf(g, p.indices, TINYGLTF_TYPE_SCALAR,
                             {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                             what);
    int ctype = g.accessors[p.indices].componentType;
    out.indices.resize(iv.count);
    for (size_t i = 0; i < iv.count; ++i) {
      const unsigned char* e = iv.data + i * iv.stride;
      uint32_t k = 0;
      if (ctype == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
        k = *e;
      else if (ctype == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        uint16_t s;
        std::memcpy(&s, e, 2);
        k = s;
      } else
        std::memcpy(&k, e, 4);
      // Later code uses these indices on the vertices unchecked, so each one is tested here.
      if (k >= pv.count) throw ModelError(what + ": index " + std::to_string(k) + " past the last vertex");
      out.indices[i] = k;
    }
  } else {
    // Without an index list the vertices are taken in order, three to a triangle.
    out.indices.resize(pv.count);
    for (size_t i = 0; i < pv.count; ++i) out.indices[i] = static_cast<uint32_t>(i);
  }
  if (out.indices.size() % 3) throw ModelError(what + ": the triangle list is not a multiple of three");
  // Mirroring x turned every triangle inside out: swap two corners back.
  for (size_t i = 0; i + 2 < out.indices.size(); i += 3) std::swap(out.indices[i + 1], out.indices[i + 2]);
  if (!hasNormals) {
    // Faceted normals from the triangles (the winding points them out).
    for (size_t i = 0; i + 2 < out.indices.size(); i += 3) {
      ModelVertex& a = out.vertices[out.indices[i]];
      ModelVertex& b = out.vertices[out.indices[i + 1]];
      ModelVertex& c = out.vertices[out.indices[i + 2]];
      // Left unnormalized, the cross product is as long as twice the triangle's area, so larger
      // triangles weigh more at a shared vertex. Only vertices that belong to one triangle, or to
      // triangles in one plane, come out truly flat.
      Vec3 n = cross(b.position - a.position, c.position - a.position);
      a.normal += n, b.normal += n, c.normal += n;
    }
    for (ModelVertex& v : out.vertices) v.normal = v.normal.normalized();
  }
  return out;
}

}  // namespace

// The first match in file order wins when names repeat. The -1 for "not found" makes draws return
// the whole model, so a caller who wants just one node must test for it.
int ModelData::findNode(const std::string& name) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

// Lists the primitives of a node and all its descendants, or of the whole model when `node` is out
// of range. The matrices are relative to the model's root even when the walk starts lower down.
std::vector<ModelDraw> ModelData::draws(int node) const {
  std::vector<ModelDraw> out;
  std::vector<int> stack;
  if (node >= 0 && node < static_cast<int>(nodes.size()))
    stack.push_back(node);
  else
    for (size_t i = nodes.size(); i-- > 0;)
      if (nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    for (int p : nodes[n].primitives) out.push_back({p, nodes[n].world});
    // Pushed last to first so that they pop in file order: children 4 and 7 go on as 7, 4, and 4
    // is drawn first.
    for (auto it = nodes[n].children.rbegin(); it != nodes[n].children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// None of the messages written here names the path, so the caller has to add it.
std::shared_ptr<const ModelData> loadModel(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) throw ModelError("cannot be read (no such file)");
  // Tested before opening, because opening a FIFO could block.
  if (!fs::is_regular_file(st)) throw ModelError("cannot be read (not a regular file)");
  uintmax_t size = fs::file_size(path, ec);
  if (ec) throw ModelError("cannot be read (" + ec.message() + ")");
  // Refused before the buffer is allocated, so the file's size cannot ask for unlimited memory.
  if (size > kMaxModelFileBytes)
    throw ModelError("larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB");
  // One read of the size found above (a byte-by-byte copy costs more than
  // the decoding in a debug build); a file that changed since is cut or short.
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank sets the end and fail bits but not bad, so it goes on with the bytes gcount
  // reports; one that would not open leaves that count at zero.
  if (in.bad()) throw ModelError("cannot be read");
  bytes.resize(static_cast<size_t>(in.gcount()));

  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(loadPng, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  // Buffers and pictures named by relative URIs are looked up from the model's own directory.
  std::string base = fs::path(path).parent_path().string();
  // The first four bytes decide between binary and text, not the file's extension.
  bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  bool ok = binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, bytes.data(),
                                                 static_cast<unsigned>(bytes.size()), base)
                   : loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<unsigned>(bytes.size()), base);
  if (!ok) throw ModelError(oneLine(err.empty() ? "not a glTF 2.0 file" : err));

  auto model = std::make_shared<ModelData>();
  for (size_t i = 0; i < g.images.size(); ++i) {
    const tinygltf::Image& im = g.images[i];
    std::string what = "texture " + std::to_string(i) + (im.uri.empty() ? "" : " (" + im.uri + ")");
    if (im.image.empty() || im.width <= 0 || im.height <= 0) throw ModelError(what + " cannot be read");
    if (im.width > kMaxModelTextureSide || im.height > kMaxModelTextureSide)
      throw ModelError(what + " is larger than " + std::to_string(kMaxModelTextureSide) + " pixels a side");
    // The texture loop below indexes pixels on the strength of this size check: 2 by 2 with three
    // channels must be exactly 12 bytes. The casts come before the products so that they are not
    // computed in int.
    if (im.bits != 8 || im.component < 1 || im.component > 4 ||
        im.image.size() != size_t(im.width) * size_t(im.height) * size_t(im.component))
      throw ModelError(what + " has an unsupported pixel layout");
  }
  // Textures: a picture and its sampler.
  for (const tinygltf::Texture& t : g.textures) {
    if (t.source < 0 || t.source >= static_cast<int>(g.images.size()))
      throw ModelError("a texture without a picture");
    const tinygltf::Image& im = g.images[t.source];
    ModelTexture out;
    out.width = im.width;
    out.height = im.height;
    out.rgba.resize(size_t(im.width) * size_t(im.height) * 4);
    for (size_t p = 0, n = size_t(im.width) * size_t(im.height); p < n; ++p) {
      const unsigned char* s = &im.image[p * im.component];
      unsigned char* d = &out.rgba[p * 4];
      // Everything is widened to RGBA. One or two channels mean grey, so a lone 200 becomes 200,
      // 200, 200, 255.
      if (im.component >= 3) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
        d[3] = im.component == 4 ? s[3] : 255;
      } else {
        d[0] = d[1] = d[2] = s[0];
        d[3] = im.component == 2 ? s[1] : 255;
      }
    }
    // Without a sampler, ModelTexture's own defaults stand.
    if (t.sampler >= 0 && t.sampler < static_cast<int>(g.samplers.size())) {
      const tinygltf::Sampler& s = g.samplers[t.sampler];
      // Mirrored repeat also counts as repeat; only clamping turns it off.
      out.repeat = s.wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
      out.smooth = s.magFilter != TINYGLTF_TEXTURE_FILTER_NEAREST;
      // An unset filter (-1) gets mipmaps, as do the four mipmap filters; only plain nearest and
      // linear go without.
      out.mipmaps = s.minFilter == -1 || (s.minFilter != TINYGLTF_TEXTURE_FILTER_NEAREST &&
                                          s.minFilter != TINYGLTF_TEXTURE_FILTER_LINEAR);
    }
    // One entry for each glTF texture, in order, so that the materials' texture indices hold
    // unchanged.
    model->textures.push_back(std::move(out));
  }
  for (const tinygltf::Material& m : g.materials) {
    ModelMaterial out;
    out.name = m.name;
    // The whole name must match, case included: "Paint" or "paint.001" is an ordinary material.
    out.paint = m.name == "paint";
    const auto& pbr = m.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4)
      out.baseColor = {float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                       float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3])};
    out.metallic = static_cast<float>(pbr.metallicFactor);
    out.roughness = static_cast<float>(pbr.roughnessFactor);
    // Negative when there is no texture, which passes the check below.
    out.texture = pbr.baseColorTexture.index;
    if (out.texture >= static_cast<int>(model->textures.size()))
      throw ModelError("material \"" + m.name + "\" names no texture " + std::to_string(out.texture));
    if (m.emissiveFactor.size() == 3)
      out.emissive = {float(m.emissiveFactor[0]), float(m.emissiveFactor[1]), float(m.emissiveFactor[2])};
    model->materials.push_back(std::move(out));
  }
  // Meshes become primitives; nodes refer to them by index.
  std::vector<std::vector<int>> meshPrimitives;
  size_t vertices = 0;
  for (size_t mi = 0; mi < g.meshes.size(); ++mi) {
    std::vector<int> list;
    for (size_t pi = 0; pi < g.meshes[mi].primitives.size(); ++pi) {
      std::string what = "mesh \"" + g.meshes[mi].name + "\" primitive " + std::to_string(pi);
      ModelPrimitive p = readPrimitive(g, g.meshes[mi].primitives[pi], what);
      vertices += p.vertices.size();
      // readPrimitive has already limited each primitive, so the sum cannot wrap before this test.
      // A mesh counts once, however many nodes use it.
      if (vertices > kMaxModelVertices)
        throw ModelError("more than " + std::to_string(kMaxModelVertices) + " vertices in all");
      // Taken before the push, so it is the new primitive's index: a mesh of two primitives
      // followed by a mesh of one gives {0, 1} and {2}.
      list.push_back(static_cast<int>(model->primitives.size()));
      model->primitives.push_back(std::move(p));
    }
    meshPrimitives.push_back(std::move(list));
  }
  // Sized up front, because a node writes its index into its children's entries, and a child may
  // come later in the list.
  model->nodes.resize(g.nodes.size());
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    const tinygltf::Node& n = g.nodes[i];
    ModelNode& out = model->nodes[i];
    out.name = n.name;
    out.local = nodeMatrix(n);
    if (n.mesh >= static_cast<int>(meshPrimitives.size()))
      throw ModelError("node \"" + n.name + "\" names no mesh");
    if (n.mesh >= 0) out.primitives = meshPrimitives[n.mesh];
    for (int c : n.children) {
      if (c < 0 || c >= static_cast<int>(g.nodes.size()) || c == static_cast<int>(i))
        throw ModelError("node \"" + n.name + "\" has a child that does not exist");
      // Also catches a child listed twice by the same node, since the first listing has set its
      // parent.
      if (model->nodes[c].parent >= 0) throw ModelError("node " + std::to_string(c) + " has two parents");
      model->nodes[c].parent = static_cast<int>(i);
      out.children.push_back(c);
    }
  }
  // World matrices from the roots down; a node never reached sits in a cycle.
  std::vector<int> stack;
  std::vector<bool> seen(model->nodes.size(), false);
  for (size_t i = 0; i < model->nodes.size(); ++i)
    if (model->nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    seen[n] = true;
    ModelNode& node = model->nodes[n];
    // A node is pushed only once its parent has been handled, so the parent's world matrix is
    // ready here. Having one parent at most, it is pushed only once.
    node.world = node.parent < 0 ? node.local : model->nodes[node.parent].world * node.local;
    for (int c : node.children) stack.push_back(c);
  }
  // With nodes 1 and 2 as each other's child, both have a parent, so neither starts on the stack
  // and no root leads to them. Letting them through would make draws loop for ever if it were
  // asked for either.
  for (size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) throw ModelError("node \"" + model->nodes[i].name + "\" is its own ancestor");
  return model;
}

}  // namespace qv
