/*
 * Stores material properties under names such as "_Color", keeps one shared library of materials
 * by name, and fills them from a scene's "materials" section. A definition is first checked by
 * ValidateMaterialDef(), then written into a library material by ApplyMaterialDef(), either when
 * the section is activated or when a component field first names the material. PropertyKind()
 * decides from the name alone whether a property is a colour, a float or a texture, and checking
 * and applying both depend on that same answer.
 */
#include "engine/render/material.h"

#include <algorithm>

#include "engine/core/scene.h"
#include "engine/render/texture.h"

namespace md {

// The one table of shader names; ParseShaderName() searches it. A new kind also needs an entry in
// that function's list and in the error text of ValidateMaterialDef(). The last return covers
// values outside the enum.
const char* ShaderName(ShaderKind k) {
  switch (k) {
    case ShaderKind::Standard:
      return "Standard";
    case ShaderKind::Unlit:
      return "Unlit";
    case ShaderKind::Transparent:
      return "Transparent";
    case ShaderKind::Additive:
      return "Particles/Additive";
    case ShaderKind::AlphaBlended:
      return "Particles/Alpha Blended";
  }
  return "Standard";
}

// The match is exact, including case, and `out` is untouched when nothing matches.
bool ParseShaderName(const std::string& name, ShaderKind& out) {
  for (ShaderKind k : {ShaderKind::Standard, ShaderKind::Unlit, ShaderKind::Transparent,
                       ShaderKind::Additive, ShaderKind::AlphaBlended}) {
    if (name == ShaderName(k)) {
      out = k;
      return true;
    }
  }
  return false;
}

Material::Material(std::string name) : name_(std::move(name)) {}

void Material::ResetProperties() {
  albedo = Color(1, 1, 1, 1);
  emission = Color(0, 0, 0, 1);
  tint = Color(0.5f, 0.5f, 0.5f, 0.5f);
  metallic = 0;
  glossiness = 0.5f;
  mainTex = emissionMap = decal = nullptr;
  tiling = {1, 1};
  extras_.clear();
}

// Name and kind must both match, so one name can hold a colour and a float side by side. Kinds are
// 0 for colour, 1 for float and 2 for texture, as in PropertyKind(). The pointer is good only
// until extras_ next changes.
Material::Extra* Material::FindExtra(const std::string& n, int kind) {
  for (auto& e : extras_) {
    if (e.name == n && e.kind == kind) return &e;
  }
  return nullptr;
}
const Material::Extra* Material::FindExtra(const std::string& n, int kind) const {
  for (auto& e : extras_) {
    if (e.name == n && e.kind == kind) return &e;
  }
  return nullptr;
}

// A colour that was never set reads as transparent black, not as an error.
Color Material::GetColor(const std::string& p) const {
  if (p == "_Color") return albedo;
  if (p == "_EmissionColor") return emission;
  if (p == "_TintColor") return tint;
  const Extra* e = FindExtra(p, 0);
  return e ? e->c : Color(0, 0, 0, 0);
}

// The three built-in names go to their own members; another name updates its extra, or adds one at
// first use with the float and texture slots left blank.
void Material::SetColor(const std::string& p, const Color& c) {
  if (p == "_Color")
    albedo = c;
  else if (p == "_EmissionColor")
    emission = c;
  else if (p == "_TintColor")
    tint = c;
  else if (Extra* e = FindExtra(p, 0))
    e->c = c;
  else
    extras_.push_back({p, 0, c, 0, nullptr});
}

float Material::GetFloat(const std::string& p) const {
  if (p == "_Metallic") return metallic;
  if (p == "_Glossiness") return glossiness;
  const Extra* e = FindExtra(p, 1);
  return e ? e->f : 0.f;
}

void Material::SetFloat(const std::string& p, float v) {
  if (p == "_Metallic")
    metallic = v;
  else if (p == "_Glossiness")
    glossiness = v;
  else if (Extra* e = FindExtra(p, 1))
    e->f = v;
  else
    extras_.push_back({p, 1, Color(), v, nullptr});
}

Texture* Material::GetTexture(const std::string& p) const {
  if (p == "_MainTex") return mainTex;
  if (p == "_EmissionMap") return emissionMap;
  if (p == "_DecalTex") return decal;
  const Extra* e = FindExtra(p, 2);
  return e ? e->t : nullptr;
}

// The material keeps the bare pointer and does not delete the texture, which must outlive its use
// here. Null is a valid value and clears the slot.
void Material::SetTexture(const std::string& p, Texture* t) {
  if (p == "_MainTex")
    mainTex = t;
  else if (p == "_EmissionMap")
    emissionMap = t;
  else if (p == "_DecalTex")
    decal = t;
  else if (Extra* e = FindExtra(p, 2))
    e->t = t;
  else
    extras_.push_back({p, 2, Color(), 0, t});
}

MaterialLibrary& MaterialLibrary::Get() {
  static MaterialLibrary lib;
  return lib;
}

Material* MaterialLibrary::Find(const std::string& name) {
  return materials_.Find(name);
}

// A newly made material has no definition applied yet; that is up to the caller. The library owns
// it, so callers must not delete it.
Material* MaterialLibrary::GetOrCreate(const std::string& name) {
  if (Material* m = Find(name)) return m;
  return materials_.Insert(name, std::make_unique<Material>(name));
}

void MaterialLibrary::ForEach(const std::function<void(Material&)>& fn) {
  materials_.ForEach(fn);
}

namespace {

// Property kinds by name: colours end in "Color", textures are "_MainTex",
// "_EmissionMap" or end in "Tex" / "Map"; the rest are floats.
int PropertyKind(const std::string& key) {
  auto ends = [&](const char* s) {
    const std::string suf(s);
    // The length test must come first: for a key shorter than the suffix the subtraction would
    // wrap around.
    return key.size() >= suf.size() && key.compare(key.size() - suf.size(), suf.size(), suf) == 0;
  };
  // For example "_TintColor" gives 0, "_DecalTex" gives 2 and "_Glossiness" gives 1. The endings
  // are case-sensitive.
  if (ends("Color")) return 0;
  if (ends("Tex") || ends("Map")) return 2;
  return 1;
}

// Accepts "#rrggbb", "#rrggbbaa" or an array of three or four numbers, and writes `out` only on
// success. "#ff8000" becomes the bytes 255, 128, 0 with alpha 255.
bool ReadColor(const json& v, Color& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // The digits are checked before std::stoi sees them, because it would accept a sign or a
    // leading space and throw on other text.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    for (size_t i = 1; i < s.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    auto hx = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16); };
    out = Color::FromBytes(hx(1), hx(3), hx(5), s.size() == 9 ? hx(7) : 255);
    return true;
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  // Starting from ones makes a three-number colour opaque. Numbers are taken as given, without
  // clamping.
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    c[i] = v[i].get<float>();
  }
  out = Color(c[0], c[1], c[2], c[3]);
  return true;
}

// Throws SceneError at the first bad property, naming the file, the material and the key.
// ApplyMaterialDef() reads values without testing their types, so a definition must pass here
// first.
void ValidateMaterialDef(const std::string& name, const json& def, const std::string& file) {
  auto fail = [&](const std::string& what) {
    throw SceneError(file + ": materials." + name + ": " + what);
  };
  if (!def.is_object()) fail("expected an object of properties");
  for (auto& [k, v] : def.items()) {
    if (k == "shader") {
      ShaderKind s;
      if (!v.is_string() || !ParseShaderName(v.get<std::string>(), s))
        fail(
            "shader: expected \"Standard\", \"Unlit\", \"Transparent\", \"Particles/Additive\" or "
            "\"Particles/Alpha Blended\"");
    } else if (k == "tiling") {
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        fail("tiling: expected [x, y]");
    } else if (!k.empty() && k[0] == '_') {
      // Any name beginning with '_' is allowed, so an unfamiliar property is checked only against
      // the kind its ending implies.
      Color c;
      switch (PropertyKind(k)) {
        case 0:
          if (!ReadColor(v, c))
            fail(k + ": expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
          break;
        case 1:
          if (!v.is_number()) fail(k + ": expected a number");
          break;
        case 2:
          // Only the type is checked; whether the texture exists is tested when a field refers to
          // the material.
          if (!v.is_null() && !v.is_string()) fail(k + ": expected a texture name or null");
          break;
      }
    } else {
      fail("unknown key '" + k + "' (shader, tiling, or a property beginning with '_')");
    }
  }
}

const json* MaterialDef(const json& doc, const std::string& name) {
  return FindSectionDef(doc, "materials", name);
}

}  // namespace

void RegisterMaterialSection() {
  // At activation every material of the scene starts from its definition.
  // The section alone does not see the document's textures section, so
  // texture names resolve against built-ins, files and textures made
  // while the scene was built.
  DeclareNamedSection(
      "materials", [](const SectionEntry& e) { ValidateMaterialDef(e.name, e.def, e.file); },
      [](const std::string& name, const json& def) {
        // Updates the library's existing object in place, so pointers already held by components
        // see the new values.
        ApplyMaterialDef(*MaterialLibrary::Get().GetOrCreate(name), def, json::object());
      });
  RegisterSnapshotNames("materials", [] {
    std::vector<std::string> names;
    MaterialLibrary::Get().ForEach([&](Material& m) { names.push_back(m.name()); });
    return names;
  });
}

// The reset comes first so that properties absent from `def` return to their defaults instead of
// keeping earlier values. `doc` is the document in which texture names are looked up.
void ApplyMaterialDef(Material& m, const json& def, const json& doc) {
  m.ResetProperties();
  for (auto& [k, v] : def.items()) {
    if (k == "shader") {
      ParseShaderName(v.get<std::string>(), m.shader);
    } else if (k == "tiling") {
      m.tiling = {v[0].get<float>(), v[1].get<float>()};
    } else if (!k.empty() && k[0] == '_') {
      Color c;
      switch (PropertyKind(k)) {
        case 0:
          if (ReadColor(v, c)) m.SetColor(k, c);
          break;
        case 1:
          m.SetFloat(k, v.get<float>());
          break;
        case 2:
          // A null in the definition clears the texture.
          m.SetTexture(k, v.is_string() ? ResolveTexture(doc, v.get<std::string>()) : nullptr);
          break;
      }
    }
  }
}

// Turns a material name in a field into the library's shared object, so all fields using one name
// point to the same material. `out` stays null when AssetName() yields no name.
void FieldCodec<Material*>::Read(const json& j, Material*& out, FieldContext& ctx) {
  out = nullptr;
  std::string name;
  if (!ctx.AssetName(j, "material", name)) return;
  const json* def = MaterialDef(ctx.document(), name);
  if (!def && !ctx.KnownAsset("materials", name,
                              [&] { return MaterialLibrary::Get().Find(name) != nullptr; }))
    ctx.Fail("unknown material '" + name + "' (not in the scene's \"materials\" section)");
  if (def) {
    for (auto& [k, v] : def->items()) {
      // The order matters: an empty key has kind 1, so the test stops before k[0] is read.
      if (PropertyKind(k) == 2 && k[0] == '_' && v.is_string()) {
        std::string why;
        if (!TextureNameKnown(ctx.document(), v.get<std::string>(), &why))
          ctx.Fail("material '" + name + "': " + why);
      }
    }
  }
  // Validation ends before the library is touched, so checking a scene creates no materials.
  if (ctx.validating()) {
    out = nullptr;
    return;
  }
  // An existing material is returned as it is; only one made here gets the definition, with the
  // full document available for its texture names.
  Material* m = MaterialLibrary::Get().Find(name);
  if (!m) {
    m = MaterialLibrary::Get().GetOrCreate(name);
    if (def) ApplyMaterialDef(*m, *def, ctx.document());
  }
  out = m;
}

}  // namespace md
