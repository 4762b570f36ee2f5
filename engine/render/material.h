#pragma once
// Materials: a shader and named properties, shared by reference: every
// renderer that names a material draws with the one instance, so changing a
// property recolours all of its users at once.
//
// Properties: colours "_Color" (albedo), "_EmissionColor" (added light),
// "_TintColor" (colour of the particle shaders); textures "_MainTex",
// "_EmissionMap" and "_DecalTex" (a mark facing the camera over the middle
// of each instance, see `decal`); floats "_Metallic" and "_Glossiness".
// Other names may be
// stored and read back, but the shaders ignore them.
//
// A scene declares its materials in a "materials" section and components
// name them in their fields:
//
//   "materials": {"BallA": {"shader": "Standard", "_Color": "#ff3366",
//                           "_EmissionColor": "#401020", "_Glossiness": 0.6}}
//   {"type": "MeshRenderer", "mesh": "Sphere", "material": "BallA"}
//
// Shaders: "Standard" (lit, opaque), "Unlit" (opaque, no lighting),
// "Transparent" (lit, alpha blended), "Particles/Additive" and
// "Particles/Alpha Blended" (unlit, 2 x _TintColor x texture x vertex colour).
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/named_library.h"
#include "engine/core/registry.h"

namespace md {

class Texture;

enum class ShaderKind { Standard, Unlit, Transparent, Additive, AlphaBlended };
const char* ShaderName(ShaderKind k);
bool ParseShaderName(const std::string& name, ShaderKind& out);

class Material {
 public:
  explicit Material(std::string name = "Material");
  const std::string& name() const { return name_; }

  ShaderKind shader = ShaderKind::Standard;
  glm::vec2 tiling{1, 1};  // of _MainTex and _EmissionMap

  Color GetColor(const std::string& property) const;
  void SetColor(const std::string& property, const Color& c);
  float GetFloat(const std::string& property) const;
  void SetFloat(const std::string& property, float v);
  Texture* GetTexture(const std::string& property) const;
  void SetTexture(const std::string& property, Texture* t);

  // "_Color".
  Color color() const { return GetColor("_Color"); }
  void SetColor(const Color& c) { SetColor("_Color", c); }

  // The properties the shaders read, kept as plain values.
  Color albedo{1, 1, 1, 1};
  Color emission{0, 0, 0, 1};
  Color tint{0.5f, 0.5f, 0.5f, 0.5f};
  float metallic = 0.f;
  float glossiness = 0.5f;
  Texture* mainTex = nullptr;
  Texture* emissionMap = nullptr;
  // A mark drawn over the lit surface by its alpha, facing the camera and
  // centred on each instance's origin: the texture spans the instance's
  // size (a ball's whole outline), whichever way the instance is turned.
  Texture* decal = nullptr;

  bool transparent() const { return shader != ShaderKind::Standard && shader != ShaderKind::Unlit; }
  // Back to the shader defaults (every property as a new material has it).
  void ResetProperties();

 private:
  struct Extra {
    std::string name;
    int kind;  // 0 colour, 1 float, 2 texture
    Color c;
    float f = 0;
    Texture* t = nullptr;
  };
  Extra* FindExtra(const std::string& n, int kind);
  const Extra* FindExtra(const std::string& n, int kind) const;
  std::string name_;
  std::vector<Extra> extras_;
};

class MaterialLibrary {
 public:
  static MaterialLibrary& Get();
  Material* Find(const std::string& name);
  // The material of that name, made with defaults when new.
  Material* GetOrCreate(const std::string& name);
  void ForEach(const std::function<void(Material&)>& fn);

 private:
  NamedLibrary<Material> materials_{"material"};
};

// Applies a "materials" entry to `m` (after ResetProperties). `doc` resolves
// texture names.
void ApplyMaterialDef(Material& m, const json& def, const json& doc);

template <>
struct FieldCodec<Material*> {
  // A material name from the scene's "materials" section (or one already
  // made by code).
  static void Read(const json& j, Material*& out, FieldContext& ctx);
};

}  // namespace md
