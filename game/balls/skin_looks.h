#pragma once
// The looks of the six ball skins, made by code and registered with the
// engine's mesh and texture libraries the first time they are asked for:
// 0 a plain ball, 1 a puffed popcorn kernel, 2 a rimmed coin, 3 a cut jewel,
// 4 a plump five-pointed star, 5 a wrapped sweet. Each mesh fits the unit
// ball (radius 0.5) so it sits on the ball's collider. The textures are
// light patterns that the material's colour tints, one per colour state.
// The state marks (a ring and a cross) tell the states apart without colour.
namespace md {

class Mesh;
class Texture;

class SkinLooks {
 public:
  static constexpr int kSkinCount = 6;
  // The ball mesh of a skin (nullptr outside 0 to 5).
  static Mesh* BallMesh(int skin);
  // Ball texture of a skin in colour state 0 (A) or 1 (B): the popcorn, coin
  // and candy skins have one; the others give nullptr.
  static Texture* BallTexture(int skin, int state);
  // The mark that tells colour state 0 (A, a dark ring) from 1 (B, a white
  // cross) without colour, on a clear ground, the ball's outline spanning
  // the texture. Also the built-in textures "markring" and "markcross" that
  // scenes name.
  static Texture* MarkTexture(int state);
};

}  // namespace md
