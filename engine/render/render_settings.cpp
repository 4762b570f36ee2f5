/*
 * Keeps the fog and ambient light values and fills them from a scene's "render" section.
 * ApplyRender serves both callbacks of the section: one only checks the JSON, the other resets the
 * values and then writes them. Both take the same path through the keys, so they accept and refuse
 * the same input.
 */
#include "engine/render/render_settings.h"

#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace md {

bool RenderSettings::fog = false;
FogMode RenderSettings::fogMode = FogMode::Linear;
Color RenderSettings::fogColor = Color(0.5f, 0.5f, 0.5f, 1);
float RenderSettings::fogStartDistance = 0;
float RenderSettings::fogEndDistance = 300;
float RenderSettings::fogDensity = 0.01f;
Color RenderSettings::ambientLight = Color(0.21f, 0.23f, 0.26f, 1);

// Repeats the initial values above; change a default in both places.
void RenderSettings::Reset() {
  fog = false;
  fogMode = FogMode::Linear;
  fogColor = Color(0.5f, 0.5f, 0.5f, 1);
  fogStartDistance = 0;
  fogEndDistance = 300;
  fogDensity = 0.01f;
  ambientLight = Color(0.21f, 0.23f, 0.26f, 1);
}

namespace {

// Reads the section through the component field codecs, so colours take the
// same forms as anywhere else.
class SectionContext final : public FieldContext {
 public:
  explicit SectionContext(const std::string& f) { file = f, objectPath = "render"; }
  // No value is returned here or below, which relies on Fail not returning.
  Object* ResolveObject(const std::string&) override { Fail("no object references here"); }
  Component* ResolveComponent(const std::string&, bool (*)(const Component*),
                              const std::type_info&) override {
    Fail("no component references here");
  }
  const json& document() const override { return empty_; }

 private:
  json empty_ = json::object();
};

// With `write` false the values are still parsed, so errors show, but the settings stay untouched.
void ApplyRender(const json& j, const std::string& file, bool write) {
  SectionContext ctx(file);
  if (!j.is_object()) ctx.Fail("expected an object");
  bool fog = false;
  Color c;
  float f = 0;
  for (auto& [k, v] : j.items()) {
    // Set before the value is read, so an error can name its key.
    ctx.fieldName = k;
    if (k == "fog") {
      FieldCodec<bool>::Read(v, fog, ctx);
      if (write) RenderSettings::fog = fog;
    } else if (k == "fogMode") {
      // A value that is not a string matches no mode and ends in the same error as a misspelt one.
      const std::string m = v.is_string() ? v.get<std::string>() : "";
      FogMode mode;
      if (m == "Linear")
        mode = FogMode::Linear;
      else if (m == "Exponential")
        mode = FogMode::Exponential;
      else if (m == "ExponentialSquared")
        mode = FogMode::ExponentialSquared;
      else
        ctx.Fail("expected \"Linear\", \"Exponential\" or \"ExponentialSquared\"");
      if (write) RenderSettings::fogMode = mode;
    } else if (k == "fogColor" || k == "ambientLight") {
      FieldCodec<Color>::Read(v, c, ctx);
      if (write) (k == "fogColor" ? RenderSettings::fogColor : RenderSettings::ambientLight) = c;
    } else if (k == "fogStartDistance" || k == "fogEndDistance" || k == "fogDensity") {
      FieldCodec<float>::Read(v, f, ctx);
      // Comes after the read, so a bad number fails in the check as well.
      if (!write) continue;
      if (k == "fogStartDistance")
        RenderSettings::fogStartDistance = f;
      else if (k == "fogEndDistance")
        RenderSettings::fogEndDistance = f;
      else
        RenderSettings::fogDensity = f;
    } else {
      ctx.fieldName.clear();
      ctx.Fail(
          "unknown key '" + k +
          "' (fog, fogMode, fogColor, fogStartDistance, fogEndDistance, fogDensity, ambientLight)");
    }
  }
}

}  // namespace

void RegisterRenderSection() {
  DeclareSceneSection(
      "render", [](const json& j, const std::string& file) { ApplyRender(j, file, false); },
      [](const json& j) {
        // Resetting first gives keys the section leaves out their defaults, not the previous
        // scene's values.
        RenderSettings::Reset();
        ApplyRender(j, "render", true);
      });
}

}  // namespace md
